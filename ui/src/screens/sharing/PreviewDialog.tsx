// What would be sent: the first frames and actions of the newest shoot's first part, the raw
// text exactly as it would leave the machine, and what is never sent.
import { useEffect, useState } from 'react';
import { invoke, isInShell, type T1Preview } from '../../bridge';
import { useT } from '../../i18n';
import { DialogFrame } from '../../components/dialogs';
import { useSharingStore } from '../../state/sharing/sharingStore';
import { Button } from '../../components/actions/Button';

const NEVER = ['photos', 'faces', 'names', 'placeTime', 'camera', 'you', 'system', 'clients'] as const;
const FALLBACK: T1Preview = { json: null, parts: 0, profile: 'lean' };

type Row = Record<string, unknown>;

function cell(value: unknown): string {
  if (value === null || value === undefined || value === '') return '—';
  return String(value);
}

function markText(mark: unknown): string {
  if (!mark || typeof mark !== 'object') return '—';
  const m = mark as Row;
  const parts = [m.level ? String(m.level) : null, typeof m.rating === 'number' && m.rating > 0 ? `${m.rating}★` : null].filter(Boolean);
  return parts.length ? parts.join(' ') : '—';
}

function parsePart(text: string): { frames: Row[]; events: Row[] } {
  try {
    const part = JSON.parse(text) as Row;
    return {
      frames: Array.isArray(part.frames) ? (part.frames as Row[]) : [],
      events: Array.isArray(part.events) ? (part.events as Row[]) : [],
    };
  } catch {
    return { frames: [], events: [] };
  }
}

export function PreviewDialog() {
  const open = useSharingStore((s) => s.previewOpen);
  // Mounted afresh at each opening: the previous answer and the raw view are gone.
  return open ? <PreviewPanel /> : null;
}

function PreviewPanel() {
  const t = useT();
  const [answer, setAnswer] = useState<T1Preview | null>(null);
  const [raw, setRaw] = useState(false);
  useEffect(() => {
    let live = true;
    // An answer that comes after the dialog was closed is dropped.
    const take = (value: T1Preview) => {
      if (live) setAnswer(value);
    };
    const asked = isInShell() ? invoke('t1_preview') : Promise.resolve(FALLBACK);
    void asked.then(take, () => take(FALLBACK));
    return () => {
      live = false;
    };
  }, []);
  const close = () => useSharingStore.getState().setPreviewOpen(false);
  const part = answer?.json ? parsePart(answer.json) : null;
  return (
    <DialogFrame
      open
      onClose={close}
      kind="panel"
      size="lg"
      title={t('t1.preview.title')}
      testId="t1-preview"
      closeTestId="t1-preview-x"
      footer={
        <Button data-testid="t1-preview-close" onClick={close}>
          {t('t1.preview.close')}
        </Button>
      }
    >
      {answer && !answer.json && <p data-testid="t1-preview-none">{t('t1.preview.none')}</p>}
      {answer?.json && part && (
        <>
          <p>{t('t1.preview.intro')}</p>
          {answer.parts > 1 && <p data-testid="t1-preview-parts">{t('t1.preview.parts', { n: answer.parts })}</p>}
          <h4>{t('t1.preview.frames')}</h4>
          <table className="sharing-table" data-testid="t1-preview-frames">
            <thead>
              <tr>
                {['id', 'time', 'engine', 'mark', 'faces', 'sharpness', 'brightness'].map((c) => (
                  <th key={c}>{t(`t1.preview.col.${c}`)}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {part.frames.slice(0, 3).map((f, i) => (
                <tr key={i}>
                  <td>{cell(f.id)}</td>
                  <td>{cell(f.t)}</td>
                  <td>{cell(f.engine && typeof f.engine === 'object' ? (f.engine as Row).level : null)}</td>
                  <td>{markText(f.mark)}</td>
                  <td>{Array.isArray(f.faces) ? f.faces.length : '—'}</td>
                  <td>{cell(f.sharpestTile)}</td>
                  <td>{cell(f.lumaMean)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <h4>{t('t1.preview.events')}</h4>
          <table className="sharing-table" data-testid="t1-preview-events">
            <thead>
              <tr>
                {['action', 'value', 'time', 'frame', 'view'].map((c) => (
                  <th key={c}>{t(`t1.preview.col.${c}`)}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {part.events.slice(0, 10).map((e, i) => (
                <tr key={i}>
                  <td>{cell(e.a)}</td>
                  <td>{cell(e.v)}</td>
                  <td>{cell(e.t)}</td>
                  <td>{cell(e.f)}</td>
                  <td>{cell(e.view)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <Button look="link" data-testid="t1-preview-raw-toggle" onClick={() => setRaw(!raw)}>
            {t(raw ? 't1.preview.hideRaw' : 't1.preview.raw')}
          </Button>
          {raw && (
            <pre className="sharing-raw" data-testid="t1-preview-raw">
              {answer.json}
            </pre>
          )}
        </>
      )}
      <h4>{t('t1.preview.neverTitle')}</h4>
      <ul data-testid="t1-preview-never">
        {NEVER.map((k) => (
          <li key={k}>{t(`t1.preview.never.${k}`)}</li>
        ))}
      </ul>
      <p className="sharing-footer">{t('t1.preview.footer')}</p>
    </DialogFrame>
  );
}
