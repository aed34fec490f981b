// The typographic templates of the add-text menu: the first six as named tiles previewed
// with the real shaped text, and all twelve after "Show All".
import * as Menu from '@radix-ui/react-dropdown-menu';
import { useState } from 'react';
import { freerPageRect, LOCKUPS, placeLockup, textElementFrom, type Lockup, type TextElement } from '../../engine/album';
import { useT } from '../../i18n';
import { surfaceFor, useAlbumDocument } from '../../state/album/documentStore';
import { report } from './inspector/controls';
import { TextView } from '../../components/text/TextView';
import { insertLockup } from '../../state/album/textOperations';

const TILE = { width: 142, height: 68, margin: 9 };

function LockupPreview({ lockup }: { lockup: Lockup }) {
  const t = useT();
  const state = useAlbumDocument.getState();
  const surface = surfaceFor(state);
  const spread = state.album.spreads[state.activeSpreadIndex];
  if (!surface || !spread) return <div className="lockup-tile__preview" />;
  const placed = placeLockup(lockup, freerPageRect(spread, surface), surface);
  const left = Math.min(...placed.map((p) => p.box.xMm));
  const top = Math.min(...placed.map((p) => p.box.yMm));
  const width = Math.max(...placed.map((p) => p.box.xMm + p.box.widthMm)) - left;
  const height = Math.max(...placed.map((p) => p.box.yMm + p.box.heightMm)) - top;
  const scale = Math.min((TILE.width - 2 * TILE.margin) / width, (TILE.height - 2 * TILE.margin) / height);
  const offsetX = (TILE.width - width * scale) / 2;
  const offsetY = (TILE.height - height * scale) / 2;
  return (
    <div className="lockup-tile__preview" style={{ width: TILE.width, height: TILE.height }}>
      {placed.map(({ line, style, box }, i) => {
        const text = textElementFrom({ id: `${lockup.id}_${i}`, ...box, content: t(line.contentKey), style }) as TextElement;
        return (
          <div
            key={i}
            style={{
              position: 'absolute',
              left: offsetX + (box.xMm - left) * scale,
              top: offsetY + (box.yMm - top) * scale,
              width: box.widthMm * scale,
              height: box.heightMm * scale,
            }}
          >
            <TextView text={text} scale={scale} badges={false} />
          </div>
        );
      })}
    </div>
  );
}

export function LockupItems() {
  const t = useT();
  const [all, setAll] = useState(false);
  const shown = all ? LOCKUPS : LOCKUPS.slice(0, 6);
  return (
    <>
      <Menu.Separator className="album-menu__separator" />
      <Menu.Label className="album-menu__label">{t('canvasBar.text.templates')}</Menu.Label>
      <div className="lockup-grid">
        {shown.map((lockup) => (
          <Menu.Item
            key={lockup.id}
            className="lockup-tile"
            data-testid={`lockup-${lockup.id}`}
            onSelect={() => report(insertLockup(lockup.id))}
          >
            <LockupPreview lockup={lockup} />
            <span className="lockup-tile__name">{t(lockup.nameKey)}</span>
          </Menu.Item>
        ))}
      </div>
      {!all && (
        <Menu.Item
          className="album-menu__item"
          onSelect={(event) => {
            event.preventDefault();
            setAll(true);
          }}
        >
          {t('canvasBar.text.showAll', { count: LOCKUPS.length })}
        </Menu.Item>
      )}
    </>
  );
}
