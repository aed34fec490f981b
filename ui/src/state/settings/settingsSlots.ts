// Places in the settings dialog that other subsystems fill: the culling-data sharing card at
// the head of the privacy section. `filter` is the search text (null shows everything).
import type { ComponentType } from 'react';
import { create } from 'zustand';

export interface SettingsSlots {
  privacyCard?: ComponentType<{ filter: string | null }>;
}

export const useSettingsSlots = create<SettingsSlots>(() => ({}));

export function provideSettingsSlots(slots: Partial<SettingsSlots>): void {
  useSettingsSlots.setState(slots);
}
