// The library toolbar's menu: Add Folder, Rescan, Analyze Photos, Show Skipped Files and the
// library's position. Analyze Photos asks with its estimate and runs the photo analysis;
// while it runs the item stops it.
import { useEffect, useRef, useState } from 'react';
import { Check, MoreHorizontal } from 'lucide-react';
import { useT } from '../../i18n';
import { usePreferences } from '../../state/settings/preferencesStore';
import { addFolder, rescan } from '../../state/library/importFlow';
import { setLibraryPlacement } from '../../state/library/dockSize';
import { librarySettings, usePhotoLibrary } from '../../state/library/libraryStore';
import { cancelAnalysis, useAnalyses } from '../../state/analysis/analysisStore';
import { isInShell } from '../../bridge';
import { startAnalysisWithEstimate } from './AnalysisControls';
import { Button } from '../../components/actions/Button';

export function LibraryMoreMenu() {
  const t = useT();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const scanning = usePhotoLibrary((s) => s.scanStatus === 'scanning');
  const folder = usePhotoLibrary((s) => s.folderPath);
  const analysing = useAnalyses((s) => s.status === 'running');
  const photoCount = usePhotoLibrary((s) => s.assets.length);
  const bottom = usePreferences((s) => s.preferences.layout.browserAtBottom === true);
  useEffect(() => {
    if (!open) return;
    const away = (event: Event) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const escape = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('pointerdown', away, true);
    document.addEventListener('keydown', escape, true);
    return () => {
      document.removeEventListener('pointerdown', away, true);
      document.removeEventListener('keydown', escape, true);
    };
  }, [open]);
  const run = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  return (
    <div className="library-filters" ref={root}>
      <Button
        small
        data-testid="library-more-trigger"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t('library.actions.label')}
        onClick={() => setOpen(!open)}
      >
        <MoreHorizontal size={14} aria-hidden="true" />
      </Button>
      {open && (
        <div className="library-filters__menu library-more" role="menu" data-testid="library-more-menu">
          <button
            type="button"
            role="menuitem"
            data-testid="library-more-add-folder"
            disabled={scanning}
            onClick={run(() => void addFolder())}
          >
            {t('browser.toolbar.openFolder')}
          </button>
          <button
            type="button"
            role="menuitem"
            data-testid="library-more-rescan"
            disabled={scanning || !folder}
            onClick={run(() => void rescan())}
          >
            {t('browser.toolbar.rescan')}
          </button>
          {analysing ? (
            <button type="button" role="menuitem" data-testid="analyze-photos-stop" onClick={run(() => void cancelAnalysis())}>
              {t('analysis.stop')}
            </button>
          ) : (
            <button
              type="button"
              role="menuitem"
              data-testid="analyze-photos-button"
              disabled={photoCount === 0 || !isInShell()}
              data-tip={isInShell() ? undefined : t('shell.notYet')}
              onClick={run(() => void startAnalysisWithEstimate())}
            >
              {t('library.analyze')}
            </button>
          )}
          <button
            type="button"
            role="menuitem"
            data-testid="library-more-skipped"
            onClick={run(() => librarySettings.setErrorsDialogOpen(true))}
          >
            {t('library.showSkipped')}
          </button>
          <hr />
          <span className="photo-menu__heading">{t('library.place.label')}</span>
          {(['left', 'bottom'] as const).map((place) => (
            <button
              key={place}
              type="button"
              role="menuitemradio"
              aria-checked={bottom === (place === 'bottom')}
              data-testid={`library-place-${place}`}
              onClick={run(() => setLibraryPlacement(place))}
            >
              <span className="library-more__check">{bottom === (place === 'bottom') && <Check size={12} aria-hidden="true" />}</span>
              {t(`library.place.${place}`)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
