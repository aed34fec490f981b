// "Copy to Edit Folder": the take-in of a selection. The client's photos are matched to the
// open shoot's frames, their RAWs looked for, and copied by the cull output to the edit folder.
import { useEffect, useState } from 'react';
import { invoke, isInShell, openOneDialog, type CullEditCheck, type GalleryRecord } from '../../bridge';
import { getLanguage, useT } from '../../i18n';
import { lastAnswer, shootKeyOf } from '../../engine/galleries/derive';
import { DialogFrame, askConfirm } from '../../components/dialogs';
import { useCullStudioStore } from '../../state/culling/cullStudioStore';
import { useCullOutputStore } from '../../state/culling/cullOutputStore';
import { matchSelection, takeSelectionIn, type EditCopyProblem } from '../../state/galleries/editCopy';
import { openGalleryShoot } from '../../state/galleries/showInCulling';
import { galleryErrorText } from '../../state/galleries/galleryCalls';
import { shortDateTime } from './texts';
import { Button } from '../../components/actions/Button';

const PROBLEM_KEYS: Record<EditCopyProblem, string> = {
  shootNotOpen: 'gallery.edit.problem.shootNotOpen',
  outputBusy: 'gallery.edit.problem.outputBusy',
  noneFound: 'gallery.edit.problem.noneFound',
};

async function pickFolder(title: string): Promise<string | null> {
  try {
    return await openOneDialog({ directory: true, title });
  } catch {
    return null;
  }
}

function OpenShootButton({ record, onProblem }: { record: GalleryRecord; onProblem(text: string | null): void }) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  return (
    <Button
      data-testid="gallery-edit-open-shoot"
      disabled={busy}
      onClick={() => {
        setBusy(true);
        onProblem(null);
        void openGalleryShoot(record)
          .then((ok) => onProblem(ok ? null : t('gallery.culling.openFailed')))
          .finally(() => setBusy(false));
      }}
    >
      {t('gallery.culling.openShoot')}
    </Button>
  );
}

interface NoRawChoice {
  check: CullEditCheck;
  total: number;
}

