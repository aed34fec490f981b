// The menu bar description, node for node the same as the one the native side builds its
// menu from. Chords are in their Linux form (Ctrl as the primary modifier).

export interface MenuNode {
  id?: string;
  label?: string;
  shortcut?: string;
  keys?: string;
  native?: string;
  predefined?: string;
  separator?: boolean;
  check?: boolean;
  dynamic?: boolean;
  betaOnly?: boolean;
  items?: MenuNode[];
}

const sep: MenuNode = { separator: true };
const L = (name: string) => `menu.native.${name}`;
function item(id: string, label: string, extra: Partial<MenuNode> = {}): MenuNode {
  return { id, label: L(label), ...extra };
}
function keyed(id: string, label: string, shortcut: string, keys: string, extra: Partial<MenuNode> = {}): MenuNode {
  return { id, label: L(label), shortcut, keys, ...extra };
}
function predefined(kind: string, label: string, keys?: [string, string]): MenuNode {
  return { predefined: kind, label: L(label), ...(keys ? { shortcut: keys[0], keys: keys[1] } : {}) };
}

export const MENU_BAR: { menus: MenuNode[] } = {
  menus: [
    {
      id: 'mn1.app',
      items: [
        predefined('about', 'about'),
        sep,
        keyed('app.preferences', 'preferences', 'file.preferences', 'Ctrl+,'),
        item('app.checkUpdates', 'checkUpdates'),
        item('app.account', 'account'),
        sep,
        predefined('services', 'services'),
        sep,
        predefined('hide', 'hide', ['system.hide', 'Ctrl+H']),
        predefined('hideOthers', 'hideOthers', ['system.hideOthers', 'Alt+Ctrl+H']),
        predefined('showAll', 'showAll'),
        sep,
        keyed('app.quit', 'quit', 'system.quit', 'Ctrl+Q'),
      ],
    },
    {
      id: 'mn1.file',
      label: L('file'),
      items: [
        keyed('file.newAlbum', 'newAlbum', 'file.new', 'Ctrl+N'),
        item('file.newCulling', 'newCulling'),
        keyed('file.open', 'open', 'file.open', 'Ctrl+O'),
        item('file.recent', 'openRecent', { dynamic: true, items: [item('file.recent.all', 'recentAll')] }),
        item('file.openSample', 'openSample'),
        sep,
        keyed('file.save', 'save', 'file.save', 'Ctrl+S'),
        keyed('file.saveAs', 'saveAs', 'file.saveAs', 'Shift+Ctrl+S'),
        sep,
        item('file.addFolder', 'addFolder'),
        sep,
        keyed('file.export', 'export', 'export.export', 'Shift+Ctrl+E'),
        item('file.sendForApproval', 'sendForApproval'),
        item('file.newGallery', 'newGallery'),
        item('file.collectOriginals', 'collectOriginals'),
        sep,
        predefined('closeWindow', 'close', ['system.close', 'Ctrl+W']),
      ],
    },
    {
      id: 'mn1.edit',
      label: L('edit'),
      items: [
        keyed('edit.undo', 'undo', 'edit.undo', 'Ctrl+Z', { native: 'undo:' }),
        keyed('edit.redo', 'redo', 'edit.redo', 'Shift+Ctrl+Z', { native: 'redo:' }),
        sep,
        predefined('cut', 'cut', ['system.cut', 'Ctrl+X']),
        predefined('copy', 'copy', ['edit.copy', 'Ctrl+C']),
        predefined('paste', 'paste', ['edit.paste', 'Ctrl+V']),
        item('edit.delete', 'delete', { native: 'delete:' }),
        keyed('edit.selectAll', 'selectAll', 'edit.selectAll', 'Ctrl+A', { native: 'selectAll:' }),
        item('edit.deselect', 'deselect'),
        sep,
        keyed('edit.duplicate', 'duplicate', 'edit.duplicate', 'Ctrl+D'),
        keyed('edit.reselect', 'reselect', 'library.reselect', 'Shift+Ctrl+D'),
        sep,
        keyed('edit.copyStyle', 'copyStyle', 'edit.copyStyle', 'Alt+Ctrl+C'),
        keyed('edit.pasteStyle', 'pasteStyle', 'edit.pasteStyle', 'Alt+Ctrl+V'),
      ],
    },
    {
      id: 'mn1.view',
      label: L('view'),
      items: [
        item('view.studio.cull', 'studioCull', { check: true }),
        item('view.studio.album', 'studioAlbum', { check: true }),
        item('view.studio.galleries', 'studioGalleries', { check: true }),
        sep,
        keyed('view.zoomIn', 'zoomIn', 'view.zoomIn', 'Ctrl+='),
        keyed('view.zoomOut', 'zoomOut', 'view.zoomOut', 'Ctrl+-'),
        keyed('view.fit', 'fit', 'view.fit', 'Ctrl+0'),
        keyed('view.zoom100', 'zoom100', 'view.zoom100', 'Ctrl+1'),
        sep,
        item('view.canvasOnly', 'canvasOnly', { check: true }),
        keyed('view.storyboard', 'storyboard', 'view.storyboard', 'Shift+Ctrl+B', { check: true }),
        keyed('view.bookPreview', 'bookPreview', 'view.bookPreview', 'Alt+Ctrl+B'),
        item('view.guides', 'guides', {
          items: [
            item('view.guides.bleed', 'guideBleed', { check: true }),
            item('view.guides.safeArea', 'guideSafeArea', { check: true }),
            item('view.guides.gutter', 'guideGutter', { check: true }),
            item('view.guides.dimensions', 'guideDimensions', { check: true }),
          ],
        }),
        keyed('view.softProof', 'softProof', 'view.softProof', 'Ctrl+Y', { check: true }),
        sep,
        predefined('fullscreen', 'fullScreen', ['system.fullScreen', 'F11']),
      ],
    },
    {
      id: 'mn1.album',
      label: L('album'),
      items: [
        item('album.autoFlow', 'autoFlow'),
        sep,
        keyed('album.addSpread', 'addSpread', 'spread.new', 'Alt+Ctrl+N'),
        item('album.deleteSpread', 'deleteSpread'),
        keyed('album.mirror', 'mirror', 'spread.mirror', 'Shift+Ctrl+M'),
        item('album.matchSpread', 'matchSpread'),
        sep,
        item('album.templates', 'templates'),
        item('album.resize', 'resizeAlbum'),
        item('album.cover', 'cover'),
      ],
    },
    {
      id: 'mn1.item',
      label: L('item'),
      items: [
        item('item.emptyFrame', 'emptyFrame'),
        item('item.addText', 'addText'),
        item('item.shape', 'shape', {
          items: [item('item.shape.rect', 'shapeRect'), item('item.shape.ellipse', 'shapeEllipse'), item('item.shape.line', 'shapeLine')],
        }),
        sep,
        item('item.flip', 'flip', {
          items: [item('item.flip.horizontal', 'flipHorizontal'), item('item.flip.vertical', 'flipVertical')],
        }),
        item('item.straightenAuto', 'straightenAuto'),
        item('item.quickAdjustAuto', 'quickAdjustAuto'),
        item('item.resetStyle', 'resetStyle'),
        sep,
        item('item.arrange', 'arrange', {
          items: [
            keyed('item.arrange.front', 'arrangeFront', 'edit.arrange.front', 'Shift+Ctrl+]'),
            keyed('item.arrange.forward', 'arrangeForward', 'edit.arrange.forward', 'Ctrl+]'),
            keyed('item.arrange.backward', 'arrangeBackward', 'edit.arrange.backward', 'Ctrl+['),
            keyed('item.arrange.back', 'arrangeBack', 'edit.arrange.back', 'Shift+Ctrl+['),
          ],
        }),
        item('item.align', 'align', {
          items: [
            item('item.align.left', 'alignLeft'),
            item('item.align.centerH', 'alignCenterH'),
            item('item.align.right', 'alignRight'),
            sep,
            item('item.align.top', 'alignTop'),
            item('item.align.centerV', 'alignCenterV'),
            item('item.align.bottom', 'alignBottom'),
          ],
        }),
        keyed('item.group', 'group', 'edit.group', 'Ctrl+G'),
        keyed('item.ungroup', 'ungroup', 'edit.ungroup', 'Shift+Ctrl+G'),
        keyed('item.lock', 'lock', 'edit.lock', 'Shift+Ctrl+L'),
        keyed('item.hide', 'hideItem', 'edit.hide', 'Shift+Ctrl+H'),
        sep,
        keyed('item.editExternal', 'editExternal', 'live.editExternal', 'Ctrl+E'),
      ],
    },
    {
      id: 'mn1.cull',
      label: L('cull'),
      items: [item('cull.pick', 'pick'), item('cull.reject', 'reject'), item('cull.acceptSuggestion', 'acceptSuggestion'), sep, item('cull.output', 'output')],
    },
    {
      id: 'window',
      label: L('window'),
      items: [
        predefined('minimize', 'minimize', ['system.minimize', 'Ctrl+M']),
        predefined('maximize', 'zoomWindow'),
        sep,
        predefined('bringAllToFront', 'bringAllToFront'),
      ],
    },
    {
      id: 'help',
      label: L('help'),
      items: [
        item('help.guide', 'guide'),
        item('help.gettingStarted', 'gettingStarted'),
        item('help.quickTour', 'quickTour'),
        item('help.knownLimits', 'knownLimits'),
        sep,
        keyed('help.shortcuts', 'shortcuts', 'view.cheatSheet', 'Ctrl+/'),
        sep,
        item('help.diagnostics', 'diagnostics'),
        item('help.support', 'support'),
        item('help.reportTranslation', 'reportTranslation', { betaOnly: true }),
      ],
    },
  ],
};

/** Every node, each before its descendants. */
export function visitMenu(nodes: MenuNode[], out: MenuNode[] = []): MenuNode[] {
  for (const node of nodes) {
    out.push(node);
    if (node.items) visitMenu(node.items, out);
  }
  return out;
}

const ALL_NODES = visitMenu(MENU_BAR.menus);

/** Ids of the items that run interface commands. */
export const MENU_COMMAND_IDS: readonly string[] = ALL_NODES.filter(
  (n) => n.id && !n.items && !n.separator && !n.predefined && n.id !== 'app.quit',
).map((n) => n.id as string);

export const MENU_CHECK_IDS: readonly string[] = ALL_NODES.filter((n) => n.check && n.id).map((n) => n.id as string);

export const MENU_NATIVE_IDS: readonly string[] = ALL_NODES.filter((n) => n.native && n.id).map((n) => n.id as string);
