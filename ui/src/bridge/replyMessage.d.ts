// Types of the reply-message script that the offline pages carry (resources/client_packages),
// imported through the '@corvane/reply-message' alias.
declare module '@corvane/reply-message' {
  export interface ReplyNote {
    spread: number;
    photo: number | null;
    replace: boolean;
    text: string;
  }
  export interface ReplyPart {
    part: number;
    names: string[];
    numbers: number[];
    note: string | null;
  }
  export interface ReplyMessage {
    ok: true;
    kind: 'album' | 'selection';
    version: number;
    code: string;
    label: string;
    parts: number;
    seenParts: number[];
    approved: number[];
    changes: number[];
    notes: ReplyNote[];
    approvalName: string | null;
    names: string[];
    numbers: number[];
    generalNote: string | null;
    byPart: ReplyPart[];
    unreadable: { line: number; text: string }[];
    truncatedNotes: number;
    tooManyLines: boolean;
    complete: boolean;
    endMissing: boolean;
    countMismatch: boolean;
  }
  export type ReplyError = { ok: false; error: 'too_large' | 'no_header' | 'bad_label' | 'newer_version' | 'mixed_packages' };
  export interface AlbumReply {
    approved: number[];
    changes: number[];
    notes: ReplyNote[];
    approvalName?: string | null;
  }
  export type SelectionItem = string | { name: string; number?: number | null };
  export interface ComposeOptions {
    kind: 'A' | 'S';
    code: string;
    heading: string;
    title: string;
    summary: string[];
    lines: string[];
    partChars?: number;
  }
  export const CorvaneReply: {
    VERSION: number;
    TAG_ALPHABET: string;
    MAX_TEXT_BYTES: number;
    MAX_LINES: number;
    MAX_NOTE: number;
    MAX_FRAME: number;
    PART_CHARS: number;
    COVER: number;
    albumLines(reply: AlbumReply): string[];
    selectionLines(items: SelectionItem[], note?: string | null): string[];
    compose(options: ComposeOptions): string[];
    formatList(numbers: number[]): string;
    cleanText(text: string | null | undefined, max?: number): string;
    parse(text: string): ReplyMessage | ReplyError;
    parseMany(text: string): { ok: true; messages: ReplyMessage[] } | ReplyError;
    isTagCode(text: string): boolean;
  };
  export default CorvaneReply;
}
