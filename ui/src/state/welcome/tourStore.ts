// The interactive tour's state. Completion is remembered in local storage.
import { create } from 'zustand';

export const TOUR_COMPLETED_KEY = 'folioharbor:interactiveTourCompleted';

export interface TourStep {
  id: string;
  target: string;
  titleKey: string;
  bodyKey: string;
}

export const TOUR_STEPS: readonly TourStep[] = [
  { id: 'library', target: 'photo-toolbar', titleKey: 'tour.import.title', bodyKey: 'tour.import.body' },
  { id: 'autoflow', target: 'auto-flow-button', titleKey: 'tour.autoflow.title', bodyKey: 'tour.autoflow.body' },
  { id: 'canvas', target: 'spread-stage-container', titleKey: 'tour.canvas.title', bodyKey: 'tour.canvas.body' },
  { id: 'delivery', target: 'topbar-export', titleKey: 'tour.export.title', bodyKey: 'tour.export.body' },
];

function markCompleted(): void {
  try {
    window.localStorage.setItem(TOUR_COMPLETED_KEY, '1');
  } catch {
    // Private modes may refuse storage; the tour simply counts as not completed.
  }
}

interface TourState {
  isOpen: boolean;
  step: number;
  open(): void;
  close(): void;
  setStep(step: number): void;
  next(): void;
  back(): void;
  finish(): void;
}

export const useTourStore = create<TourState>((set) => ({
  isOpen: false,
  step: 0,
  open: () => set({ isOpen: true, step: 0 }),
  close: () => {
    markCompleted();
    set({ isOpen: false });
  },
  setStep: (step) => set({ step: Math.max(0, Math.floor(step)) }),
  next: () => set((s) => ({ step: s.step + 1 })),
  back: () => set((s) => ({ step: Math.max(0, s.step - 1) })),
  finish: () => {
    markCompleted();
    set({ isOpen: false });
  },
}));

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const TOUR_CARD = { width: 320, height: 172, margin: 12, gap: 12, outline: 4 } as const;

/** Where the tour card goes for a target rectangle (or none) in a window of the given size. */
export function tourCardPosition(target: Rect | null, windowWidth: number, windowHeight: number): { left: number; top: number } {
  const { width, height, margin, gap } = TOUR_CARD;
  if (!target) {
    return {
      left: Math.max(margin, Math.round((windowWidth - width) / 2)),
      top: Math.max(margin, Math.round((windowHeight - height) / 2)),
    };
  }
  const centre = target.left + target.width / 2;
  const left = Math.min(Math.max(margin, centre - width / 2), windowWidth - width - margin);
  const bottom = target.top + target.height;
  const top = bottom + gap + height < windowHeight ? bottom + gap : Math.max(margin, target.top - height - gap);
  return { left: Math.max(margin, left), top };
}
