import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import { resetAppWorld } from '../../state/world/appWorld';
import { setLanguage } from '../../i18n';
import { resetLayoutStores } from '../../state/studio/studioStore';
import { resetWelcome } from '../../state/welcome/welcomeStore';
import { WelcomeHub } from './WelcomeHub';

const ROOT = join(__dirname, '..', '..', '..', '..');
const catalog = (code: string) =>
  JSON.parse(readFileSync(join(ROOT, 'resources', 'i18n', `${code}.json`), 'utf8')) as Record<string, string>;

/** The image sources the pages may load: the img-src list of the policy the shell serves them with. */
function allowedImageSources(): string[] {
  const header = readFileSync(join(ROOT, 'src', 'app_config', 'content_security_policy.hpp'), 'utf8');
  const policy = [...header.matchAll(/"([^"]*)"/g)].map((m) => m[1]).join('');
  const directive = policy
    .split(';')
    .map((d) => d.trim())
    .find((d) => d.startsWith('img-src '));
  return directive ? directive.split(/\s+/).slice(1) : [];
}

/** The drawing an image source stands for: a data address decoded, or the bundled file it names. */
function drawingBehind(src: string): string {
  const data = /^data:image\/svg\+xml(;base64)?,(.*)$/s.exec(src);
  if (data) return data[1] ? atob(data[2] as string) : decodeURIComponent(data[2] as string);
  const path = src.replace(/^\/@fs/, '').split('?')[0] as string;
  return readFileSync(path.startsWith(ROOT) ? path : join(ROOT, 'ui', path), 'utf8');
}

let fake: FakeBridge;

beforeEach(() => {
  resetAppWorld();
  resetLayoutStores();
  resetWelcome();
  fake = installFakeBridge();
  fake.handle('take_opened_paths', []);
  fake.handle('has_pending_opened_project', false);
});
afterEach(() => {
  fake.uninstall();
  setLanguage('en');
  document.body.innerHTML = '';
});

describe("the home page's lockup", () => {
  it.each(['en', 'de', 'ru'])('in %s shows the mark, named from the catalog, beside the wordmark', (code) => {
    setLanguage(code);
    render(<WelcomeHub />);
    const lockup = screen.getByTestId('product-lockup');
    const mark = lockup.querySelector('img');
    expect(mark).not.toBeNull();
    const name = catalog(code)['app.productName'] ?? catalog('en')['app.productName'];
    expect(mark?.getAttribute('alt')).toBe(name);
    expect(lockup.textContent).toBe(name);
    // The wordmark repeats the mark's name, so assistive technology hears it once.
    expect(lockup.querySelector('[aria-hidden="true"]')?.textContent).toBe(name);
  });

  it('loads the icon drawing itself from an image source the page policy admits, never the network', () => {
    render(<WelcomeHub />);
    const src = screen.getByTestId('product-lockup').querySelector('img')?.getAttribute('src') ?? '';
    expect(src).not.toMatch(/^https?:/);
    const allowed = allowedImageSources();
    const scheme = src.startsWith('data:') ? 'data:' : src.startsWith('blob:') ? 'blob:' : "'self'";
    expect(allowed).toContain(scheme);

    const drawing = new DOMParser().parseFromString(drawingBehind(src), 'image/svg+xml');
    const icon = new DOMParser().parseFromString(readFileSync(join(ROOT, 'resources', 'icons', 'corvane.svg'), 'utf8'), 'image/svg+xml');
    const shapes = (doc: Document) => [...doc.querySelectorAll('path')].map((p) => [p.getAttribute('d'), p.getAttribute('fill')]);
    expect(drawing.documentElement.getAttribute('viewBox')).toBe('0 0 64 64');
    expect(shapes(drawing)).toHaveLength(2);
    expect(shapes(drawing)).toEqual(shapes(icon));
  });

  it('greets in German with the German catalog', () => {
    setLanguage('de');
    render(<WelcomeHub />);
    expect(screen.getByTestId('welcome-greeting').textContent).toBe(catalog('de')['home.headingFirst']);
    expect(screen.getByText(catalog('de')['home.question'] as string)).toBeTruthy();
  });
});
