// The canvas context menu: for photo frames the style, flip and frame commands; for any
// selection the arrangement and layer commands; and the spread's own section. Entries that
// cannot run are shown unavailable with their reason.
import { runSwapCommand } from './swapGestures';
import * as Menu from '@radix-ui/react-context-menu';
import { useEffect, useState, type ReactNode } from 'react';
import { hasResettableStyle, isImage, mirrorBlock } from '../../engine/album';
import { tkey, useT } from '../../i18n';
import { isInShell } from '../../bridge';
import { matchPlan, matchSpreadColors } from '../../state/analysis/quickAdjust';
import { useAlbumDocument } from '../../state/album/documentStore';
import { toggleSelectionLock } from '../../state/album/editPath';
import { duplicateSelection, releaseFromLayout, removeFramePhoto } from '../../state/album/frameOperations';
import { report } from './inspector/controls';
import {
  arrangeSelection,
  groupSelection,
  HERO_REFUSAL_KEYS,
  makeHeroOfFrame,
  mirrorActiveSpread,
  MIRROR_BLOCK_KEYS,
  toggleSelectionVisibility,
  ungroupSelection,
} from '../../state/album/layerOperations';
import { makeHero, type HeroRefusal } from '../../engine/layout';
import type { Album } from '../../engine/album';
import { selectedElementIds, usePhotoSelection, useTextSelection } from '../../state/album/selection';
import { copyStyle, flipFrames, pasteStyle, resetAllAdjustments, useStyleClipboard } from '../../state/album/styleOperations';
import { photoAnalysis } from '../../state/album/photoSource';
import { openExternalEditor, runEditorChoice, useEditorMenu } from '../../state/library/externalEditor';
import { actionChordText } from '../../commands/actions';
import { openReplacePicker } from './replacePhoto';
import { applySmartCrop, pinnedFaceIdsOf, pinnableFaces, togglePinnedFace } from '../../state/album/smartCropOperations';
import { ensureAnalysis, useAnalyses } from '../../state/analysis/analysisStore';
import type { PhotoAnalysis } from '../../engine/layout';

const heroCache = new WeakMap<Album, Map<string, HeroRefusal | null>>();

/** Whether "Make Hero" can run for a frame, cached per album object and frame. */
function heroAvailability(album: Album, index: number, id: string): HeroRefusal | null {
  let forAlbum = heroCache.get(album);
  if (!forAlbum) heroCache.set(album, (forAlbum = new Map()));
  const key = `${index}:${id}`;
  if (!forAlbum.has(key)) {
    const outcome = makeHero(album, index, id, true, photoAnalysis);
    forAlbum.set(key, 'refusal' in outcome ? outcome.refusal : null);
  }
  return forAlbum.get(key) ?? null;
}

function Item({
  label,
  onSelect,
  disabled,
  hint,
  testId,
}: {
  label: string;
  onSelect: () => void;
  disabled?: boolean;
  hint?: string;
  testId?: string;
}) {
  return (
    <Menu.Item className="album-menu__item" disabled={disabled} onSelect={onSelect} data-testid={testId}>
      {label}
      {disabled && hint && <span className="album-menu__hint">{hint}</span>}
    </Menu.Item>
  );
}

