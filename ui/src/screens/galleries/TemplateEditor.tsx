// The editor of the photographer's own client message and subject for one language.
import { useRef, useState } from 'react';
import { languageName, useT } from '../../i18n';
import {
  PLACEHOLDERS,
  cleanMessage,
  cleanSubject,
  defaultMessage,
  defaultSubject,
  isDefaultText,
  placeholderName,
} from '../../engine/galleries/messages';
import { preferencesStore, usePreferences } from '../../state/settings/preferencesStore';
import { Button } from '../../components/actions/Button';

type TextMap = Record<string, string>;

const mapOf = (value: unknown): TextMap =>
  value !== null && typeof value === 'object' && !Array.isArray(value)
    ? Object.fromEntries(Object.entries(value as Record<string, unknown>).filter((e): e is [string, string] => typeof e[1] === 'string'))
    : {};

/** The saved message and subject of a language (empty when none). */
export function useSavedTemplates(language: string): { message: string; subject: string } {
  const studio = usePreferences((s) => s.preferences.studio);
  return { message: mapOf(studio.galleryMessages)[language] ?? '', subject: mapOf(studio.gallerySubjects)[language] ?? '' };
}

async function store(language: string, message: string, subject: string): Promise<boolean> {
  const studio = usePreferences.getState().preferences.studio;
  return preferencesStore.setNow('studio', {
    galleryMessages: { ...mapOf(studio.galleryMessages), [language]: message },
    gallerySubjects: { ...mapOf(studio.gallerySubjects), [language]: subject },
  });
}

export function TemplateEditor({ language, onClose }: { language: string; onClose(): void }) {
  const t = useT();
  const saved = useSavedTemplates(language);
  const [message, setMessage] = useState(() => (isDefaultText(language, saved.message) ? defaultMessage(language) : saved.message));
  const [subject, setSubject] = useState(() => (isDefaultText(language, saved.subject) ? defaultSubject(language) : saved.subject));
  const [failed, setFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const insert = (text: string) => {
    const el = area.current;
    const start = el?.selectionStart ?? message.length;
    const end = el?.selectionEnd ?? message.length;
    const next = (message.slice(0, start) + text + message.slice(end)).slice(0, 1000);
    setMessage(next);
    requestAnimationFrame(() => {
      el?.focus();
      el?.setSelectionRange(start + text.length, start + text.length);
    });
  };
  const save = async (m: string, s: string) => {
    setBusy(true);
    setFailed(false);
    const ok = await store(
      language,
      isDefaultText(language, m) ? '' : cleanMessage(m),
      isDefaultText(language, s) ? '' : cleanSubject(s),
    ).catch(() => false);
    setBusy(false);
    if (ok) onClose();
    else setFailed(true);
  };
  return (
    <div className="gallery-template" data-testid="gallery-template-editor">
      <label className="gallery-field">
        <span>{t('gallery.template.subjectLabel', { language: languageName(language) })}</span>
        <input value={subject} maxLength={200} data-testid="gallery-template-subject" onChange={(e) => setSubject(e.target.value)} />
      </label>
      <label className="gallery-field">
        <span>{t('gallery.template.messageLabel', { language: languageName(language) })}</span>
        <textarea
          ref={area}
          value={message}
          maxLength={1000}
          rows={7}
          data-testid="gallery-template-message"
          onChange={(e) => setMessage(e.target.value)}
        />
      </label>
      <div className="gallery-actions">
        <span className="gallery-hint">{t('gallery.template.filledIn')}</span>
        {PLACEHOLDERS.map((key) => (
          <Button key={key} look="quiet" onClick={() => insert(`{${placeholderName(language, key)}}`)}>
            {`{${placeholderName(language, key)}}`}
          </Button>
        ))}
      </div>
      <div className="gallery-actions">
        <Button look="primary" data-testid="gallery-template-save" disabled={busy} onClick={() => void save(message, subject)}>
          {t('gallery.template.save')}
        </Button>
        <Button data-testid="gallery-template-restore" disabled={busy} onClick={() => void save('', '')}>
          {t('gallery.template.restore')}
        </Button>
        <Button onClick={onClose}>{t('common.cancel')}</Button>
      </div>
      {failed && <p className="gallery-error">{t('gallery.template.saveFailed')}</p>}
    </div>
  );
}