export function EditFolderCard({ record }: { record: GalleryRecord }) {
  const t = useT();
  const session = useCullStudioStore((s) => s.session);
  useCullStudioStore((s) => s.marks);
  const folders = useCullOutputStore((s) => s.folders);
  const running = useCullOutputStore((s) => s.running);
  const [problem, setProblem] = useState<string | null>(null);
  const [copying, setCopying] = useState(false);
  const [check, setCheck] = useState<{ key: string; result: CullEditCheck | null } | null>(null);
  const [choice, setChoice] = useState<NoRawChoice | null>(null);
  const [skip, setSkip] = useState(false);
  const [otherShot, setOtherShot] = useState(false);
  const [notFound, setNotFound] = useState<string[]>([]);
  const shootKey = shootKeyOf(record);
  const open = shootKey !== null && session?.key === shootKey;
  const { matched } = open ? matchSelection(record) : { matched: [] };
  const indices = matched.map((m) => m.entry.index);
  const editFolder = open && folders.key === shootKey ? folders.edit : null;
  const checkKey = `${indices.join(',')}\n${editFolder ?? ''}\n${session?.rawFolder?.name ?? ''}`;

  useEffect(() => {
    if (!open || running || indices.length === 0 || !isInShell()) return;
    let live = true;
    invoke('cull_check_edit_copy', { indices, editFolder })
      .then((result) => live && setCheck({ key: checkKey, result }))
      .catch(() => live && setCheck({ key: checkKey, result: null }));
    return () => {
      live = false;
    };
    // The check follows the matched frames, the edit folder and the folder of RAW files.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, running, checkKey]);

  if (shootKey === null)
    return (
      <section className="gallery-section" data-testid="gallery-edit-card">
        <h3>{t('gallery.edit.title')}</h3>
        <p>{t('gallery.edit.noShoot')}</p>
      </section>
    );
  if (!open)
    return (
      <section className="gallery-section" data-testid="gallery-edit-card">
        <h3>{t('gallery.edit.title')}</h3>
        <p>{t('gallery.edit.openShoot')}</p>
        <OpenShootButton record={record} onProblem={setProblem} />
        {problem && <p className="gallery-error">{problem}</p>}
      </section>
    );

  const answer = lastAnswer(record);
  const applied = (record.applied as { selection?: { hash?: string; at?: number } } | undefined)?.selection;
  const takenIn = applied?.hash !== undefined && applied.hash === answer?.hash;
  const result = check?.key === checkKey ? check.result : null;
  const allRaw = matched.length > 0 && matched.every((m) => m.entry.hasRaw);
  const again = takenIn || (result?.existing ?? 0) > 0;
  // The question about frames without a RAW needs the check's answer first.
  const checked = !isInShell() || check?.key === checkKey;
  const canCopy = editFolder !== null && !running && !copying && matched.length > 0 && checked;

  const run = async (rawOnly: boolean, other: boolean) => {
    if (!editFolder) return;
    setCopying(true);
    setProblem(null);
    try {
      const outcome = await takeSelectionIn(
        record,
        { editFolder, rawOnly, otherShot: other, language: getLanguage(), keyword: t('gallery.edit.keyword') },
        {
          confirmNotFound: (names) =>
            askConfirm({
              title: t('gallery.edit.notFoundTitle'),
              message: t('gallery.edit.notFoundMessage', { names: names.join(', ') }),
              confirmLabel: t('gallery.edit.notFoundConfirm'),
              destructive: false,
            }),
          confirmFailed: (names) =>
            askConfirm({
              title: t('gallery.edit.failedTitle'),
              message: t('gallery.edit.failedMessage', { names: names.join(', ') }),
              confirmLabel: t('gallery.edit.failedConfirm'),
              destructive: false,
            }),
        },
      );
      setNotFound(outcome.notFound);
      if (!outcome.done && outcome.problem) setProblem(t(PROBLEM_KEYS[outcome.problem]));
      const error = useCullOutputStore.getState().error;
      if (!outcome.done && !outcome.problem && error && useCullOutputStore.getState().source === 'gallery') setProblem(error);
    } catch (failure) {
      setProblem(galleryErrorText(failure));
    } finally {
      setCopying(false);
    }
  };

  const start = () => {
    if (!canCopy) return;
    if (result && result.noRaw.length > 0) {
      setSkip(false);
      setOtherShot(false);
      setChoice({ check: result, total: matched.length });
      return;
    }
    void run(false, false);
  };

  const chooseRawFolder = async () => {
    const folder = await pickFolder(t('gallery.edit.rawFolder'));
    if (folder)
      await useCullStudioStore
        .getState()
        .setRawFolder(folder)
        .catch(() => undefined);
  };
  const chooseEditFolder = async () => {
    const folder = await pickFolder(t('gallery.edit.folder'));
    if (folder) useCullOutputStore.getState().setFolder(shootKey, 'edit', folder);
  };

  const found = choice ? choice.check.raw : 0;
  return (
    <section className="gallery-section" data-testid="gallery-edit-card">
      <h3>{t('gallery.edit.title')}</h3>
      <dl className="gallery-status">
        <dt>{t('gallery.tab.select')}</dt>
        <dd>{t('gallery.edit.frames', { count: matched.length })}</dd>
        <dt>{t('gallery.edit.rawFolder')}</dt>
        <dd>
          {session?.rawFolder ? session.rawFolder.name : allRaw ? t('gallery.edit.ownFolder') : t('gallery.edit.noRawFolder')}{' '}
          <Button look="link" data-testid="gallery-edit-raw-folder" onClick={() => void chooseRawFolder()}>
            {t('gallery.edit.choose')}
          </Button>
          {session?.rawFolder && (
            <button
              type="button"
              className="icon-button"
              aria-label={t('gallery.edit.clearRawFolder')}
              onClick={() =>
                void useCullStudioStore
                  .getState()
                  .setRawFolder(null)
                  .catch(() => undefined)
              }
            >
              ×
            </button>
          )}
          <span className="gallery-hint" data-testid="gallery-edit-raw-check">
            {' '}
            {result
              ? t('gallery.edit.rawsFound', { found: result.raw, total: matched.length })
              : matched.length > 0
                ? t('gallery.edit.lookingForRaws')
                : ''}
          </span>
        </dd>
        <dt>{t('gallery.edit.folder')}</dt>
        <dd>
          <span data-testid="gallery-edit-folder">{editFolder ?? t('gallery.edit.noFolder')}</span>{' '}
          <span className="gallery-hint">{t('gallery.edit.copiesGoHere')}</span>{' '}
          <Button look="link" data-testid="gallery-edit-choose" onClick={() => void chooseEditFolder()}>
            {t('gallery.edit.choose')}
          </Button>
        </dd>
      </dl>
      <div className="gallery-actions">
        <Button look="primary" data-testid="gallery-edit-copy" disabled={!canCopy} onClick={start}>
          {again ? t('gallery.edit.copyAgain') : t('gallery.edit.copy', { count: matched.length })}
        </Button>
        <span className="gallery-hint">{editFolder ? t('gallery.edit.untouched') : t('gallery.edit.chooseFirst')}</span>
      </div>
      {takenIn && applied?.at !== undefined && (
        <p data-testid="gallery-edit-done">{t('gallery.edit.done', { date: shortDateTime(applied.at) })}</p>
      )}
      {notFound.length > 0 && (
        <p className="gallery-hint" data-testid="gallery-edit-not-found">
          {t('gallery.edit.notFoundList', { count: notFound.length })} {notFound.join(', ')}
        </p>
      )}
      {problem && <p className="gallery-error">{problem}</p>}
      <DialogFrame
        open={choice !== null}
        onClose={() => setChoice(null)}
        kind="form"
        title={t('gallery.edit.noRawTitle', { count: choice?.check.noRaw.length ?? 0 })}
        testId="gallery-edit-noraw"
        footer={
          <>
            <Button onClick={() => setChoice(null)}>{t('common.cancel')}</Button>
            <Button
              look="primary"
              data-testid="gallery-edit-noraw-copy"
              disabled={skip && found === 0 && !otherShot}
              onClick={() => {
                setChoice(null);
                void run(skip, otherShot);
              }}
            >
              {t('gallery.edit.copyButton')}
            </Button>
          </>
        }
      >
        {choice && (
          <>
            <p>
              {found > 0
                ? t('gallery.edit.check.found', { count: found })
                : session?.rawFolder
                  ? t('gallery.edit.check.none', { folder: session.rawFolder.name })
                  : t('gallery.edit.check.noFolder')}
            </p>
            <p className="gallery-hint">{choice.check.noRaw.join(', ')}</p>
            {choice.check.otherShot.length > 0 && (
              <label>
                <input type="checkbox" checked={otherShot} onChange={(e) => setOtherShot(e.target.checked)} />
                {t('gallery.edit.otherShot', { names: choice.check.otherShot.join(', ') })}
              </label>
            )}
            <fieldset className="gallery-field">
              <legend>{t('gallery.edit.withoutRaw')}</legend>
              <label>
                <input type="radio" name="gallery-noraw" checked={!skip} onChange={() => setSkip(false)} />
                {t('gallery.edit.copyJpegs')}
              </label>
              <label>
                <input type="radio" name="gallery-noraw" data-testid="gallery-edit-skip" checked={skip} onChange={() => setSkip(true)} />
                {t('gallery.edit.skip')}
              </label>
            </fieldset>
          </>
        )}
      </DialogFrame>
    </section>
  );
}
