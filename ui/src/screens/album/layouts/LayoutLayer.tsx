// What the layout screens add to the album studio: the suggestions panel, the templates dialog
// (also opened by Album › Templates…, see ../binding.ts) and the Space gesture.
import { useEffect } from 'react';
import { installCycleKeys } from './cycleKeys';
import { SuggestionsPanel } from './SuggestionsPanel';
import { TemplatesDialog } from './TemplatesDialog';

export function LayoutLayer() {
  useEffect(() => installCycleKeys(), []);
  return (
    <>
      <SuggestionsPanel />
      <TemplatesDialog />
    </>
  );
}
