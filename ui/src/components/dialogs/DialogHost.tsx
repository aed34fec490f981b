import { Info, OctagonAlert, TriangleAlert } from 'lucide-react';
import { useRef, useState, type ReactNode } from 'react';
import { DialogButtons, type DialogButton } from './DialogButtons';
import { DialogFrame } from './DialogFrame';
import {
  answerDialog,
  cancelDialog,
  useDialogStore,
  type AlertRequest,
  type ConfirmRequest,
  type DialogAnswers,
  type DialogRequest,
  type DialogTone,
  type ExternalEditorChoiceRequest,
  type ProjectLockedRequest,
  type SavePromptRequest,
  type ThreeWayRequest,
} from '../../state/dialogs/store';

const TESTIDS: Record<DialogRequest['kind'], string> = {
  confirm: 'confirm-dialog',
  savePrompt: 'save-prompt-dialog',
  threeWay: 'three-way-dialog',
  alert: 'alert-dialog',
  projectLocked: 'project-locked-dialog',
  externalEditorChoice: 'external-editor-choice-dialog',
};

function ToneIcon({ tone }: { tone: DialogTone }) {
  const Icon = tone === 'danger' ? OctagonAlert : tone === 'warning' ? TriangleAlert : Info;
  return (
    <span className="dialog-frame__icon" data-testid="dialog-tone-icon" data-tone={tone}>
      <Icon size={20} aria-hidden="true" />
    </span>
  );
}

interface FrameProps {
  request: DialogRequest;
  tone: DialogTone;
  /** The answers in reading order; the one at `focus` (the first unless said) has the focus when the dialog opens. */
  buttons: readonly DialogButton[];
  focus?: number;
  children?: ReactNode;
}

function RequestFrame({ request, tone, buttons, focus = 0, children }: FrameProps) {
  const focusRef = useRef<HTMLButtonElement>(null);
  const small = request.kind === 'confirm' || request.kind === 'alert';
  return (
    <DialogFrame
      open
      onClose={cancelDialog}
      kind="confirm"
      role="alertdialog"
      size={small ? 'sm' : 'md'}
      placement={small ? 'upper-third' : 'hung'}
      title={request.title}
      description={request.message || undefined}
      icon={<ToneIcon tone={tone} />}
      footer={<DialogButtons buttons={buttons.map((button, index) => (index === focus ? { ...button, ref: focusRef } : button))} />}
      testId={TESTIDS[request.kind]}
      initialFocusRef={focusRef}
    >
      {children}
    </DialogFrame>
  );
}

/** A ticked or unticked option under the message. */
function DialogOption({
  testId,
  label,
  checked,
  onChange,
}: {
  testId: string;
  label: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label className="dialog-option">
      <input type="checkbox" data-testid={testId} checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );
}

function ConfirmBody({ request }: { request: ConfirmRequest }) {
  const [checked, setChecked] = useState(false);
  const withCheckbox = request.checkboxLabel !== undefined;
  const confirm = () => answerDialog(request.id, 'confirm', withCheckbox ? { confirmed: true, checked } : true);
  const cancel = () => answerDialog(request.id, 'confirm', withCheckbox ? { confirmed: false, checked: false } : false);
  return (
    <RequestFrame
      request={request}
      tone={request.tone}
      buttons={[
        { label: request.cancelLabel, testId: 'confirm-dialog-cancel', onClick: cancel },
        {
          label: request.confirmLabel,
          testId: 'confirm-dialog-confirm',
          tone: request.destructive ? 'danger' : 'primary',
          onClick: confirm,
        },
      ]}
    >
      {withCheckbox ? (
        <DialogOption testId="confirm-dialog-option" label={request.checkboxLabel} checked={checked} onChange={setChecked} />
      ) : null}
    </RequestFrame>
  );
}

