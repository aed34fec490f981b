// The application's tooltip, in place of the platform's title tooltips.
import { useEffect, useState } from 'react';
import { autoUpdate, offset, shift, useFloating } from '@floating-ui/react';

export const TOOLTIP_DELAY_MS = 600;
const TOP_EDGE = 48;

interface Tip {
  element: HTMLElement;
  text: string;
  shortcut: string | null;
}

function hasVisibleText(element: HTMLElement): boolean {
  return (element.textContent ?? '').trim().length > 0;
}

const cut = (element: Element) => element.scrollWidth > element.clientWidth + 1;

/** The whole text of a button or tab whose text does not fit its box, else null. */
export function clippedText(element: HTMLElement): string | null {
  if (element.tagName !== 'BUTTON' && element.getAttribute('role') !== 'tab') return null;
  const text = (element.textContent ?? '').replace(/\s+/g, ' ').trim();
  if (text === '') return null;
  if (cut(element)) return text;
  for (const inner of element.querySelectorAll('*')) if (cut(inner)) return text;
  return null;
}

/** The element a tooltip belongs to, preparing its `data-tip` on the way. */
export function tipHost(start: EventTarget | null): HTMLElement | null {
  let node = start instanceof Element ? start : null;
  while (node && node !== document.body) {
    if (node instanceof HTMLElement) {
      if (node.hasAttribute('title') || node.hasAttribute('data-tip')) return node;
      if (node.tagName === 'BUTTON' && node.getAttribute('aria-label')) return node;
      if (clippedText(node)) return node;
    }
    node = node.parentElement;
  }
  return null;
}

export function tipText(element: HTMLElement): string | null {
  const title = element.getAttribute('title');
  if (title !== null) {
    element.removeAttribute('title');
    if (title !== '') {
      element.setAttribute('data-tip', title);
      if (!element.getAttribute('aria-label') && !element.getAttribute('aria-labelledby')) element.setAttribute('aria-label', title);
    }
  }
  const tip = element.getAttribute('data-tip');
  if (tip) return tip;
  if (!hasVisibleText(element)) return element.getAttribute('aria-label');
  return clippedText(element);
}

export function AppTooltip() {
  const [tip, setTip] = useState<Tip | null>(null);
  const placement = tip && tip.element.getBoundingClientRect().top < TOP_EDGE ? 'bottom' : 'top';
  const {
    refs: { setFloating },
    floatingStyles,
  } = useFloating({
    open: tip !== null,
    placement,
    middleware: [offset(6), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
    elements: { reference: tip?.element ?? null },
  });

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let pending: HTMLElement | null = null;
    const cancel = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = null;
    };
    const hide = () => {
      cancel();
      setTip(null);
    };
    const arm = (element: HTMLElement) => {
      const text = tipText(element);
      if (!text) return;
      if (pending === element) return;
      cancel();
      pending = element;
      timer = setTimeout(() => {
        timer = null;
        pending = null;
        if (!element.isConnected) return;
        setTip({ element, text, shortcut: element.getAttribute('data-tip-key') });
      }, TOOLTIP_DELAY_MS);
    };
    const onOver = (event: Event) => {
      const host = tipHost(event.target);
      if (host) arm(host);
    };
    const onOut = (event: Event) => {
      const related = (event as MouseEvent).relatedTarget;
      const host = tipHost(event.target);
      if (host && related instanceof Node && host.contains(related)) return;
      hide();
    };
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target;
      if (!(target instanceof HTMLElement)) return;
      let visible: boolean;
      try {
        visible = target.matches(':focus-visible');
      } catch {
        visible = true;
      }
      if (!visible) return;
      const host = tipHost(target);
      if (host) arm(host);
    };
    const doc = document;
    doc.addEventListener('pointerover', onOver, true);
    doc.addEventListener('mouseover', onOver, true);
    doc.addEventListener('pointerout', onOut, true);
    doc.addEventListener('mouseout', onOut, true);
    doc.addEventListener('focusin', onFocusIn, true);
    doc.addEventListener('focusout', hide, true);
    doc.addEventListener('pointerdown', hide, true);
    doc.addEventListener('keydown', hide, true);
    doc.addEventListener('wheel', hide, true);
    return () => {
      cancel();
      doc.removeEventListener('pointerover', onOver, true);
      doc.removeEventListener('mouseover', onOver, true);
      doc.removeEventListener('pointerout', onOut, true);
      doc.removeEventListener('mouseout', onOut, true);
      doc.removeEventListener('focusin', onFocusIn, true);
      doc.removeEventListener('focusout', hide, true);
      doc.removeEventListener('pointerdown', hide, true);
      doc.removeEventListener('keydown', hide, true);
      doc.removeEventListener('wheel', hide, true);
    };
  }, []);

  if (!tip) return null;
  return (
    <div
      ref={setFloating}
      className="app-tooltip"
      data-testid="app-tooltip"
      data-placement={placement}
      role="tooltip"
      style={{ ...floatingStyles, maxWidth: 'min(320px, calc(100vw - 16px))' }}
    >
      <span className="app-tooltip__text">{tip.text}</span>
      {tip.shortcut && (
        <kbd className="app-tooltip__key" data-testid="app-tooltip-key">
          {tip.shortcut}
        </kbd>
      )}
    </div>
  );
}
