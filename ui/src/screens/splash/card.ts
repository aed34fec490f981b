// The launch card's page logic. The shell hands the texts of the stored language to the page
// before it runs (window.__CORVANE_SHELL__.launchCard), so the card shows them from its first
// frame; it then calls the functions installed on the page's global object: progress as the
// interface reaches its milestones, and the final fade. Progress only ever moves forward, so a
// late or repeated milestone changes nothing.

export interface SplashTextRecord {
  beta?: unknown;
  lang?: unknown;
  loading?: unknown;
  phases?: unknown;
  starting?: unknown;
  tagline?: unknown;
  version?: unknown;
}

export interface SplashCard {
  setSplashState(phase: unknown, percent: unknown): void;
  setSplashText(text: unknown): void;
  finishSplash(): void;
}

declare global {
  interface Window {
    /** The shell's description of the page; the card's own texts when the page is the card. */
    __CORVANE_SHELL__?: { launchCard?: unknown };
    setSplashState?: SplashCard['setSplashState'];
    setSplashText?: SplashCard['setSplashText'];
    finishSplash?: SplashCard['finishSplash'];
    /** Calls made before the card's script ran, kept by the page's inline stub. */
    __splashPending?: Array<[string, unknown[]]>;
  }
}

const LAST_PHASE = 2;
const INITIAL_PERCENT = 8;

/** Turns a value into a whole number within [low, high]; anything not finite counts as low. */
export function clampWhole(value: unknown, low: number, high: number): number {
  const n = Number(value);
  if (!Number.isFinite(n)) return low;
  return Math.min(high, Math.max(low, Math.round(n)));
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** Binds the card's functions to the elements of `doc`; the page's script installs them on window. */
export function createSplashCard(doc: Document): SplashCard {
  let phases: string[] = [];
  let percent = INITIAL_PERCENT;
  let phase = 0;
  let finished = false;

  const byId = (id: string) => doc.getElementById(id);

  function showPhaseText(): void {
    const line = byId('splash-phase');
    const text = phases[phase];
    if (line && text !== undefined) line.textContent = text;
  }

  return {
    setSplashState(nextPhase, nextPercent) {
      const card = byId('splash-card');
      const fill = byId('splash-progress-fill');
      if (finished || !card || !fill) return;
      phase = Math.max(phase, clampWhole(nextPhase, 0, LAST_PHASE));
      card.setAttribute('data-phase', String(phase));
      showPhaseText();
      percent = Math.max(percent, clampWhole(nextPercent, 0, 100));
      fill.style.width = `${percent}%`;
      byId('splash-progress')?.setAttribute('aria-valuenow', String(percent));
    },

    setSplashText(text) {
      if (text === null || typeof text !== 'object') return;
      const record = text as SplashTextRecord;
      doc.documentElement.lang = textOf(record.lang) || 'en';
      byId('splash-card')?.setAttribute('aria-label', textOf(record.starting));
      byId('splash-progress')?.setAttribute('aria-label', textOf(record.loading));
      phases = Array.isArray(record.phases) ? record.phases.map(textOf) : [];
      const tagline = byId('splash-tagline');
      if (tagline) tagline.textContent = textOf(record.tagline);
      const stamp = byId('splash-stamp');
      if (stamp) {
        stamp.textContent = textOf(record.beta);
        stamp.hidden = stamp.textContent === '';
      }
      const version = byId('splash-version');
      if (version) version.textContent = textOf(record.version);
      showPhaseText();
    },

    finishSplash() {
      const card = byId('splash-card');
      const fill = byId('splash-progress-fill');
      if (finished || !card || !fill) return;
      finished = true;
      percent = 100;
      fill.style.width = '100%';
      byId('splash-progress')?.setAttribute('aria-valuenow', '100');
      card.classList.add('is-finishing');
    },
  };
}

/**
 * Puts the card's functions on the page's global object, shows the shell's texts and the
 * starting state, then replays in order the calls that arrived before this script ran.
 */
export function installSplashCard(doc: Document, target: Window): SplashCard {
  const card = createSplashCard(doc);
  const pending = Array.isArray(target.__splashPending) ? target.__splashPending : [];
  delete target.__splashPending;
  target.setSplashState = card.setSplashState;
  target.setSplashText = card.setSplashText;
  target.finishSplash = card.finishSplash;
  const shell = target.__CORVANE_SHELL__;
  if (shell && shell.launchCard !== undefined) card.setSplashText(shell.launchCard);
  card.setSplashState(0, INITIAL_PERCENT);
  for (const [name, args] of pending) {
    if (name === 'setSplashState') card.setSplashState(args[0], args[1]);
    else if (name === 'setSplashText') card.setSplashText(args[0]);
    else if (name === 'finishSplash') card.finishSplash();
  }
  return card;
}
