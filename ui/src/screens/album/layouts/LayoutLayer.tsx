// What the layout screens add to the album studio: the suggestions panel, the templates dialog
// and the Space gesture.
import { useEffect } from 'react';
import { provideFacts } from '../../../state/world/appWorld';
import { installCycleKeys } from './cycleKeys';
import { SuggestionsPanel } from './SuggestionsPanel';
import { TemplatesDialog } from './TemplatesDialog';
import { useLayoutSuggestions } from '../../../state/album/layouts/suggestionsStore';

export function LayoutLayer() {
  useEffect(() => installCycleKeys(), []);
  const open = useLayoutSuggestions((s) => s.session !== null);
  useEffect(() => provideFacts({ album: { layoutSession: open } }), [open]);
  return (
    <>
      <SuggestionsPanel />
      <TemplatesDialog />
    </>
  );
}
