// The help site's topics and their addresses: Turkish pages under "yardim/", every other
// language under "<code>/help/" with the English paths.

const TOPICS = {
  index: ['', ''],
  install: ['kurulum', 'install'],
  signIn: ['apple-ile-giris', 'sign-in-with-apple'],
  gettingStarted: ['baslarken', 'getting-started'],
  saving: ['kayit-ve-yedek', 'saving-and-backup'],
  shortcuts: ['kisayollar', 'shortcuts'],
  firstCull: ['ilk-ayiklama', 'first-cull'],
  series: ['seriler-ve-oneriler', 'series-and-suggestions'],
  cullToAlbum: ['ayiklamadan-albume', 'culling-to-album'],
  tone: ['ton-ve-beyaz-dengesi', 'tone-and-white-balance'],
  selectionGallery: ['secim-galerisi', 'selection-gallery'],
  galleryCode: ['galeri-kodu', 'gallery-code'],
  albumApproval: ['album-onayi', 'album-approval'],
  offlineDelivery: ['internetsiz-teslim', 'offline-delivery'],
  clientMessage: ['musteriye-ileti', 'client-message'],
  newAlbum: ['yeni-album', 'new-album'],
  autoFlow: ['otomatik-akis', 'auto-flow'],
  editSpreads: ['yaprak-duzenleme', 'edit-spreads'],
  text: ['metin', 'text'],
  cover: ['kapak', 'cover'],
  printTerms: ['baski-terimleri', 'print-terms'],
  printCheck: ['baski-kontrolu', 'print-check'],
  fileFormats: ['jpeg-pdf-psd', 'jpeg-pdf-psd'],
  color: ['renk', 'color'],
  shareImages: ['paylasim-gorselleri', 'social-images'],
  cannotOpenApp: ['uygulama-acilmiyor', 'app-wont-open'],
  cannotSignIn: ['giris-yapamiyorum', 'cannot-sign-in'],
  folderAccess: ['klasor-izni', 'folder-access'],
  galleryMessages: ['galeri-iletileri', 'gallery-messages'],
  clientCannotOpen: ['musteri-acamiyor', 'client-cannot-open'],
  updateProblems: ['guncelleme-olmuyor', 'update-problems'],
  recoverWork: ['calismami-geri-al', 'recover-work'],
  photosMissing: ['fotograflar-gorunmuyor', 'photos-missing'],
  exportProblems: ['disa-aktarma-hatasi', 'export-problems'],
  slow: ['yavas-calisiyor', 'running-slowly'],
  noNotification: ['bildirim-gelmedi', 'no-notification'],
  faq: ['sss', 'faq'],
  knownLimits: ['bilinen-sinirlar', 'known-limitations'],
  support: ['destek', 'support'],
  labSizes: ['matbaa-olculeri', 'lab-sizes'],
} as const satisfies Record<string, readonly [string, string]>;

export type HelpTopic = keyof typeof TOPICS;

export function isHelpTopic(value: string): value is HelpTopic {
  return Object.prototype.hasOwnProperty.call(TOPICS, value);
}

/** The address of a topic in a language; an unknown topic opens the index. */
export function topicAddress(base: string, topic: string, language: string): string {
  const [turkish, other] = isHelpTopic(topic) ? TOPICS[topic] : TOPICS.index;
  const path = language === 'tr' ? turkish : other;
  const prefix = language === 'tr' ? 'yardim/' : `${language}/help/`;
  return `${base}${prefix}${path === '' ? '' : `${path}/`}`;
}
