// The one store through which code asks the user a question and awaits the answer.
// At most one request is shown; a new question cancels the one before it, whose asker
// receives that kind's cancelled answer.
import { create } from 'zustand';
import { t } from '../../i18n';

export type DialogTone = 'info' | 'warning' | 'danger';

export type DialogKind = 'confirm' | 'savePrompt' | 'threeWay' | 'alert' | 'projectLocked' | 'externalEditorChoice';

export interface ConfirmWithCheckbox {
  confirmed: boolean;
  checked: boolean;
}

export type SavePromptAnswer = 'save' | 'discard' | 'cancel';
export type ThreeWayAnswer = 'primary' | 'destructive' | 'cancel';
export type ProjectLockedAnswer = 'cancel' | 'duplicate';
export type ExternalEditorAnswer = { action: 'copy' | 'original'; dontAskAgain: boolean } | { action: 'cancel' };

export interface DialogAnswers {
  confirm: boolean | ConfirmWithCheckbox;
  savePrompt: SavePromptAnswer;
  threeWay: ThreeWayAnswer;
  alert: void;
  projectLocked: ProjectLockedAnswer;
  externalEditorChoice: ExternalEditorAnswer;
}

interface RequestBase<K extends DialogKind> {
  id: number;
  kind: K;
  title: string;
  /** Shown with its line breaks kept. */
  message: string;
  /** Answers the asker; the store calls it exactly once. */
  answer: (value: DialogAnswers[K]) => void;
}

export interface ConfirmRequest extends RequestBase<'confirm'> {
  confirmLabel: string;
  cancelLabel: string;
  destructive: boolean;
  tone: DialogTone;
  checkboxLabel?: string;
}

export interface SavePromptRequest extends RequestBase<'savePrompt'> {
  saveLabel: string;
  discardLabel: string;
  cancelLabel: string;
}

export interface ThreeWayRequest extends RequestBase<'threeWay'> {
  primaryLabel: string;
  destructiveLabel: string;
  cancelLabel: string;
  details?: string[];
}

export interface AlertRequest extends RequestBase<'alert'> {
  confirmLabel: string;
  tone: DialogTone;
}

export interface ProjectLockedRequest extends RequestBase<'projectLocked'> {
  cancelLabel: string;
  duplicateLabel: string;
}

export interface ExternalEditorChoiceRequest extends RequestBase<'externalEditorChoice'> {
  fileName: string;
  copyLabel: string;
  originalLabel: string;
  cancelLabel: string;
  dontAskAgainLabel: string;
}

export type DialogRequest =
  ConfirmRequest | SavePromptRequest | ThreeWayRequest | AlertRequest | ProjectLockedRequest | ExternalEditorChoiceRequest;

export type RequestOf<K extends DialogKind> = Extract<DialogRequest, { kind: K }>;

interface DialogState {
  request: DialogRequest | null;
}

export const useDialogStore = create<DialogState>(() => ({ request: null }));

let lastId = 0;

function cancelledAnswer(request: DialogRequest): unknown {
  switch (request.kind) {
    case 'confirm':
      return request.checkboxLabel !== undefined ? { confirmed: false, checked: false } : false;
    case 'savePrompt':
    case 'threeWay':
    case 'projectLocked':
      return 'cancel';
    case 'alert':
      return undefined;
    case 'externalEditorChoice':
      return { action: 'cancel' };
  }
}

function settle(request: DialogRequest, value: unknown): void {
  (request.answer as (v: unknown) => void)(value);
}

/** Clears the current request, if any, and answers it with its cancelled value. */
export function cancelDialog(): void {
  const request = useDialogStore.getState().request;
  if (!request) return;
  useDialogStore.setState({ request: null });
  settle(request, cancelledAnswer(request));
}

/**
 * Answers the request `id` when it is still the current one and of `kind`; anything else
 * (a stale id, a replaced request) is ignored. Returns whether the answer was taken.
 */
export function answerDialog<K extends DialogKind>(id: number, kind: K, value: DialogAnswers[K]): boolean {
  const request = useDialogStore.getState().request;
  if (!request || request.id !== id || request.kind !== kind) return false;
  useDialogStore.setState({ request: null });
  settle(request, value);
  return true;
}

type Fields<K extends DialogKind> = Omit<RequestOf<K>, 'id' | 'kind' | 'answer'>;