export function CanvasMenu({ children }: { children: ReactNode }) {
  const t = useT();
  const spread = useAlbumDocument((s) => s.album.spreads[s.activeSpreadIndex]);
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const frameSet = usePhotoSelection((s) => s.selectedPlacementIds);
  useTextSelection((s) => s.selectedTextIds);
  const clipboard = useStyleClipboard((s) => s.snapshot);
  const selected = selectedElementIds();
  const elements = spread?.elements ?? [];
  const chosen = elements.filter((e) => selected.includes(e.id));
  const frames = chosen.filter(isImage);
  const one = frames.length === 1 && chosen.length === 1 ? frames[0] : null;
  const flippable = frames.some((e) => !e.locked && typeof e.photoId === 'string' && e.photoId !== '');
  const allLocked = chosen.length > 0 && chosen.every((e) => e.locked);
  const allHidden = chosen.length > 0 && chosen.every((e) => e.visible === false);
  const block = mirrorBlock(spread, onCover);
  const plan = spread && !onCover ? matchPlan(spread) : null;
  const matchRefusal = plan === null ? tkey('album.match.single') : 'refusal' in plan ? plan.refusal : null;
  const frameIds = [...frameSet];
  const album = useAlbumDocument((s) => s.album);
  const activeIndex = useAlbumDocument((s) => s.activeSpreadIndex);
  // The availability test runs the whole layout search when the menu opens (a dozen layouts at most).
  const [open, setOpen] = useState(false);
  const editorMenu = useEditorMenu();
  const editChord = actionChordText('item.editExternal');
  const framePhoto = frames.some((e) => typeof e.photoId === 'string' && e.photoId !== '');
  const heroRefusal = !open ? null : one && !onCover ? heroAvailability(album, activeIndex, one.id) : ('notPhoto' as const);
  // The faces "Pin Face" offers come from the photo's analysis, fetched when the menu opens.
  const onePhoto = one && typeof one.photoId === 'string' ? one.photoId : '';
  const oneAnalysis = useAnalyses((s) => (onePhoto ? s.analyses[onePhoto] : undefined)) as unknown as PhotoAnalysis | undefined;
  useEffect(() => {
    if (open && onePhoto) void ensureAnalysis(onePhoto);
  }, [open, onePhoto]);
  const faces = pinnableFaces(oneAnalysis);
  const pinned = one ? pinnedFaceIdsOf(one) : [];
  return (
    <Menu.Root modal={false} onOpenChange={setOpen}>
      <Menu.Trigger asChild>{children}</Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="album-menu" data-testid="album-context-menu">
          {frames.length > 0 && (
            <>
              <Item label={t('album.style.copy')} onSelect={() => copyStyle()} testId="menu-copy-style" />
              <Item label={t('album.style.paste')} onSelect={() => report(pasteStyle())} disabled={!clipboard} testId="menu-paste-style" />
              <Item
                label={t('album.style.resetAll')}
                onSelect={() => report(resetAllAdjustments(frameIds))}
                disabled={!hasResettableStyle(frames)}
              />
              <Menu.Separator className="album-menu__separator" />
              <Item label={t('album.flip.horizontal')} onSelect={() => report(flipFrames('horizontal'))} disabled={!flippable} />
              <Item label={t('album.flip.vertical')} onSelect={() => report(flipFrames('vertical'))} disabled={!flippable} />
              {one && (
                <>
                  <Item
                    label={t('album.replace.menu')}
                    onSelect={() => openReplacePicker(one.id)}
                    disabled={one.locked}
                    hint={t('album.replace.locked')}
                    testId="menu-replace-photo"
                  />
                  <Item
                    label={t('album.frame.removePhoto')}
                    onSelect={() => report(removeFramePhoto(one.id))}
                    disabled={one.locked || !one.photoId}
                  />
                  {!onCover && one.slotRole !== 'free_layer' && (
                    <Item label={t('album.layout.release')} onSelect={() => report(releaseFromLayout(one.id))} disabled={one.locked} />
                  )}
                  {onePhoto && (
                    <>
                      <Item
                        label={t('album.smartCrop.apply')}
                        onSelect={() => void applySmartCrop(one.id)}
                        disabled={one.locked}
                        testId="menu-smart-crop"
                      />
                      <Menu.Sub>
                        <Menu.SubTrigger
                          className="album-menu__item"
                          disabled={one.locked || faces.length === 0}
                          data-testid="menu-pin-face"
                        >
                          {t('album.smartCrop.pinFace')}
                          {faces.length === 0 && (
                            <span className="album-menu__hint">
                              {t(oneAnalysis ? 'album.smartCrop.noFaces' : 'album.smartCrop.noAnalysis')}
                            </span>
                          )}
                        </Menu.SubTrigger>
                        <Menu.Portal>
                          <Menu.SubContent className="album-menu">
                            {faces.map((face) => (
                              <Menu.CheckboxItem
                                key={face.id}
                                className="album-menu__item"
                                checked={pinned.includes(face.id)}
                                onSelect={() => void togglePinnedFace(one.id, face.id)}
                                data-testid={`menu-pin-face-${face.number}`}
                              >
                                {t('album.smartCrop.face', { number: face.number })}
                              </Menu.CheckboxItem>
                            ))}
                          </Menu.SubContent>
                        </Menu.Portal>
                      </Menu.Sub>
                    </>
                  )}
                  <Item
                    label={t('album.hero.action')}
                    onSelect={() => report(makeHeroOfFrame(one.id))}
                    disabled={heroRefusal !== null}
                    hint={heroRefusal ? t(HERO_REFUSAL_KEYS[heroRefusal]) : undefined}
                    testId="menu-make-hero"
                  />
                </>
              )}
              <Menu.Separator className="album-menu__separator" />
              <Menu.Item
                className="album-menu__item"
                disabled={!isInShell() || !framePhoto}
                onSelect={() => openExternalEditor()}
                data-testid="context-edit-external"
              >
                {editorMenu.primary}
                {editChord && <span className="album-menu__hint">{editChord}</span>}
              </Menu.Item>
              {isInShell() && framePhoto && editorMenu.choices.length > 0 && (
                <Menu.Sub>
                  <Menu.SubTrigger className="album-menu__item" data-testid="context-edit-in">
                    {t('external_editor.edit_in')}
                  </Menu.SubTrigger>
                  <Menu.Portal>
                    <Menu.SubContent className="album-menu">
                      {editorMenu.choices.map((choice) => (
                        <Menu.Item
                          key={choice.key}
                          className="album-menu__item"
                          onSelect={() => runEditorChoice(choice, (appPath) => openExternalEditor(appPath))}
                          data-testid={`context-edit-in-${choice.key}`}
                        >
                          {choice.label}
                          {choice.active && editChord && <span className="album-menu__hint">{editChord}</span>}
                        </Menu.Item>
                      ))}
                    </Menu.SubContent>
                  </Menu.Portal>
                </Menu.Sub>
              )}
              <Menu.Separator className="album-menu__separator" />
            </>
          )}
          {chosen.length > 0 && (
            <>
              {frames.length >= 1 && frames.length <= 2 && chosen.length === frames.length && (
                <Item
                  label={t('album.menu.swap')}
                  onSelect={() => {
                    const r = runSwapCommand();
                    if (r) report(r);
                  }}
                  hint="X"
                  testId="menu-swap-photos"
                />
              )}
              <Item label={t('album.menu.duplicate')} onSelect={() => report(duplicateSelection())} />
              <Item label={t('album.arrange.front')} onSelect={() => report(arrangeSelection('front'))} />
              <Item label={t('album.arrange.forward')} onSelect={() => report(arrangeSelection('forward'))} />
              <Item label={t('album.arrange.backward')} onSelect={() => report(arrangeSelection('backward'))} />
              <Item label={t('album.arrange.back')} onSelect={() => report(arrangeSelection('back'))} />
              <Item label={allLocked ? t('album.layers.unlock') : t('album.layers.lock')} onSelect={() => report(toggleSelectionLock())} />
              <Item
                label={allHidden ? t('album.layers.show') : t('album.layers.hide')}
                onSelect={() => report(toggleSelectionVisibility())}
              />
              {chosen.length >= 2 && <Item label={t('album.layers.group')} onSelect={() => report(groupSelection())} />}
              {chosen.some((e) => typeof e.groupId === 'string') && (
                <Item label={t('album.layers.ungroup')} onSelect={() => report(ungroupSelection())} />
              )}
              <Menu.Separator className="album-menu__separator" />
            </>
          )}
          <Menu.Label className="album-menu__label">{t('album.menu.spread')}</Menu.Label>
          <Item
            label={t('album.mirror.action')}
            onSelect={() => report(mirrorActiveSpread())}
            disabled={block !== null}
            hint={block ? t(MIRROR_BLOCK_KEYS[block]) : undefined}
            testId="menu-mirror"
          />
          <Item
            label={t('album.match.action')}
            onSelect={() => void matchSpreadColors()}
            disabled={matchRefusal !== null || !isInShell()}
            hint={matchRefusal !== null ? t(matchRefusal) : undefined}
            testId="menu-match-colors"
          />
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
