// The filter and sort menu of the library toolbar, with the number of active filters on its
// button: used in the album, exact star match, colour labels, flag, format, orientation and
// the thumbnail size. The sort field, the stars minimum and series stay in the toolbar.
import { useState } from 'react';
import { useT } from '../../i18n';
import { preferencesStore } from '../../state/settings/preferencesStore';
import { COLOR_LABELS, culling, useCulling, type CullingFilter } from '../../state/library/cullingStore';
import { librarySettings, usePhotoLibrary, type PhotoLibraryState } from '../../state/library/libraryStore';
import { activeFilterCount } from '../../state/library/visiblePhotos';
import { Button } from '../../components/actions/Button';
import { RangeInput } from '../../components/fields/RangeInput';

/** The size is the library preference, so the settings dialog and the next start agree. */
function setThumbnailSize(size: number): void {
  librarySettings.setThumbnailSizePx(size);
  preferencesStore.change((d) => void (d.general.gridSizePx = usePhotoLibrary.getState().thumbnailSizePx));
}

const FORMATS: PhotoLibraryState['formatFilter'][] = ['all', 'jpeg', 'tiff', 'png', 'heic'];
const ORIENTATIONS: PhotoLibraryState['orientationFilter'][] = ['all', 'landscape', 'portrait', 'square', 'panorama'];
const FLAGS: CullingFilter['flag'][] = ['all', 'pick', 'reject', 'unflagged'];

export function FilterMenu() {
  const t = useT();
  const [open, setOpen] = useState(false);
  const format = usePhotoLibrary((s) => s.formatFilter);
  const orientation = usePhotoLibrary((s) => s.orientationFilter);
  const usage = usePhotoLibrary((s) => s.usageFilter);
  const size = usePhotoLibrary((s) => s.thumbnailSizePx);
  const filter = useCulling((s) => s.filter);
  const count = activeFilterCount({ formatFilter: format, usageFilter: usage, orientationFilter: orientation }, filter);
  return (
    <div className="library-filters">
      <Button small data-testid="library-filters-trigger" aria-expanded={open} onClick={() => setOpen(!open)}>
        {t('browser.filters.title')}
        {count > 0 && (
          <span className="library-filters__count" data-testid="library-filters-count">
            {count}
          </span>
        )}
      </Button>
      {open && (
        <div className="library-filters__menu" data-testid="library-filters-menu">
          <label>
            <input
              type="checkbox"
              data-testid="usage-filter-used"
              checked={usage === 'used'}
              onChange={() => librarySettings.setUsageFilter(usage === 'used' ? 'all' : 'used')}
            />
            {t('library.filter.usedInAlbum')}
          </label>
          <label>
            <input
              type="checkbox"
              data-testid="library-filter-exact"
              disabled={filter.minRating === 0}
              checked={filter.exactRating}
              onChange={() => culling.setFilter({ exactRating: !filter.exactRating })}
            />
            {t('library.filter.starsExact')}
          </label>
          <fieldset>
            <legend>{t('library.filter.colorLabel')}</legend>
            {COLOR_LABELS.map((label) => (
              <label key={label}>
                <input
                  type="checkbox"
                  data-testid={`library-filter-label-${label}`}
                  checked={filter.labels.includes(label)}
                  onChange={() =>
                    culling.setFilter({
                      labels: filter.labels.includes(label) ? filter.labels.filter((l) => l !== label) : [...filter.labels, label],
                    })
                  }
                />
                {t(`culling.label.${label}`)}
              </label>
            ))}
          </fieldset>
          <ChoiceSelect
            label={t('culling.filter.flag')}
            testId="library-filter-flag"
            value={filter.flag}
            choices={FLAGS}
            name={(f) => t(`culling.filter.flag.${f}`)}
            onChoose={(flag) => culling.setFilter({ flag })}
          />
          <ChoiceSelect
            label={t('library.filter.format')}
            testId="library-filter-format"
            value={format}
            choices={FORMATS}
            name={(f) => (f === 'all' ? t('library.scope.all') : f.toUpperCase())}
            onChoose={(f) => librarySettings.setFormatFilter(f)}
          />
          <ChoiceSelect
            label={t('library.filter.orientation')}
            testId="library-filter-orientation"
            value={orientation}
            choices={ORIENTATIONS}
            name={(o) => (o === 'all' ? t('library.scope.all') : t(`orientation.${o}`))}
            onChoose={(o) => librarySettings.setOrientationFilter(o)}
          />
          <label>
            {t('library.thumbSize')}
            <RangeInput min={60} max={200} step={4} data-testid="library-thumb-size" value={size} onValue={setThumbnailSize} />
          </label>
        </div>
      )}
    </div>
  );
}

/** A labelled drop-down over a fixed list of choices. */
function ChoiceSelect<T extends string>(props: {
  label: string;
  testId: string;
  value: T;
  choices: readonly T[];
  name: (choice: T) => string;
  onChoose: (choice: T) => void;
}) {
  return (
    <label>
      {props.label}
      <select data-testid={props.testId} value={props.value} onChange={(event) => props.onChoose(event.target.value as T)}>
        {props.choices.map((choice) => (
          <option key={choice} value={choice}>
            {props.name(choice)}
          </option>
        ))}
      </select>
    </label>
  );
}