function ask<K extends DialogKind>(kind: K, fields: Fields<K>): Promise<DialogAnswers[K]> {
  cancelDialog();
  return new Promise<DialogAnswers[K]>((resolve) => {
    lastId += 1;
    const request = { ...fields, id: lastId, kind, answer: resolve } as unknown as DialogRequest;
    useDialogStore.setState({ request });
  });
}

interface Common {
  title: string;
  message: string;
}

export interface ConfirmOptions extends Common {
  confirmLabel?: string;
  cancelLabel?: string;
  /** Defaults to true: the confirm button is styled as dangerous. */
  destructive?: boolean;
  tone?: DialogTone;
}

/** A yes/no question; false when cancelled or replaced. */
export function askConfirm(options: ConfirmOptions & { checkboxLabel?: undefined }): Promise<boolean>;
/** A yes/no question with a checkbox; `checked` is true only when confirmed with it ticked. */
export function askConfirm(options: ConfirmOptions & { checkboxLabel: string }): Promise<ConfirmWithCheckbox>;
export function askConfirm(options: ConfirmOptions & { checkboxLabel?: string }): Promise<boolean | ConfirmWithCheckbox> {
  const destructive = options.destructive ?? true;
  return ask('confirm', {
    title: options.title,
    message: options.message,
    confirmLabel: options.confirmLabel ?? t('common.ok'),
    cancelLabel: options.cancelLabel ?? t('common.cancel'),
    destructive,
    tone: options.tone ?? (destructive ? 'danger' : 'info'),
    ...(options.checkboxLabel !== undefined ? { checkboxLabel: options.checkboxLabel } : {}),
  });
}

export interface SavePromptOptions extends Common {
  saveLabel?: string;
  discardLabel?: string;
  cancelLabel?: string;
}

export function askSavePrompt(options: SavePromptOptions): Promise<SavePromptAnswer> {
  return ask('savePrompt', {
    title: options.title,
    message: options.message,
    saveLabel: options.saveLabel ?? t('common.save'),
    discardLabel: options.discardLabel ?? t('saveGuard.discard'),
    cancelLabel: options.cancelLabel ?? t('common.cancel'),
  });
}

export interface ThreeWayOptions extends Common {
  primaryLabel: string;
  destructiveLabel: string;
  cancelLabel?: string;
  details?: string[];
}

export function askThreeWay(options: ThreeWayOptions): Promise<ThreeWayAnswer> {
  return ask('threeWay', {
    title: options.title,
    message: options.message,
    primaryLabel: options.primaryLabel,
    destructiveLabel: options.destructiveLabel,
    cancelLabel: options.cancelLabel ?? t('common.cancel'),
    ...(options.details && options.details.length > 0 ? { details: [...options.details] } : {}),
  });
}

export interface AlertOptions extends Common {
  confirmLabel?: string;
  tone?: DialogTone;
}

/** A notice the user acknowledges; resolves when it is closed, answered or replaced. */
export function showAlert(options: AlertOptions): Promise<void> {
  return ask('alert', {
    title: options.title,
    message: options.message,
    confirmLabel: options.confirmLabel ?? t('common.ok'),
    tone: options.tone ?? 'info',
  });
}

export interface ProjectLockedOptions extends Common {
  duplicateLabel: string;
  cancelLabel?: string;
}

export function askProjectLocked(options: ProjectLockedOptions): Promise<ProjectLockedAnswer> {
  return ask('projectLocked', {
    title: options.title,
    message: options.message,
    duplicateLabel: options.duplicateLabel,
    cancelLabel: options.cancelLabel ?? t('common.cancel'),
  });
}

export interface ExternalEditorChoiceOptions extends Common {
  fileName: string;
  copyLabel: string;
  originalLabel: string;
  dontAskAgainLabel: string;
  cancelLabel?: string;
}

export function askExternalEditorChoice(options: ExternalEditorChoiceOptions): Promise<ExternalEditorAnswer> {
  return ask('externalEditorChoice', {
    title: options.title,
    message: options.message,
    fileName: options.fileName,
    copyLabel: options.copyLabel,
    originalLabel: options.originalLabel,
    dontAskAgainLabel: options.dontAskAgainLabel,
    cancelLabel: options.cancelLabel ?? t('common.cancel'),
  });
}

/** The current request, outside React. */
export function currentDialogRequest(): DialogRequest | null {
  return useDialogStore.getState().request;
}
