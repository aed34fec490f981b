// Places on the home page that other subsystems fill: the recovery card, the culling-data
// sharing invitation and the galleries card and strip.
import type { ComponentType } from 'react';
import { create } from 'zustand';

export interface HubSlots {
  recovery?: ComponentType;
  contribute?: ComponentType;
  galleriesCard?: ComponentType<{ onOpen(galleryId?: string | null): void }>;
  galleriesStrip?: ComponentType<{ onOpen(galleryId?: string | null): void }>;
}

export const useHubSlots = create<HubSlots>(() => ({}));

export function provideHubSlots(slots: Partial<HubSlots>): void {
  useHubSlots.setState(slots);
}
