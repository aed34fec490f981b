import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, type HTMLAttributes, type ReactNode, type RefObject } from 'react';
import { useT } from '../../i18n';
import { ErrorBoundary } from '../errors/ErrorBoundary';
import './dialogs.css';
import { IconButton } from '../actions/IconButton';

export type DialogFrameKind = 'panel' | 'confirm' | 'form' | 'blocking';
export type DialogFrameSize = 'sm' | 'md' | 'lg' | 'xl';
export type DialogPlacement = 'hung' | 'upper-third';

export interface DialogFrameProps {
  open: boolean;
  /** Called on Escape, the close button and (for panels) a press on the backdrop. */
  onClose?: () => void;
  kind?: DialogFrameKind;
  size?: DialogFrameSize;
  title?: ReactNode;
  /** Keeps the title for screen readers only. */
  hideTitle?: boolean;
  description?: ReactNode;
  icon?: ReactNode;
  footer?: ReactNode;
  children?: ReactNode;
  /** Test id of the content; "-backdrop", "-title", "-message" and "-close" are derived from it. */
  testId?: string;
  closeTestId?: string;
  backdropTestId?: string;
  /** The element to focus first. */
  initialFocusRef?: RefObject<HTMLElement | null>;
  className?: string;
  /** The body only: no header, no footer. */
  bare?: boolean;
  role?: string;
  opaqueBackdrop?: boolean;
  fullScreen?: boolean;
  placement?: DialogPlacement;
  contentProps?: HTMLAttributes<HTMLDivElement> & Record<`data-${string}`, string | undefined>;
}

const FORM_FOCUS = 'input:not([type="hidden"]):not(:disabled), select:not(:disabled), textarea:not(:disabled)';

/** The frame shared by every modal window. */
export function DialogFrame({
  open,
  onClose,
  kind = 'panel',
  size = 'md',
  title,
  hideTitle = false,
  description,
  icon,
  footer,
  children,
  testId,
  closeTestId,
  backdropTestId,
  initialFocusRef,
  className,
  bare = false,
  role,
  opaqueBackdrop = false,
  fullScreen = false,
  placement = 'hung',
  contentProps,
}: DialogFrameProps) {
  const t = useT();
  const contentRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const returnFocusRef = useRef<Element | null>(null);
  const dismissable = kind !== 'blocking' && onClose !== undefined;
  const derived = (suffix: string) => (testId ? `${testId}${suffix}` : undefined);

  const onOpenAutoFocus = (event: Event) => {
    returnFocusRef.current = document.activeElement;
    let target: HTMLElement | null = initialFocusRef?.current ?? null;
    if (!target && kind === 'form') target = contentRef.current?.querySelector<HTMLElement>(FORM_FOCUS) ?? null;
    if (!target && kind === 'panel') target = closeRef.current;
    if (target) {
      event.preventDefault();
      target.focus();
    }
  };

  const onCloseAutoFocus = (event: Event) => {
    event.preventDefault();
    const previous = returnFocusRef.current;
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
  };

  const titleNode = title ?? '';
  const header = bare ? (
    <Dialog.Title className="visually-hidden" data-testid={derived('-title')}>
      {titleNode}
    </Dialog.Title>
  ) : (
    <div className="dialog-frame__header">
      {icon ? <span className="dialog-frame__icon">{icon}</span> : null}
      <Dialog.Title className={hideTitle ? 'visually-hidden' : 'dialog-frame__title'} data-testid={derived('-title')}>
        {titleNode}
      </Dialog.Title>
      {dismissable ? (
        <Dialog.Close asChild>
          <IconButton
            ref={closeRef}
            className="dialog-frame__close"
            label={t('common.close')}

            data-testid={closeTestId ?? derived('-close')}
          >
            <X size={16} aria-hidden="true" />
          </IconButton>
        </Dialog.Close>
      ) : null}
    </div>
  );

  const classes = [
    'dialog-frame',
    `dialog-frame--${size}`,
    fullScreen ? 'dialog-frame--fullscreen' : `dialog-frame--${placement}`,
    bare ? 'dialog-frame--bare' : '',
    className ?? '',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next && dismissable) onClose?.();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay
          className={`dialog-backdrop${opaqueBackdrop ? ' dialog-backdrop--opaque' : ''}`}
          data-testid={backdropTestId ?? derived('-backdrop')}
          onPointerDown={(event) => {
            if (kind === 'panel' && dismissable && event.target === event.currentTarget) onClose?.();
          }}
        />
        <Dialog.Content
          ref={contentRef}
          {...contentProps}
          className={classes}
          role={role ?? (kind === 'confirm' ? 'alertdialog' : 'dialog')}
          aria-modal="true"
          data-testid={testId}
          data-dialog-kind={kind}
          data-dialog-placement={fullScreen ? undefined : placement}
          {...(description ? {} : { 'aria-describedby': undefined })}
          onOpenAutoFocus={onOpenAutoFocus}
          onCloseAutoFocus={onCloseAutoFocus}
          onEscapeKeyDown={(event) => {
            if (!dismissable) event.preventDefault();
          }}
          onPointerDownOutside={(event) => event.preventDefault()}
          onInteractOutside={(event) => event.preventDefault()}
        >
          {header}
          {description && !bare ? (
            <Dialog.Description className="dialog-frame__message" data-testid={derived('-message')}>
              {description}
            </Dialog.Description>
          ) : null}
          <div className="dialog-frame__body">
            <ErrorBoundary level="region" name="window">
              {children}
            </ErrorBoundary>
          </div>
          {footer && !bare ? <div className="dialog-frame__footer">{footer}</div> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
