import { create } from 'zustand';

export const NOTICE_LOG_LIMIT = 100;

export interface NoticeAction {
  kind: string;
  label: string;
  onClick: () => void;
}

export interface Notice {
  kind: string;
  message: string;
  actions?: NoticeAction[];
}

export interface NoticeLogEntry {
  id: number;
  atMs: number;
  kind: string;
  message: string;
  show?: { label: string; onClick: () => void };
}

interface NoticeLogState {
  entries: NoticeLogEntry[];
  open: boolean;
  record: (notice: Notice, atMs?: number) => void;
  setOpen: (open: boolean) => void;
  clear: () => void;
}

let lastId = 0;

/** The short history of the album editor's layout notices. */
export const useNoticeLog = create<NoticeLogState>((set) => ({
  entries: [],
  open: false,
  record: (notice, atMs = Date.now()) => {
    lastId += 1;
    const show = notice.actions?.find((a) => a.kind === 'show');
    const entry: NoticeLogEntry = {
      id: lastId,
      atMs,
      kind: notice.kind,
      message: notice.message,
      ...(show ? { show: { label: show.label, onClick: show.onClick } } : {}),
    };
    set((state) => ({ entries: [...state.entries, entry].slice(-NOTICE_LOG_LIMIT) }));
  },
  setOpen: (open) => set({ open }),
  clear: () => set({ entries: [] }),
}));

export function recordNotice(notice: Notice, atMs?: number): void {
  useNoticeLog.getState().record(notice, atMs);
}
