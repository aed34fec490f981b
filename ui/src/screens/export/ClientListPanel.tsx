// The client list: names a client sent (typed, pasted, read from a file or a selection reply)
// matched to the shoot's frames, whose RAWs are copied to the edit folder with the client keyword.
import { useEffect, useState } from 'react';
import { CorvaneReply } from '@corvane/reply-message';
import { invoke } from '../../bridge';
import { useT } from '../../i18n';
import { useCullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { cullOutputStore, useCullOutputStore } from '../../state/culling/cullOutputStore';
import { clientRequest, matchClientNames, reportLines, splitNames } from '../../engine/culling/cullOutput';
import { needsEdit } from '../../engine/culling/frameModel';
import { looksLikeReply } from '../../engine/replies/recognize';
import { resolveSelection } from '../../engine/replies/selectionResolve';
import { chooseFolder, FailureView, ReportView, RunningView } from './cullOutputParts';
import { RawFolderControl } from './RawFolderControl';
import { Button } from '../../components/actions/Button';

interface FromReply {
  names: string[];
  labels: string[];
  problems: string[];
}

export function ClientListPanel() {
  const t = useT();
  const session = useCullStudioStore((s) => s.session)!;
  const { items } = useCullModel();
  const store = useCullOutputStore();
  const [text, setText] = useState('');
  const [found, setFound] = useState<{ text: string; reply: FromReply } | null>(null);
  const reply = found?.text === text ? found.reply : null;
  const folder = store.folders.key === session.key ? store.folders.edit : null;

  useEffect(() => {
    let live = true;
    if (!looksLikeReply(text)) return;
    const parsed = CorvaneReply.parseMany(text);
    if (!parsed.ok) return;
    const messages = parsed.messages.filter((m) => m.ok && m.kind === 'selection');
    if (messages.length === 0) return;
    void (async () => {
      const names = new Set<string>();
      const labels: string[] = [];
      const problems: string[] = [];
      for (const m of messages) {
        try {
          const info = await invoke('cull_selection_package', { code: m.code });
          if (!info) problems.push(t('selection.import.unknownCode', { label: m.label }));
          else if (!info.sameShoot) problems.push(t('selection.import.otherShoot', { label: m.label, folder: info.folderName ?? '—' }));
          else {
            const resolved = resolveSelection(info.package.items, m.byPart);
            resolved.chosen.forEach((n) => names.add(n));
            labels.push(m.label);
            if (resolved.notFound.length > 0)
              problems.push(t('selection.notice.notFound', { count: resolved.notFound.length, names: resolved.notFound.join(', ') }));
            if (resolved.outside.length > 0) problems.push(t('selection.notice.outside', { numbers: resolved.outside.join(', ') }));
          }
        } catch {
          problems.push(t('selection.import.failed'));
        }
      }
      if (live) setFound({ text, reply: { names: [...names], labels, problems } });
    })();
    return () => {
      live = false;
    };
  }, [text, t]);

  const names = reply ? reply.names : splitNames(text);
  const { matched, notFound } = matchClientNames(names, items);
  const needEdit = matched.filter(needsEdit);
  const canCopy = !!folder && matched.length > 0 && !store.running;

  const readFile = async (file: File | undefined) => {
    if (file) setText(await file.text());
  };
  const copy = () => {
    if (!canCopy || !folder) return;
    void cullOutputStore().start('client', session.key, clientRequest(matched, folder, t('cullOutput.client.keyword')));
  };

  if (store.running && store.source === 'client') return <RunningView t={t} />;
  return (
    <div className="cull-output" data-testid="cull-client-panel">
      {store.report && store.source === 'client' && reportLines(store.report) && <ReportView report={store.report} t={t} />}
      {store.error && store.source === 'client' && <FailureView error={store.error} t={t} />}
      <p className="export-window__note">{t('exportWindow.clientList.intro')}</p>
      <label>
        {t('cullOutput.client.names')}
        <textarea
          value={text}
          rows={6}
          placeholder={t('cullOutput.client.placeholder')}
          data-testid="cull-client-names"
          onChange={(e) => setText(e.target.value)}
        />
      </label>
      <label className="button">
        {t('cullOutput.client.fromFile')}
        <input
          type="file"
          hidden
          accept=".txt,.csv,text/plain,text/csv"
          data-testid="cull-client-file"
          onChange={(e) => void readFile(e.target.files?.[0])}
        />
      </label>
      {reply && (
        <div data-testid="cull-client-reply">
          <p>{t('selection.rawFind.message', { labels: reply.labels.join(', '), count: reply.names.length })}</p>
          {reply.problems.map((p) => (
            <p key={p} className="export-window__warning">
              {p}
            </p>
          ))}
        </div>
      )}
      <p data-testid="cull-client-matched">{t('cullOutput.client.matched', { count: matched.length })}</p>
      {notFound.length > 0 && (
        <p className="export-window__warning" data-testid="cull-client-notfound">
          {t('exportWindow.clientList.notFound', { count: notFound.length })} <span>{t('exportWindow.clientList.missingLabel')}</span>{' '}
          {notFound.join(', ')}
        </p>
      )}
      {needEdit.length > 0 && (
        <ul className="export-window__note">
          {needEdit.map((i) => (
            <li key={i.id}>
              {i.entry.name}
              {i.result?.reasons && i.result.reasons.length > 0 ? ` · ${i.result.reasons.join(', ')}` : ''}
            </li>
          ))}
        </ul>
      )}
      <div className="cull-output__folder">
        {t('cullOutput.client.folder')}{' '}
        <Button
          data-testid="cull-client-choose"
          onClick={() => void chooseFolder(t).then((p) => p && cullOutputStore().setFolder(session.key, 'edit', p))}
        >
          {t('cullOutput.chooseFolder')}
        </Button>{' '}
        <span className="export-window__hint">{folder ?? t('cullOutput.needFolder')}</span>
      </div>
      {items.some((i) => !i.entry.hasRaw) && <RawFolderControl />}
      <Button look="primary" disabled={!canCopy} data-testid="cull-client-copy" onClick={copy}>
        {t('cullOutput.client.copy', { count: matched.length })}
      </Button>
    </div>
  );
}