function SavePromptBody({ request }: { request: SavePromptRequest }) {
  const answer = (value: 'save' | 'discard' | 'cancel') => answerDialog(request.id, 'savePrompt', value);
  return (
    <RequestFrame
      request={request}
      tone="warning"
      buttons={[
        { label: request.cancelLabel, testId: 'save-prompt-cancel', onClick: () => answer('cancel') },
        { label: request.discardLabel, testId: 'save-prompt-discard', tone: 'danger', onClick: () => answer('discard') },
        { label: request.saveLabel, testId: 'save-prompt-save', tone: 'primary', onClick: () => answer('save') },
      ]}
    />
  );
}

function ThreeWayBody({ request }: { request: ThreeWayRequest }) {
  const answer = (value: 'primary' | 'destructive' | 'cancel') => answerDialog(request.id, 'threeWay', value);
  return (
    <RequestFrame
      request={request}
      tone="warning"
      buttons={[
        { label: request.cancelLabel, testId: 'three-way-cancel', onClick: () => answer('cancel') },
        { label: request.destructiveLabel, testId: 'three-way-destructive', tone: 'danger', onClick: () => answer('destructive') },
        { label: request.primaryLabel, testId: 'three-way-primary', tone: 'primary', onClick: () => answer('primary') },
      ]}
    >
      {request.details && request.details.length > 0 ? (
        <ul className="dialog-details" data-testid="three-way-details">
          {request.details.map((line, index) => (
            <li key={index}>{line}</li>
          ))}
        </ul>
      ) : null}
    </RequestFrame>
  );
}

function AlertBody({ request }: { request: AlertRequest }) {
  return (
    <RequestFrame
      request={request}
      tone={request.tone}
      buttons={[
        {
          label: request.confirmLabel,
          testId: 'alert-dialog-confirm',
          tone: 'primary',
          onClick: () => answerDialog(request.id, 'alert', undefined),
        },
      ]}
    />
  );
}

function ProjectLockedBody({ request }: { request: ProjectLockedRequest }) {
  const answer = (value: 'cancel' | 'duplicate') => answerDialog(request.id, 'projectLocked', value);
  return (
    <RequestFrame
      request={request}
      tone="warning"
      buttons={[
        { label: request.cancelLabel, testId: 'project-locked-cancel', onClick: () => answer('cancel') },
        { label: request.duplicateLabel, testId: 'project-locked-duplicate', tone: 'primary', onClick: () => answer('duplicate') },
      ]}
    />
  );
}

function ExternalEditorBody({ request }: { request: ExternalEditorChoiceRequest }) {
  const [dontAskAgain, setDontAskAgain] = useState(false);
  const choose = (answer: DialogAnswers['externalEditorChoice']) => answerDialog(request.id, 'externalEditorChoice', answer);
  return (
    <RequestFrame
      request={request}
      tone="info"
      focus={2}
      buttons={[
        { label: request.cancelLabel, testId: 'external-editor-cancel', onClick: () => choose({ action: 'cancel' }) },
        { label: request.originalLabel, testId: 'external-editor-original', onClick: () => choose({ action: 'original', dontAskAgain }) },
        {
          label: request.copyLabel,
          testId: 'external-editor-copy',
          tone: 'primary',
          onClick: () => choose({ action: 'copy', dontAskAgain }),
        },
      ]}
    >
      <p className="dialog-file-name">{request.fileName}</p>
      <DialogOption testId="external-editor-dont-ask" label={request.dontAskAgainLabel} checked={dontAskAgain} onChange={setDontAskAgain} />
    </RequestFrame>
  );
}

function RequestBody({ request }: { request: DialogRequest }) {
  switch (request.kind) {
    case 'confirm':
      return <ConfirmBody request={request} />;
    case 'savePrompt':
      return <SavePromptBody request={request} />;
    case 'threeWay':
      return <ThreeWayBody request={request} />;
    case 'alert':
      return <AlertBody request={request} />;
    case 'projectLocked':
      return <ProjectLockedBody request={request} />;
    case 'externalEditorChoice':
      return <ExternalEditorBody request={request} />;
  }
}

/** Shows the dialog store's current request; mounted once by the root. */
export function DialogHost() {
  const request = useDialogStore((s) => s.request);
  if (!request) return null;
  // Keyed by id: every new request starts with fresh state (checkboxes unticked).
  return <RequestBody key={request.id} request={request} />;
}
