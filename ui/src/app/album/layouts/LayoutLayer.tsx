// What the layout screens add to the album studio: the suggestions panel and the Space gesture.
import { useEffect } from 'react';
import { provideFacts } from '../../../commands/appWorld';
import { installCycleKeys } from './cycleKeys';
import { SuggestionsPanel } from './SuggestionsPanel';
import { useLayoutSuggestions } from './suggestionsStore';

export function LayoutLayer() {
  useEffect(() => installCycleKeys(), []);
  const open = useLayoutSuggestions((s) => s.session !== null);
  useEffect(() => provideFacts({ album: { layoutSession: open } }), [open]);
  return <SuggestionsPanel />;
}
