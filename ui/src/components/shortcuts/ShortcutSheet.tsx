import { Fragment, useMemo, useRef } from 'react';
import { getLanguage, languageTag, useT } from '../../i18n';
import { DialogFrame } from '../dialogs/DialogFrame';
import { displayChord } from '../../commands/keys';
import { CATEGORY_ORDER, LINUX_CHORD_CHANGES, findShortcut, searchShortcuts } from '../../commands/shortcuts';
import { useShortcutSheet } from '../../commands/shortcutSheetStore';
import { Button } from '../actions/Button';

export function KeyCaps({ chord, spaceLabel }: { chord: string; spaceLabel: string }) {
  const parts = displayChord(chord, undefined, spaceLabel).split(' · ');
  return (
    <span className="key-caps">
      {parts.map((part, i) => (
        <Fragment key={i}>
          {i > 0 && (
            <span className="key-caps__sep" aria-hidden="true">
              ·
            </span>
          )}
          <kbd className="key-cap">{part}</kbd>
        </Fragment>
      ))}
    </span>
  );
}

const CHANGED_IDS = new Set(LINUX_CHORD_CHANGES.map((c) => c.id));

export function ShortcutSheet() {
  const t = useT();
  const open = useShortcutSheet((s) => s.open);
  const setOpen = useShortcutSheet((s) => s.setOpen);
  const query = useShortcutSheet((s) => s.query);
  const setQuery = useShortcutSheet((s) => s.setQuery);
  const searchRef = useRef<HTMLInputElement>(null);
  const rows = useMemo(() => searchShortcuts(query, (key) => t(key), languageTag(getLanguage())), [query, t]);
  const spaceLabel = t('keys.space');

  return (
    <DialogFrame
      open={open}
      onClose={() => setOpen(false)}
      kind="panel"
      size="lg"
      title={t('shortcuts.title')}
      testId="shortcuts-dialog"
      closeTestId="shortcuts-close"
      initialFocusRef={searchRef}
      className="shortcut-sheet"
      contentProps={{ style: { height: 'min(660px, calc(100vh - 80px))' } }}
      footer={
        <>
          <span className="dialog-note">{t('shortcuts.customizeNote')}</span>
          <Button data-testid="shortcuts-done" onClick={() => setOpen(false)}>
            {t('common.close')}
          </Button>
        </>
      }
    >
      <input
        ref={searchRef}
        className="text-field shortcut-sheet__search"
        data-testid="shortcuts-search"
        type="search"
        placeholder={t('shortcuts.search')}
        aria-label={t('shortcuts.search')}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <div className="shortcut-sheet__body">
        {rows.length === 0 && (
          <p className="empty-note" data-testid="shortcuts-empty">
            {t('shortcuts.empty')}
          </p>
        )}
        {CATEGORY_ORDER.map((category) => {
          const inCategory = rows.filter((r) => r.category === category);
          if (inCategory.length === 0) return null;
          return (
            <section key={category} className="shortcut-group" data-testid={`shortcut-category-${category}`}>
              <h3 className="shortcut-group__title">{t(`shortcuts.category.${category}`)}</h3>
              <ul className="shortcut-group__rows">
                {inCategory.map((entry) => (
                  <li
                    key={entry.id}
                    className="shortcut-row"
                    data-testid={`shortcut-row-${entry.id}`}
                    data-keys={entry.keys}
                    {...(CHANGED_IDS.has(entry.id) ? { 'data-changed': '' } : {})}
                  >
                    <span className="shortcut-row__label">{t(entry.descriptionKey)}</span>
                    <KeyCaps chord={entry.keys} spaceLabel={spaceLabel} />
                  </li>
                ))}
              </ul>
            </section>
          );
        })}
        {query.trim() === '' && (
          <section className="shortcut-group shortcut-group--note" data-testid="shortcuts-linux-changes">
            <h3 className="shortcut-group__title">{t('shortcuts.linux.title')}</h3>
            <ul className="shortcut-group__rows">
              {LINUX_CHORD_CHANGES.map((change) => {
                const entry = findShortcut(change.id);
                return (
                  <li key={change.id} className="shortcut-row" data-testid={`shortcuts-linux-${change.id}`}>
                    <span className="shortcut-row__label">
                      {entry ? t(entry.descriptionKey) : change.id} — {t(change.reasonKey)}
                    </span>
                    {entry && <KeyCaps chord={entry.keys} spaceLabel={spaceLabel} />}
                  </li>
                );
              })}
            </ul>
          </section>
        )}
      </div>
    </DialogFrame>
  );
}
