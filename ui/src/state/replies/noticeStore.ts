// The last selection reply and album reply taken in, shown until closed or replaced.
import { create } from 'zustand';

export interface SelectionNotice {
  shootKey: string;
  labels: string[];
  sections: string;
  status: 'new' | 'same' | 'replaced' | 'added';
  chosen: number;
  total: number;
  limit: number | null;
  notFound: string[];
  outside: number[];
  incomplete: boolean;
  endMissing: boolean;
  unreadable: { line: number; text: string }[];
  note: string;
  refused: string[];
}

export interface AlbumNotice {
  albumId: string;
  inserted: number;
  unmatched: number;
  approvedBy: string | null;
  spreadId: string | null;
  hasNotes: boolean;
  message: {
    label: string;
    stalePages: number[];
    albumStale: boolean;
    unknownPages: number[];
    unreadable: { line: number; text: string }[];
    incomplete: boolean;
  } | null;
}

/** A failed import shown in a dialog. */
export interface ReplyFailure {
  title: 'replyMessage.title' | 'clientNotes.import.title';
  text: string;
  tone: 'info' | 'warn';
}

interface NoticeState {
  selection: SelectionNotice | null;
  album: AlbumNotice | null;
  failure: ReplyFailure | null;
  pasteOpen: boolean;
  /** Asked to show the notes panel at this spread. */
  showNotesAt: { spreadId: string; at: number } | null;
}

export const useReplyNotices = create<NoticeState>(() => ({
  selection: null,
  album: null,
  failure: null,
  pasteOpen: false,
  showNotesAt: null,
}));

export const replyNotices = {
  setSelection: (selection: SelectionNotice | null) => useReplyNotices.setState({ selection }),
  setAlbum: (album: AlbumNotice | null) => useReplyNotices.setState({ album }),
  fail: (failure: ReplyFailure | null) => useReplyNotices.setState({ failure }),
  openPaste: (pasteOpen: boolean) => useReplyNotices.setState({ pasteOpen }),
  showNotes: (spreadId: string) => useReplyNotices.setState({ showNotesAt: { spreadId, at: Date.now() } }),
};
