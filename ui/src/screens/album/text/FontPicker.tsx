// The font picker shared by the text toolbar, inspector and group controls: the carried
// families and the system's, grouped by kind with the recent ones first, searchable, each
// row set in its own font (a system font's preview face loads when its row comes into view).
import * as Popover from '@radix-ui/react-dropdown-menu';
import { useEffect, useMemo, useRef, useState } from 'react';
import type { FontInfo } from '../../../bridge';
import { getLanguage, languageTag, tkey, useT } from '../../../i18n';
import { cssFamily, fontDisplayName, loadFontLists, loadSystemFace, useFontLists } from '../../../components/text/fonts';

export const RECENT_FONTS_KEY = 'folioharbor:recent-fonts';
const GROUPS = ['recent', 'serif', 'sans', 'display', 'script', 'system'] as const;
const GROUP_KEYS: Record<(typeof GROUPS)[number], string> = {
  recent: tkey('text.fontPicker.group.recent'),
  serif: tkey('text.fontPicker.group.serif'),
  sans: tkey('text.fontPicker.group.sans'),
  display: tkey('text.fontPicker.group.display'),
  script: tkey('text.fontPicker.group.script'),
  system: tkey('text.fontPicker.group.system'),
};

export function readRecentFonts(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(RECENT_FONTS_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((x): x is string => typeof x === 'string').slice(0, 5) : [];
  } catch {
    return [];
  }
}

export function rememberRecentFont(id: string): string[] {
  const next = [id, ...readRecentFonts().filter((x) => x !== id)].slice(0, 5);
  try {
    localStorage.setItem(RECENT_FONTS_KEY, JSON.stringify(next));
  } catch {
    // A failed write is ignored.
  }
  return next;
}

/** The groups of the list: Recent first (only without a search), then each kind; empty groups left out. */
export function fontGroups(
  fonts: readonly FontInfo[],
  recent: readonly string[],
  query: string,
  locale = 'en',
): { group: (typeof GROUPS)[number]; fonts: FontInfo[] }[] {
  const q = query.trim().normalize('NFC').toLocaleLowerCase(locale);
  const matches = (f: FontInfo) => !q || `${f.displayName} ${f.family}`.normalize('NFC').toLocaleLowerCase(locale).includes(q);
  const shown = fonts.filter(matches);
  const out: { group: (typeof GROUPS)[number]; fonts: FontInfo[] }[] = [];
  if (!q) {
    const byId = new Map(fonts.map((f) => [f.id, f]));
    const list = recent.map((id) => byId.get(id)).filter((f): f is FontInfo => !!f);
    if (list.length) out.push({ group: 'recent', fonts: list });
  }
  for (const group of GROUPS.slice(1)) {
    const list = shown.filter((f) =>
      group === 'system' ? f.category === 'system' || f.id.startsWith('system:') : f.category === group && !f.id.startsWith('system:'),
    );
    if (list.length) out.push({ group, fonts: list });
  }
  return out;
}

function FontRow({ font, onPick }: { font: FontInfo; onPick: (id: string) => void }) {
  const t = useT();
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!font.id.startsWith('system:') || !row.current || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        void loadSystemFace(font.id, false, true).catch(() => undefined);
        observer.disconnect();
      }
    });
    observer.observe(row.current);
    return () => observer.disconnect();
  }, [font.id]);
  return (
    <Popover.Item className="font-picker__row" ref={row} onSelect={() => onPick(font.id)} data-font-id={font.id}>
      <span style={{ fontFamily: cssFamily(font.id) }}>{font.displayName}</span>
      {!font.cyrillic && (
        <span className="font-picker__tag" data-tip={t('text.fontPicker.noCyrillic')}>
          {t('text.fontPicker.latinOnly')}
        </span>
      )}
      {!font.fsTypeEmbeddingOk && (
        <span
          className="font-picker__warn"
          role="img"
          aria-label={t('text.fontPicker.noEmbedding')}
          data-tip={t('text.fontPicker.noEmbedding')}
        >
          ⚠
        </span>
      )}
    </Popover.Item>
  );
}

export function FontPicker({ value, onChange, testId }: { value: string | 'mixed'; onChange: (id: string) => void; testId?: string }) {
  const t = useT();
  const carried = useFontLists((s) => s.carried);
  const system = useFontLists((s) => s.system);
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState(false);
  useEffect(() => loadFontLists(), []);
  const fonts = useMemo(() => [...carried, ...system], [carried, system]);
  const groups = open ? fontGroups(fonts, readRecentFonts(), query, languageTag(getLanguage())) : [];
  const pick = (id: string) => {
    rememberRecentFont(id);
    onChange(id);
    setQuery('');
    setOpen(false);
  };
  return (
    <Popover.Root open={open} onOpenChange={setOpen} modal={false}>
      <Popover.Trigger className="font-picker__trigger" data-testid={testId} aria-label={t('text.fontPicker.label')}>
        {value === 'mixed' ? '—' : <span style={{ fontFamily: cssFamily(value) }}>{fontDisplayName(value)}</span>}
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          className="font-picker"
          align="start"
          sideOffset={4}
          onWheel={(e) => e.stopPropagation()}
          data-testid="font-picker"
        >
          <input
            className="font-picker__search"
            autoFocus
            value={query}
            placeholder={t('text.fontPicker.search')}
            aria-label={t('text.fontPicker.search')}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => e.stopPropagation()}
          />
          <div className="font-picker__list">
            {groups.length === 0 && <p className="font-picker__empty">{t('text.fontPicker.empty')}</p>}
            {groups.map((g) => (
              <Popover.Group key={g.group}>
                <Popover.Label className="font-picker__group">{t(GROUP_KEYS[g.group])}</Popover.Label>
                {g.fonts.map((f) => (
                  <FontRow key={`${g.group}:${f.id}`} font={f} onPick={pick} />
                ))}
              </Popover.Group>
            ))}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
