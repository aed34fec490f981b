// What the layout screens add to the album studio: the suggestions panel, the templates dialog
// (also opened by Album › Templates…) and the Space gesture.
import { useEffect } from 'react';
import { provideCommands, provideFacts } from '../../../state/world/appWorld';
import { installCycleKeys } from './cycleKeys';
import { SuggestionsPanel } from './SuggestionsPanel';
import { openTemplates, TemplatesDialog } from './TemplatesDialog';
import { useLayoutSuggestions } from '../../../state/album/layouts/suggestionsStore';

export function LayoutLayer() {
  useEffect(() => installCycleKeys(), []);
  useEffect(() => provideCommands({ 'album.templates': openTemplates }), []);
  const open = useLayoutSuggestions((s) => s.session !== null);
  useEffect(() => provideFacts({ album: { layoutSession: open } }), [open]);
  return (
    <>
      <SuggestionsPanel />
      <TemplatesDialog />
    </>
  );
}
