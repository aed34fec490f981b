import { describe, expect, it } from 'vitest';
import page from '../../../splash.html?raw';
import { createSplashCard, installSplashCard, type SplashCard } from './card';

function loadPage(): Document {
  return new DOMParser().parseFromString(page, 'text/html');
}

function state(doc: Document) {
  return {
    phase: doc.getElementById('splash-card')?.getAttribute('data-phase'),
    width: (doc.getElementById('splash-progress-fill') as HTMLElement).style.width,
    valueNow: doc.getElementById('splash-progress')?.getAttribute('aria-valuenow'),
  };
}

const RECORD = {
  beta: 'Beta',
  lang: 'tr',
  loading: 'Yükleniyor',
  phases: ['Corvane başlatılıyor…', 'Yazı tipleri ve şablonlar hazırlanıyor…', 'Kitaplık açılıyor…'],
  starting: 'Corvane başlatılıyor',
  tagline: 'Ayıklama · Albüm · Müşteri galerisi',
  version: '0.9.3',
};

function installed(): { doc: Document; card: SplashCard; target: Window } {
  const doc = loadPage();
  const target = {} as Window;
  const card = installSplashCard(doc, target);
  return { doc, card, target };
}

describe('launch card page', () => {
  it('can be admitted by the page policy: one style element, no style attributes, one classic inline script', () => {
    const doc = loadPage();
    expect(doc.querySelectorAll('style')).toHaveLength(1);
    expect(doc.querySelectorAll('[style]')).toHaveLength(0);
    const scripts = [...doc.querySelectorAll('script')];
    const inline = scripts.filter((s) => !s.hasAttribute('src'));
    expect(inline).toHaveLength(1);
    expect(inline[0].hasAttribute('type')).toBe(false);
    for (const script of scripts.filter((s) => s.hasAttribute('src'))) {
      expect(script.getAttribute('type')).toBe('module');
      expect(script.textContent).toBe('');
    }
  });

  it('keeps the calls made before its script ran and replays them in order', () => {
    const doc = loadPage();
    const stub = [...doc.querySelectorAll('script')].find((s) => !s.hasAttribute('src'))!.textContent!;
    const target = {} as Window;
    new Function('window', stub)(target);
    target.setSplashState!(1, 55);
    target.setSplashText!(RECORD);
    target.setSplashState!(0, 30);
    installSplashCard(doc, target);
    expect(state(doc)).toEqual({ phase: '1', width: '55%', valueNow: '55' });
    expect(doc.getElementById('splash-phase')?.textContent).toBe(RECORD.phases[1]);
    expect(doc.getElementById('splash-version')?.textContent).toBe('0.9.3');
    expect(target.__splashPending).toBeUndefined();
    target.finishSplash!();
    expect(doc.getElementById('splash-card')?.classList.contains('is-finishing')).toBe(true);
  });

  it('shows the texts the shell handed over before any call arrives, and later calls still win', () => {
    const doc = loadPage();
    const target = { __CORVANE_SHELL__: { launchCard: RECORD } } as unknown as Window;
    installSplashCard(doc, target);
    expect(doc.documentElement.lang).toBe('tr');
    expect(doc.getElementById('splash-tagline')?.textContent).toBe(RECORD.tagline);
    expect(doc.getElementById('splash-phase')?.textContent).toBe(RECORD.phases[0]);
    expect(doc.getElementById('splash-version')?.textContent).toBe('0.9.3');
    target.setSplashText!({ ...RECORD, lang: 'en', tagline: 'Cull · Album · Client gallery' });
    expect(doc.getElementById('splash-tagline')?.textContent).toBe('Cull · Album · Client gallery');
  });

  it('starts at phase 0 and 8 % with its functions on the global object', () => {
    const { doc, target } = installed();
    expect(state(doc)).toEqual({ phase: '0', width: '8%', valueNow: '8' });
    expect(typeof target.setSplashState).toBe('function');
    expect(typeof target.setSplashText).toBe('function');
    expect(typeof target.finishSplash).toBe('function');
  });

  it.each([
    { name: 'moves forward', calls: [[1, 55]], phase: '1', percent: 55 },
    {
      name: 'keeps the higher percentage',
      calls: [
        [0, 55],
        [1, 40],
      ],
      phase: '1',
      percent: 55,
    },
    {
      name: 'keeps the higher phase',
      calls: [
        [1, 55],
        [0, 60],
      ],
      phase: '1',
      percent: 60,
    },
    {
      name: 'ignores values that are not numbers',
      calls: [
        [1, 55],
        ['abc', null],
      ],
      phase: '1',
      percent: 55,
    },
    { name: 'clamps to the last phase and 100 %', calls: [[7, 250]], phase: '2', percent: 100 },
    { name: 'never goes below the start', calls: [[-3, -40]], phase: '0', percent: 8 },
    { name: 'rounds and reads numeric text', calls: [['1.6', 54.5]], phase: '2', percent: 55 },
    { name: 'treats infinities as the lower bound', calls: [[Infinity, Infinity]], phase: '0', percent: 8 },
  ])('setSplashState $name', ({ calls, phase, percent }) => {
    const { doc, card } = installed();
    for (const [p, q] of calls) card.setSplashState(p, q);
    expect(state(doc)).toEqual({ phase, width: `${percent}%`, valueNow: String(percent) });
  });

  it('shows the text of the phase already reached when the texts arrive after progress', () => {
    const { doc, card } = installed();
    card.setSplashState(1, 55);
    expect(doc.getElementById('splash-phase')?.textContent).toBe('');
    card.setSplashText(RECORD);
    expect(doc.getElementById('splash-phase')?.textContent).toBe(RECORD.phases[1]);
    expect(doc.documentElement.lang).toBe('tr');
    expect(doc.getElementById('splash-card')?.getAttribute('aria-label')).toBe(RECORD.starting);
    expect(doc.getElementById('splash-progress')?.getAttribute('aria-label')).toBe(RECORD.loading);
    expect(doc.getElementById('splash-tagline')?.textContent).toBe(RECORD.tagline);
    expect(doc.getElementById('splash-version')?.textContent).toBe('0.9.3');
    const stamp = doc.getElementById('splash-stamp') as HTMLElement;
    expect([stamp.textContent, stamp.hidden]).toEqual(['Beta', false]);
    card.setSplashState(2, 76);
    expect(doc.getElementById('splash-phase')?.textContent).toBe(RECORD.phases[2]);
  });

  it('writes every text as text, never as markup', () => {
    const { doc, card } = installed();
    const markup = '<img src="x" onerror="window.hit = 1">';
    card.setSplashText({ ...RECORD, tagline: markup, beta: markup, version: markup, phases: [markup, markup, markup] });
    expect(doc.querySelector('#splash-card img')).toBeNull();
    expect(doc.getElementById('splash-tagline')?.textContent).toBe(markup);
    expect(doc.getElementById('splash-phase')?.textContent).toBe(markup);
  });

  it('hides the stamp without a beta text and falls back for missing or malformed fields', () => {
    const { doc, card } = installed();
    card.setSplashText(RECORD);
    card.setSplashText({ beta: null, phases: 'not a list', tagline: 42 });
    const stamp = doc.getElementById('splash-stamp') as HTMLElement;
    expect([stamp.textContent, stamp.hidden]).toEqual(['', true]);
    expect(doc.documentElement.lang).toBe('en');
    expect(doc.getElementById('splash-tagline')?.textContent).toBe('');
    expect(doc.getElementById('splash-version')?.textContent).toBe('');
    // With no phase texts known the status line keeps what it shows.
    expect(doc.getElementById('splash-phase')?.textContent).toBe(RECORD.phases[0]);
  });

  it.each([[null], [undefined], ['text'], [7]])('ignores a missing record (%s)', (value) => {
    const { doc, card } = installed();
    card.setSplashText(RECORD);
    card.setSplashText(value);
    expect(doc.getElementById('splash-tagline')?.textContent).toBe(RECORD.tagline);
    expect(doc.documentElement.lang).toBe('tr');
  });

  it('finishes once: full edge, fading class, and no progress afterwards', () => {
    const { doc, card } = installed();
    card.setSplashState(1, 55);
    card.finishSplash();
    expect(state(doc)).toEqual({ phase: '1', width: '100%', valueNow: '100' });
    expect(doc.getElementById('splash-card')?.classList.contains('is-finishing')).toBe(true);
    card.setSplashState(2, 90);
    card.finishSplash();
    expect(state(doc)).toEqual({ phase: '1', width: '100%', valueNow: '100' });
  });

  it('does nothing on a page without the card', () => {
    const doc = new DOMParser().parseFromString('<p>other</p>', 'text/html');
    const card = createSplashCard(doc);
    expect(() => {
      card.setSplashState(2, 90);
      card.setSplashText(RECORD);
      card.finishSplash();
    }).not.toThrow();
  });
});
