import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DialogFrame } from './DialogFrame';
import { DialogHost } from './DialogHost';
import {
  answerDialog,
  askConfirm,
  askExternalEditorChoice,
  askProjectLocked,
  askSavePrompt,
  askThreeWay,
  cancelDialog,
  currentDialogRequest,
  showAlert,
} from '../../state/dialogs/store';

afterEach(() => {
  act(() => cancelDialog());
});

describe('dialog request store', () => {
  it('answers a replaced request with its cancelled value', async () => {
    const cases: Array<[() => Promise<unknown>, unknown]> = [
      [() => askSavePrompt({ title: 'T', message: 'M' }), 'cancel'],
      [() => askConfirm({ title: 'T', message: 'M' }), false],
      [() => askConfirm({ title: 'T', message: 'M', checkboxLabel: 'Also' }), { confirmed: false, checked: false }],
      [() => askThreeWay({ title: 'T', message: 'M', primaryLabel: 'P', destructiveLabel: 'D' }), 'cancel'],
      [() => askProjectLocked({ title: 'T', message: 'M', duplicateLabel: 'Dup' }), 'cancel'],
      [
        () =>
          askExternalEditorChoice({
            title: 'T',
            message: 'M',
            fileName: 'a.jpg',
            copyLabel: 'C',
            originalLabel: 'O',
            dontAskAgainLabel: 'N',
          }),
        { action: 'cancel' },
      ],
      [() => showAlert({ title: 'T', message: 'M' }), undefined],
    ];
    for (const [ask, cancelled] of cases) {
      const first = ask();
      const replacement = showAlert({ title: 'Next', message: '' });
      await expect(first).resolves.toEqual(cancelled);
      expect(currentDialogRequest()?.title).toBe('Next');
      cancelDialog();
      await replacement;
    }
  });

  it('ignores an answer for a stale id or of the wrong kind', async () => {
    const first = askSavePrompt({ title: 'First', message: '' });
    const staleId = currentDialogRequest()?.id as number;
    const second = askSavePrompt({ title: 'Second', message: '' });
    const currentId = currentDialogRequest()?.id as number;
    expect(currentId).toBeGreaterThan(staleId);
    expect(answerDialog(staleId, 'savePrompt', 'save')).toBe(false);
    expect(answerDialog(currentId, 'confirm', true)).toBe(false);
    expect(currentDialogRequest()?.title).toBe('Second');
    expect(answerDialog(currentId, 'savePrompt', 'discard')).toBe(true);
    await expect(first).resolves.toBe('cancel');
    await expect(second).resolves.toBe('discard');
    expect(currentDialogRequest()).toBeNull();
  });

  it('defaults a confirm to destructive with the danger tone', () => {
    void askConfirm({ title: 'T', message: 'M' });
    expect(currentDialogRequest()).toMatchObject({ destructive: true, tone: 'danger' });
    void askConfirm({ title: 'T', message: 'M', destructive: false });
    expect(currentDialogRequest()).toMatchObject({ destructive: false, tone: 'info' });
  });
});

