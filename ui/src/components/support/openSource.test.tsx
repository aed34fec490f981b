import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import pkg from '../../../package.json';
import { t } from '../../i18n';
import { OpenSourceRow } from './OpenSourceRow';
import { interfaceComponents, nativeComponents } from './licenses.generated';

const entries = (testId: string) =>
  within(screen.getByTestId(testId))
    .getAllByRole('listitem')
    .map((li) => [...li.children].map((c) => c.textContent));

const inOrder = (names: string[]) => names.every((n, i) => i === 0 || names[i - 1].toLowerCase() <= n.toLowerCase());

describe('the open-source licences row', () => {
  it('opens the dialog with both lists sorted by name, each entry with version and licence, and closes it', () => {
    render(<OpenSourceRow />);
    expect(screen.queryByTestId('open-source-licenses')).toBeNull();
    fireEvent.click(
      within(screen.getByTestId('preferences-open-source')).getByRole('button', { name: t('settings.about.openSourceOpen') }),
    );

    const dialog = screen.getByTestId('open-source-licenses');
    expect(within(dialog).getByRole('heading', { name: t('settings.about.openSource') })).toBeTruthy();
    expect(dialog.textContent).toContain(t('settings.about.openSourceIntro'));
    expect(dialog.textContent).toContain(`${t('preferences.about.fontLicenses')} ${t('preferences.about.samplePhotos')}`);

    for (const [testId, heading, list] of [
      ['open-source-licenses-app', 'settings.about.openSourceApp', interfaceComponents],
      ['open-source-licenses-engine', 'settings.about.openSourceEngine', nativeComponents],
    ] as const) {
      expect(screen.getByRole('list', { name: t(heading) }).getAttribute('data-testid')).toBe(testId);
      const shown = entries(testId);
      expect(shown).toEqual(list.map((c) => [c.name, c.version, c.license]));
      expect(inOrder(shown.map((e) => e[0]!))).toBe(true);
    }

    fireEvent.click(screen.getByTestId('open-source-licenses-done'));
    expect(screen.queryByTestId('open-source-licenses')).toBeNull();
  });

  it('lists every runtime dependency of the interface at its installed version, and no development tool', () => {
    const byName = new Map(interfaceComponents.map((c) => [c.name, c]));
    for (const name of Object.keys(pkg.dependencies)) expect(byName.has(name), name).toBe(true);
    for (const name of Object.keys(pkg.devDependencies)) expect(byName.has(name), name).toBe(false);
    expect(byName.get('react')?.version).toBe(pkg.dependencies.react.replace(/^\^/, ''));
    for (const c of [...interfaceComponents, ...nativeComponents]) expect(c.license, c.name).toMatch(/\S/);
  });
});