describe('dialog host', () => {
  it('answers a ticked and then cancelled checkbox with nothing confirmed or checked', async () => {
    render(<DialogHost />);
    let answer!: Promise<{ confirmed: boolean; checked: boolean }>;
    act(() => {
      answer = askConfirm({ title: 'Delete?', message: 'Gone', checkboxLabel: 'Also files' });
    });
    fireEvent.click(screen.getByTestId('confirm-dialog-option'));
    fireEvent.click(screen.getByTestId('confirm-dialog-cancel'));
    await expect(answer).resolves.toEqual({ confirmed: false, checked: false });

    act(() => {
      answer = askConfirm({ title: 'Delete?', message: 'Gone', checkboxLabel: 'Also files' });
    });
    fireEvent.click(screen.getByTestId('confirm-dialog-option'));
    fireEvent.click(screen.getByTestId('confirm-dialog-confirm'));
    await expect(answer).resolves.toEqual({ confirmed: true, checked: true });

    // A new request starts unticked.
    act(() => {
      answer = askConfirm({ title: 'Again?', message: '', checkboxLabel: 'Also files' });
    });
    expect((screen.getByTestId('confirm-dialog-option') as HTMLInputElement).checked).toBe(false);
    fireEvent.click(screen.getByTestId('confirm-dialog-confirm'));
    await expect(answer).resolves.toEqual({ confirmed: true, checked: false });
  });

  it('shows each kind with its test ids, focus and answers', async () => {
    render(<DialogHost />);
    const cases: Array<{ ask: () => Promise<unknown>; testId: string; click: string; focus: string; answer: unknown }> = [
      {
        ask: () => askSavePrompt({ title: 'S', message: 'm' }),
        testId: 'save-prompt-dialog',
        click: 'save-prompt-discard',
        focus: 'save-prompt-cancel',
        answer: 'discard',
      },
      {
        ask: () => askThreeWay({ title: 'R', message: 'm', primaryLabel: 'New', destructiveLabel: 'Replace', details: ['one', 'two'] }),
        testId: 'three-way-dialog',
        click: 'three-way-primary',
        focus: 'three-way-cancel',
        answer: 'primary',
      },
      {
        ask: () => showAlert({ title: 'A', message: 'm', tone: 'warning' }),
        testId: 'alert-dialog',
        click: 'alert-dialog-confirm',
        focus: 'alert-dialog-confirm',
        answer: undefined,
      },
      {
        ask: () => askProjectLocked({ title: 'L', message: 'm', duplicateLabel: 'Dup' }),
        testId: 'project-locked-dialog',
        click: 'project-locked-duplicate',
        focus: 'project-locked-cancel',
        answer: 'duplicate',
      },
      {
        ask: () => askConfirm({ title: 'C', message: 'm', destructive: false }),
        testId: 'confirm-dialog',
        click: 'confirm-dialog-confirm',
        focus: 'confirm-dialog-cancel',
        answer: true,
      },
    ];
    for (const c of cases) {
      let pending!: Promise<unknown>;
      act(() => {
        pending = c.ask();
      });
      const dialog = screen.getByTestId(c.testId);
      expect(dialog.getAttribute('role')).toBe('alertdialog');
      expect(document.activeElement).toBe(screen.getByTestId(c.focus));
      fireEvent.click(screen.getByTestId(c.click));
      await expect(pending).resolves.toEqual(c.answer);
      expect(screen.queryByTestId(c.testId)).toBeNull();
    }
  });

  it('renders request texts as text and keeps the details list', () => {
    render(<DialogHost />);
    act(() => {
      void askThreeWay({
        title: '<b>bold</b>',
        message: 'line one\nline two',
        primaryLabel: 'P',
        destructiveLabel: 'D',
        details: ['<img src=x onerror=alert(1)>'],
      });
    });
    expect(screen.getByTestId('three-way-dialog-title').textContent).toBe('<b>bold</b>');
    expect(screen.getByTestId('three-way-dialog-message').textContent).toBe('line one\nline two');
    expect(screen.getByTestId('three-way-details').querySelector('img')).toBeNull();
  });

  it('passes the external editor choice and its checkbox', async () => {
    render(<DialogHost />);
    let pending!: Promise<unknown>;
    act(() => {
      pending = askExternalEditorChoice({
        title: 'Edit',
        message: '',
        fileName: 'IMG_1.CR3',
        copyLabel: 'Copy',
        originalLabel: 'Original',
        dontAskAgainLabel: 'Remember',
      });
    });
    expect(document.activeElement).toBe(screen.getByTestId('external-editor-copy'));
    fireEvent.click(screen.getByTestId('external-editor-dont-ask'));
    fireEvent.click(screen.getByTestId('external-editor-original'));
    await expect(pending).resolves.toEqual({ action: 'original', dontAskAgain: true });
  });

  it('cancels the current request on Escape', async () => {
    render(<DialogHost />);
    let pending!: Promise<unknown>;
    act(() => {
      pending = askSavePrompt({ title: 'S', message: '' });
    });
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    await expect(pending).resolves.toBe('cancel');
  });
});

describe('dialog frame', () => {
  function Frame(props: Partial<React.ComponentProps<typeof DialogFrame>>) {
    return (
      <DialogFrame open title="Panel" testId="panel" {...props}>
        <input data-testid="field" />
      </DialogFrame>
    );
  }

  it.each([
    ['panel', true, true],
    ['form', true, false],
    ['blocking', false, false],
  ] as const)('%s: Escape closes %s, backdrop closes %s', (kind, escapeCloses, backdropCloses) => {
    const onClose = vi.fn();
    render(<Frame kind={kind} onClose={onClose} />);
    fireEvent.pointerDown(screen.getByTestId('panel-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(backdropCloses ? 1 : 0);
    onClose.mockClear();
    fireEvent.keyDown(screen.getByTestId('panel'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(escapeCloses ? 1 : 0);
    expect(screen.queryByTestId('panel-close') !== null).toBe(kind !== 'blocking');
  });

  it('focuses the close button of a panel and the first field of a form', () => {
    const { unmount } = render(<Frame kind="panel" onClose={() => undefined} />);
    expect(document.activeElement).toBe(screen.getByTestId('panel-close'));
    expect(screen.getByTestId('panel-close').getAttribute('aria-label')).toBe('Close');
    unmount();
    render(<Frame kind="form" onClose={() => undefined} />);
    expect(document.activeElement).toBe(screen.getByTestId('field'));
  });

  it('returns focus to the element that had it', async () => {
    function Harness({ open }: { open: boolean }) {
      return (
        <>
          <button data-testid="opener">open</button>
          <Frame open={open} onClose={() => undefined} />
        </>
      );
    }
    const { rerender } = render(<Harness open={false} />);
    screen.getByTestId('opener').focus();
    rerender(<Harness open />);
    expect(document.activeElement).toBe(screen.getByTestId('panel-close'));
    rerender(<Harness open={false} />);
    await vi.waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('opener')));
  });

  it('shows a failing body as a region fallback and re-renders only the body on reload', () => {
    let fail = true;
    function Body() {
      if (fail) throw new Error('body broke');
      return <p data-testid="body-ok">fine</p>;
    }
    render(
      <DialogFrame open title="Dlg" testId="dlg" onClose={() => undefined} footer={<span data-testid="footer">f</span>}>
        <Body />
      </DialogFrame>,
      { onCaughtError: () => undefined },
    );
    const fallback = screen.getByTestId('error-boundary-region');
    expect(screen.getByTestId('dlg').contains(fallback)).toBe(true);
    expect(screen.getByTestId('footer')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByTestId('error-boundary-reload'));
    expect(screen.getByTestId('body-ok')).toBeTruthy();
    expect(screen.getByTestId('dlg-title').textContent).toBe('Dlg');
  });
});
