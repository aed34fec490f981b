/* The shell shared by the offline viewer pages: the sending sheet, "Save My Place" and
 * "Continue", the photographer's note card, the storage warning and the full-screen zoom.
 * Elements are built from text nodes only; nothing of the page's data is read as markup. */
/* exported CorvaneShell */
var CorvaneShell = (function () {
  'use strict';

  var WORDS = {
    en: {
      sendTitle: 'Send your reply',
      sendText: 'Your reply is the message below. WhatsApp is the easiest; if it doesn\u2019t work, pick another way.',
      partsNote: 'The message is long, so it comes in {n} parts. Send all of them.',
      part: 'Part {k}/{n}',
      whatsapp: 'Send with WhatsApp',
      share: 'Share\u2026',
      email: 'Send by Email',
      copy: 'Copy Message',
      copied: 'Copied. Paste it into a message.',
      copySelect: 'Couldn\u2019t copy here. The text is selected: copy it yourself.',
      download: 'Download as File',
      downloaded: 'File downloaded. Send it to your photographer.',
      shareFail: 'Sharing didn\u2019t open. Pick another way.',
      close: 'Close',
      saveTitle: 'Save your place',
      saveText:
        'Send this message to yourself (for example to yourself on WhatsApp, or to Notes). When you open the file again, paste it into \u201cContinue\u201d and your choices come back.',
      resume: 'Continue',
      resumeTitle: 'Continue where you left off',
      resumeText: 'Paste the message you saved earlier.',
      resumeApply: 'Restore',
      resumeDone: 'Restored.',
      resumeWrong: 'This message belongs to a different file.',
      resumeBad: 'That isn\u2019t a Corvane message.',
      storeWarn: 'This browser can\u2019t keep your work. Use \u201cSave My Place\u201d before you close the page.',
      zoom: 'Enlarge',
      zoomHint: 'Pinch to zoom \u00b7 double tap',
      noteTitle: 'A note from your photographer',
      save: 'Save My Place'
    },
    tr: {
      sendTitle: 'Yan\u0131t\u0131n\u0131z\u0131 g\u00f6nderin',
      sendText:
        'Yan\u0131t\u0131n\u0131z a\u015fa\u011f\u0131daki mesajd\u0131r. En kolay\u0131 WhatsApp; olmazsa ba\u015fka bir yol se\u00e7in.',
      partsNote: 'Mesaj uzun, bu y\u00fczden {n} par\u00e7a halinde. Hepsini g\u00f6nderin.',
      part: 'Par\u00e7a {k}/{n}',
      whatsapp: 'WhatsApp ile g\u00f6nder',
      share: 'Payla\u015f\u2026',
      email: 'E-postayla g\u00f6nder',
      copy: 'Mesaj\u0131 kopyala',
      copied: 'Kopyaland\u0131. Bir mesaja yap\u0131\u015ft\u0131r\u0131n.',
      copySelect: 'Burada kopyalanamad\u0131. Metin se\u00e7ili: kendiniz kopyalay\u0131n.',
      download: 'Dosya olarak indir',
      downloaded: 'Dosya indirildi. Foto\u011fraf\u00e7\u0131n\u0131za g\u00f6nderin.',
      shareFail: 'Payla\u015f\u0131m a\u00e7\u0131lmad\u0131. Ba\u015fka bir yol se\u00e7in.',
      close: 'Kapat',
      saveTitle: 'Yerinizi kaydedin',
      saveText:
        'Bu mesaj\u0131 kendinize g\u00f6nderin (\u00f6rne\u011fin WhatsApp\u2019ta kendinize ya da Notlar\u2019a). Dosyay\u0131 yeniden a\u00e7t\u0131\u011f\u0131n\u0131zda \u201cDevam et\u201d alan\u0131na yap\u0131\u015ft\u0131r\u0131n, se\u00e7imleriniz geri gelir.',
      resume: 'Devam et',
      resumeTitle: 'Kald\u0131\u011f\u0131n\u0131z yerden devam edin',
      resumeText: 'Daha \u00f6nce kaydetti\u011finiz mesaj\u0131 yap\u0131\u015ft\u0131r\u0131n.',
      resumeApply: 'Geri y\u00fckle',
      resumeDone: 'Geri y\u00fcklendi.',
      resumeWrong: 'Bu mesaj ba\u015fka bir dosyaya ait.',
      resumeBad: 'Bu bir Corvane mesaj\u0131 de\u011fil.',
      storeWarn:
        'Bu taray\u0131c\u0131 \u00e7al\u0131\u015fman\u0131z\u0131 saklayam\u0131yor. Sayfay\u0131 kapatmadan \u00f6nce \u201cYerimi kaydet\u201d\u2019i kullan\u0131n.',
      zoom: 'B\u00fcy\u00fct',
      zoomHint: 'Yak\u0131nla\u015ft\u0131rmak i\u00e7in iki parmak \u00b7 \u00e7ift dokunun',
      noteTitle: 'Foto\u011fraf\u00e7\u0131n\u0131zdan bir not',
      save: 'Yerimi kaydet'
    },
    es: {
      sendTitle: 'Env\u00eda tu respuesta',
      sendText: 'Tu respuesta es el mensaje de abajo. WhatsApp es lo m\u00e1s f\u00e1cil; si no funciona, elige otra forma.',
      partsNote: 'El mensaje es largo, as\u00ed que va en {n} partes. Env\u00edalas todas.',
      part: 'Parte {k}/{n}',
      whatsapp: 'Enviar por WhatsApp',
      share: 'Compartir\u2026',
      email: 'Enviar por correo',
      copy: 'Copiar mensaje',
      copied: 'Copiado. P\u00e9galo en un mensaje.',
      copySelect: 'No se pudo copiar aqu\u00ed. El texto est\u00e1 seleccionado: c\u00f3pialo t\u00fa.',
      download: 'Descargar como archivo',
      downloaded: 'Archivo descargado. Env\u00edaselo a tu fot\u00f3grafo.',
      shareFail: 'No se abri\u00f3 la opci\u00f3n de compartir. Elige otra forma.',
      close: 'Cerrar',
      saveTitle: 'Guarda tu progreso',
      saveText:
        'Env\u00edate este mensaje (por ejemplo a ti mismo en WhatsApp, o a Notas). Cuando vuelvas a abrir el archivo, p\u00e9galo en \u201cContinuar\u201d y tus elecciones volver\u00e1n.',
      resume: 'Continuar',
      resumeTitle: 'Contin\u00faa donde lo dejaste',
      resumeText: 'Pega el mensaje que guardaste antes.',
      resumeApply: 'Restaurar',
      resumeDone: 'Restaurado.',
      resumeWrong: 'Este mensaje es de otro archivo.',
      resumeBad: 'Eso no es un mensaje de Corvane.',
      storeWarn: 'Este navegador no puede guardar tu trabajo. Usa \u201cGuardar progreso\u201d antes de cerrar la p\u00e1gina.',
      zoom: 'Ampliar',
      zoomHint: 'Pellizca para ampliar \u00b7 doble toque',
      noteTitle: 'Una nota de tu fot\u00f3grafo',
      save: 'Guardar progreso'
    },
    ru: {
      sendTitle: '\u041e\u0442\u043f\u0440\u0430\u0432\u044c\u0442\u0435 \u043e\u0442\u0432\u0435\u0442',
      sendText:
        '\u0412\u0430\u0448 \u043e\u0442\u0432\u0435\u0442 \u2014 \u044d\u0442\u043e \u0441\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435 \u043d\u0438\u0436\u0435. \u041f\u0440\u043e\u0449\u0435 \u0432\u0441\u0435\u0433\u043e \u0447\u0435\u0440\u0435\u0437 WhatsApp; \u0435\u0441\u043b\u0438 \u043d\u0435 \u043f\u043e\u043b\u0443\u0447\u0430\u0435\u0442\u0441\u044f, \u0432\u044b\u0431\u0435\u0440\u0438\u0442\u0435 \u0434\u0440\u0443\u0433\u043e\u0439 \u0441\u043f\u043e\u0441\u043e\u0431.',
      partsNote:
        '\u0421\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435 \u0434\u043b\u0438\u043d\u043d\u043e\u0435, \u043f\u043e\u044d\u0442\u043e\u043c\u0443 \u043e\u043d\u043e \u0438\u0437 {n} \u0447\u0430\u0441\u0442\u0435\u0439. \u041e\u0442\u043f\u0440\u0430\u0432\u044c\u0442\u0435 \u0432\u0441\u0435.',
      part: '\u0427\u0430\u0441\u0442\u044c {k}/{n}',
      whatsapp: '\u041e\u0442\u043f\u0440\u0430\u0432\u0438\u0442\u044c \u0432 WhatsApp',
      share: '\u041f\u043e\u0434\u0435\u043b\u0438\u0442\u044c\u0441\u044f\u2026',
      email: '\u041e\u0442\u043f\u0440\u0430\u0432\u0438\u0442\u044c \u043f\u043e \u043f\u043e\u0447\u0442\u0435',
      copy: '\u0421\u043a\u043e\u043f\u0438\u0440\u043e\u0432\u0430\u0442\u044c',
      copied:
        '\u0421\u043a\u043e\u043f\u0438\u0440\u043e\u0432\u0430\u043d\u043e. \u0412\u0441\u0442\u0430\u0432\u044c\u0442\u0435 \u0432 \u0441\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435.',
      copySelect:
        '\u0417\u0434\u0435\u0441\u044c \u043d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u0441\u043a\u043e\u043f\u0438\u0440\u043e\u0432\u0430\u0442\u044c. \u0422\u0435\u043a\u0441\u0442 \u0432\u044b\u0434\u0435\u043b\u0435\u043d: \u0441\u043a\u043e\u043f\u0438\u0440\u0443\u0439\u0442\u0435 \u0435\u0433\u043e \u0441\u0430\u043c\u0438.',
      download: '\u0421\u043a\u0430\u0447\u0430\u0442\u044c \u0444\u0430\u0439\u043b\u043e\u043c',
      downloaded:
        '\u0424\u0430\u0439\u043b \u0441\u043a\u0430\u0447\u0430\u043d. \u041e\u0442\u043f\u0440\u0430\u0432\u044c\u0442\u0435 \u0435\u0433\u043e \u0444\u043e\u0442\u043e\u0433\u0440\u0430\u0444\u0443.',
      shareFail:
        '\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u043e\u0442\u043a\u0440\u044b\u0442\u044c. \u0412\u044b\u0431\u0435\u0440\u0438\u0442\u0435 \u0434\u0440\u0443\u0433\u043e\u0439 \u0441\u043f\u043e\u0441\u043e\u0431.',
      close: '\u0417\u0430\u043a\u0440\u044b\u0442\u044c',
      saveTitle: '\u0421\u043e\u0445\u0440\u0430\u043d\u0438\u0442\u0435 \u043c\u0435\u0441\u0442\u043e',
      saveText:
        '\u041e\u0442\u043f\u0440\u0430\u0432\u044c\u0442\u0435 \u044d\u0442\u043e \u0441\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435 \u0441\u0435\u0431\u0435 (\u043d\u0430\u043f\u0440\u0438\u043c\u0435\u0440, \u0441\u0435\u0431\u0435 \u0432 WhatsApp \u0438\u043b\u0438 \u0432 \u0417\u0430\u043c\u0435\u0442\u043a\u0438). \u041a\u043e\u0433\u0434\u0430 \u0441\u043d\u043e\u0432\u0430 \u043e\u0442\u043a\u0440\u043e\u0435\u0442\u0435 \u0444\u0430\u0439\u043b, \u0432\u0441\u0442\u0430\u0432\u044c\u0442\u0435 \u0435\u0433\u043e \u0432 \u00ab\u041f\u0440\u043e\u0434\u043e\u043b\u0436\u0438\u0442\u044c\u00bb, \u0438 \u0432\u0430\u0448 \u0432\u044b\u0431\u043e\u0440 \u0432\u0435\u0440\u043d\u0451\u0442\u0441\u044f.',
      resume: '\u041f\u0440\u043e\u0434\u043e\u043b\u0436\u0438\u0442\u044c',
      resumeTitle:
        '\u041f\u0440\u043e\u0434\u043e\u043b\u0436\u0438\u0442\u0435 \u0441 \u0442\u043e\u0433\u043e \u0436\u0435 \u043c\u0435\u0441\u0442\u0430',
      resumeText:
        '\u0412\u0441\u0442\u0430\u0432\u044c\u0442\u0435 \u0441\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435, \u043a\u043e\u0442\u043e\u0440\u043e\u0435 \u0432\u044b \u0441\u043e\u0445\u0440\u0430\u043d\u0438\u043b\u0438.',
      resumeApply: '\u0412\u043e\u0441\u0441\u0442\u0430\u043d\u043e\u0432\u0438\u0442\u044c',
      resumeDone: '\u0412\u043e\u0441\u0441\u0442\u0430\u043d\u043e\u0432\u043b\u0435\u043d\u043e.',
      resumeWrong:
        '\u042d\u0442\u043e \u0441\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435 \u043e\u0442 \u0434\u0440\u0443\u0433\u043e\u0433\u043e \u0444\u0430\u0439\u043b\u0430.',
      resumeBad: '\u042d\u0442\u043e \u043d\u0435 \u0441\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435 Corvane.',
      storeWarn:
        '\u042d\u0442\u043e\u0442 \u0431\u0440\u0430\u0443\u0437\u0435\u0440 \u043d\u0435 \u043c\u043e\u0436\u0435\u0442 \u0441\u043e\u0445\u0440\u0430\u043d\u0438\u0442\u044c \u0432\u0430\u0448\u0443 \u0440\u0430\u0431\u043e\u0442\u0443. \u041d\u0430\u0436\u043c\u0438\u0442\u0435 \u00ab\u0421\u043e\u0445\u0440\u0430\u043d\u0438\u0442\u044c \u043c\u0435\u0441\u0442\u043e\u00bb, \u043f\u0440\u0435\u0436\u0434\u0435 \u0447\u0435\u043c \u0437\u0430\u043a\u0440\u044b\u0442\u044c \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0443.',
      zoom: '\u0423\u0432\u0435\u043b\u0438\u0447\u0438\u0442\u044c',
      zoomHint:
        '\u0420\u0430\u0437\u0432\u0435\u0434\u0438\u0442\u0435 \u043f\u0430\u043b\u044c\u0446\u044b \u00b7 \u0434\u0432\u043e\u0439\u043d\u043e\u0435 \u043a\u0430\u0441\u0430\u043d\u0438\u0435',
      noteTitle:
        '\u0417\u0430\u043f\u0438\u0441\u043a\u0430 \u043e\u0442 \u0432\u0430\u0448\u0435\u0433\u043e \u0444\u043e\u0442\u043e\u0433\u0440\u0430\u0444\u0430',
      save: '\u0421\u043e\u0445\u0440\u0430\u043d\u0438\u0442\u044c \u043c\u0435\u0441\u0442\u043e'
    },
    de: {
      sendTitle: 'Antwort senden',
      sendText:
        'Ihre Antwort ist die Nachricht unten. Am einfachsten geht es mit WhatsApp; wenn das nicht klappt, w\u00e4hlen Sie einen anderen Weg.',
      partsNote: 'Die Nachricht ist lang und kommt daher in {n} Teilen. Senden Sie alle.',
      part: 'Teil {k}/{n}',
      whatsapp: 'Mit WhatsApp senden',
      share: 'Teilen\u2026',
      email: 'Per E-Mail senden',
      copy: 'Nachricht kopieren',
      copied: 'Kopiert. F\u00fcgen Sie sie in eine Nachricht ein.',
      copySelect: 'Kopieren ging hier nicht. Der Text ist markiert: Kopieren Sie ihn selbst.',
      download: 'Als Datei herunterladen',
      downloaded: 'Datei heruntergeladen. Senden Sie sie Ihrem Fotografen.',
      shareFail: 'Teilen hat sich nicht ge\u00f6ffnet. W\u00e4hlen Sie einen anderen Weg.',
      close: 'Schlie\u00dfen',
      saveTitle: 'Stand sichern',
      saveText:
        'Senden Sie diese Nachricht an sich selbst (zum Beispiel an sich in WhatsApp oder in Notizen). Wenn Sie die Datei wieder \u00f6ffnen, f\u00fcgen Sie sie unter \u201eWeiter\u201c ein, und Ihre Auswahl ist wieder da.',
      resume: 'Weiter',
      resumeTitle: 'Dort weitermachen, wo Sie aufgeh\u00f6rt haben',
      resumeText: 'F\u00fcgen Sie die Nachricht ein, die Sie gesichert haben.',
      resumeApply: 'Wiederherstellen',
      resumeDone: 'Wiederhergestellt.',
      resumeWrong: 'Diese Nachricht geh\u00f6rt zu einer anderen Datei.',
      resumeBad: 'Das ist keine Corvane-Nachricht.',
      storeWarn:
        'Dieser Browser kann Ihre Arbeit nicht behalten. Nutzen Sie \u201eStand sichern\u201c, bevor Sie die Seite schlie\u00dfen.',
      zoom: 'Vergr\u00f6\u00dfern',
      zoomHint: 'Mit zwei Fingern zoomen \u00b7 doppelt tippen',
      noteTitle: 'Eine Nachricht von Ihrem Fotografen',
      save: 'Stand sichern'
    },
    fr: {
      sendTitle: 'Envoyer votre r\u00e9ponse',
      sendText:
        'Votre r\u00e9ponse est le message ci-dessous. WhatsApp est le plus simple ; si cela ne marche pas, choisissez un autre moyen.',
      partsNote: 'Le message est long, il est donc en {n} parties. Envoyez-les toutes.',
      part: 'Partie {k}/{n}',
      whatsapp: 'Envoyer avec WhatsApp',
      share: 'Partager\u2026',
      email: 'Envoyer par e-mail',
      copy: 'Copier le message',
      copied: 'Copi\u00e9. Collez-le dans un message.',
      copySelect: 'Impossible de copier ici. Le texte est s\u00e9lectionn\u00e9 : copiez-le vous-m\u00eame.',
      download: 'T\u00e9l\u00e9charger le fichier',
      downloaded: 'Fichier t\u00e9l\u00e9charg\u00e9. Envoyez-le \u00e0 votre photographe.',
      shareFail: 'Le partage ne s\u2019est pas ouvert. Choisissez un autre moyen.',
      close: 'Fermer',
      saveTitle: 'Garder votre place',
      saveText:
        'Envoyez-vous ce message (par exemple \u00e0 vous-m\u00eame sur WhatsApp, ou dans Notes). Quand vous rouvrez le fichier, collez-le dans \u00ab Continuer \u00bb et vos choix reviennent.',
      resume: 'Continuer',
      resumeTitle: 'Reprendre l\u00e0 o\u00f9 vous en \u00e9tiez',
      resumeText: 'Collez le message que vous avez gard\u00e9.',
      resumeApply: 'Restaurer',
      resumeDone: 'Restaur\u00e9.',
      resumeWrong: 'Ce message appartient \u00e0 un autre fichier.',
      resumeBad: 'Ce n\u2019est pas un message Corvane.',
      storeWarn: 'Ce navigateur ne peut pas garder votre travail. Utilisez \u00ab Garder ma place \u00bb avant de fermer la page.',
      zoom: 'Agrandir',
      zoomHint: 'Pincez pour zoomer \u00b7 double touche',
      noteTitle: 'Un mot de votre photographe',
      save: 'Garder ma place'
    }
  };

  var WORD_NAME = /\{(\w+)\}/g;

  function imul(a, b) {
    if (Math.imul) return Math.imul(a, b);
    var ah = (a >>> 16) & 0xffff;
    var al = a & 0xffff;
    var bh = (b >>> 16) & 0xffff;
    var bl = b & 0xffff;
    return (al * bl + (((ah * bl + al * bh) << 16) >>> 0)) | 0;
  }

  // The cyrb53 string hash (seed 0) over UTF-16 units; the exporter computes the same. It
  // gates the viewer behind a PIN only: the pictures are in the file either way.
  function cyrb53(text) {
    var h1 = 0xdeadbeef;
    var h2 = 0x41c6ce57;
    for (var i = 0; i < text.length; i++) {
      var ch = text.charCodeAt(i);
      h1 = imul(h1 ^ ch, 2654435761);
      h2 = imul(h2 ^ ch, 1597334677);
    }
    h1 = imul(h1 ^ (h1 >>> 16), 2246822507);
    h1 ^= imul(h2 ^ (h2 >>> 13), 3266489909);
    h2 = imul(h2 ^ (h2 >>> 16), 2246822507);
    h2 ^= imul(h1 ^ (h1 >>> 13), 3266489909);
    return 4294967296 * (2097151 & h2) + (h1 >>> 0);
  }

  // Fills {name} places; with a locale, numbers are written with that language's separators.
  function fill(text, values, locale) {
    return String(text).replace(WORD_NAME, function (whole, name) {
      if (!values || !Object.prototype.hasOwnProperty.call(values, name)) return whole;
      var value = values[name];
      return typeof value === 'number' && locale ? number(locale, value) : String(value);
    });
  }

  // The oldest page browsers may lack Intl: plain digits and English plural rules then.
  function number(locale, value) {
    try {
      return new window.Intl.NumberFormat(locale).format(value);
    } catch (e) {
      return String(value);
    }
  }

  // The form of a counted word for n: a word with plural forms is an object keyed by the
  // categories of the language's plural rules ("one", "few", "many", "other").
  function plural(locale, word, n) {
    if (typeof word === 'string') return word;
    var category = 'other';
    try {
      category = new window.Intl.PluralRules(locale).select(n);
    } catch (e) {
      category = n === 1 ? 'one' : 'other';
    }
    return word[category] !== undefined ? word[category] : word.other;
  }

  function overlay(target, layer) {
    if (!layer) return;
    for (var key in layer) {
      if (Object.prototype.hasOwnProperty.call(layer, key)) target[key] = layer[key];
    }
  }

  function words(locale, own) {
    var out = {};
    overlay(out, WORDS.en);
    if (locale !== 'en') overlay(out, WORDS[locale]);
    if (own) {
      overlay(out, own.en);
      if (locale !== 'en') overlay(out, own[locale]);
    }
    return out;
  }

  function el(tag, className, testId, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (testId) node.setAttribute('data-testid', testId);
    if (text !== undefined && text !== null) node.appendChild(document.createTextNode(String(text)));
    return node;
  }

  function button(className, testId, text, onClick) {
    var node = el('button', className, testId, text);
    node.type = 'button';
    node.addEventListener('click', onClick);
    return node;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  function addClass(node, name) {
    if ((' ' + node.className + ' ').indexOf(' ' + name + ' ') < 0) node.className = (node.className ? node.className + ' ' : '') + name;
  }

  function makeStore(key, warn) {
    var usable = false;
    var storage = null;
    try {
      storage = window.localStorage;
      storage.setItem(key + ':probe', '1');
      storage.removeItem(key + ':probe');
      usable = true;
    } catch (e) {
      usable = false;
    }
    var store = {
      ok: usable,
      get: function () {
        if (!store.ok) return null;
        try {
          var raw = storage.getItem(key);
          return raw === null ? null : JSON.parse(raw);
        } catch (e) {
          return null;
        }
      },
      set: function (value) {
        if (!store.ok) return false;
        try {
          storage.setItem(key, JSON.stringify(value));
          return true;
        } catch (e) {
          store.ok = false;
          warn();
          return false;
        }
      },
      raw: function (suffix, value) {
        if (!store.ok) return null;
        try {
          if (value === undefined) return storage.getItem(key + suffix);
          if (value === null) storage.removeItem(key + suffix);
          else storage.setItem(key + suffix, value);
        } catch (e) {
          return null;
        }
        return null;
      }
    };
    return store;
  }

  function whatsappLink(number, text) {
    return 'https://wa.me/' + String(number || '').replace(/[^0-9]/g, '') + '?text=' + encodeURIComponent(text);
  }

  function mailLink(address, subject, body) {
    return (
      'mailto:' +
      encodeURIComponent(address).replace(/%40/g, '@') +
      '?subject=' +
      encodeURIComponent(subject) +
      '&body=' +
      encodeURIComponent(body)
    );
  }

  function create(options) {
    var data = options.data || {};
    var w = options.words || words('en', null);
    var reply = data.reply || {};
    var contact = data.contact || {};
    var root = document.documentElement;
    var app = document.getElementById('app');
    var handle = {};

    var warnBar = el('div', 'shell-warn', 'offline-store-warning');
    warnBar.setAttribute('role', 'status');
    if (app) app.insertBefore(warnBar, app.firstChild);
    else document.body.appendChild(warnBar);
    function showWarning() {
      clear(warnBar);
      warnBar.appendChild(document.createTextNode(w.storeWarn));
      warnBar.className = 'shell-warn on';
    }
    var store = makeStore(options.storeKey, showWarning);
    if (!store.ok) showWarning();
    handle.store = store;

    if (app && typeof data.note === 'string' && data.note !== '') {
      var card = el('section', 'pnote', 'offline-note');
      var paintNote = function () {
        var folded = store.raw(':noteClosed') === '1';
        clear(card);
        card.className = folded ? 'pnote closed' : 'pnote';
        var toggle = function () {
          store.raw(':noteClosed', folded ? null : '1');
          paintNote();
          try {
            window.dispatchEvent(new Event('resize'));
          } catch (e) {
            var ev = document.createEvent('UIEvents');
            ev.initUIEvent('resize', true, false, window, 0);
            window.dispatchEvent(ev);
          }
        };
        if (folded) {
          card.appendChild(button('pnote-open', 'offline-note-open', w.noteTitle, toggle));
        } else {
          card.appendChild(el('p', 'pnote-title', null, w.noteTitle));
          card.appendChild(el('p', 'pnote-text', 'offline-note-text', data.note));
          card.appendChild(button('pnote-close', 'offline-note-close', w.close, toggle));
        }
      };
      paintNote();
      var header = app.querySelector('header');
      if (header && header.parentNode === app) app.insertBefore(card, header.nextSibling);
      else app.insertBefore(card, app.firstChild);
    }

    var sheet = el('div', 'overlay', 'offline-sheet');
    sheet.hidden = true;
    sheet.addEventListener('click', function (event) {
      if (event.target === sheet) closeSheet();
    });
    document.body.appendChild(sheet);

    function closeSheet() {
      sheet.hidden = true;
      clear(sheet);
    }

    function openCard(wide) {
      clear(sheet);
      var c = el('div', wide ? 'card wide' : 'card');
      c.setAttribute('role', 'dialog');
      c.setAttribute('aria-modal', 'true');
      sheet.appendChild(c);
      sheet.hidden = false;
      return c;
    }

    function messages() {
      var now = options.compose();
      return CorvaneReply.compose({
        kind: reply.kind,
        code: reply.code,
        heading: reply.heading,
        title: data.title,
        summary: now.summary || [],
        lines: now.lines || []
      });
    }

    function status(c, testId) {
      var line = el('p', 'shell-status', testId);
      line.setAttribute('role', 'status');
      line.setAttribute('aria-live', 'polite');
      c.appendChild(line);
      return function (text) {
        clear(line);
        if (text) line.appendChild(document.createTextNode(text));
      };
    }

    function openSheet(sending) {
      var parts = messages();
      var c = openCard(true);
      c.appendChild(el('h2', null, null, sending ? w.sendTitle : w.saveTitle));
      c.appendChild(el('p', null, null, sending ? w.sendText : w.saveText));
      if (parts.length > 1) c.appendChild(el('p', 'parts-note', 'offline-parts-note', fill(w.partsNote, { n: parts.length })));
      var boxes = el('div');
      c.appendChild(boxes);
      var say = status(c, 'offline-sheet-status');
      for (var i = 0; i < parts.length; i++) {
        boxes.appendChild(partBox(parts[i], i + 1, parts.length, sending, say));
      }
      if (sending && typeof options.download === 'function') {
        c.appendChild(
          button('link', 'offline-download', w.download, function () {
            options.download();
            say(w.downloaded);
          })
        );
      }
      c.appendChild(button('secondary', 'offline-sheet-close', w.close, closeSheet));
      return parts;
    }

    function partBox(text, k, n, sending, say) {
      var box = el('div', 'msg-part');
      if (n > 1) box.appendChild(el('h3', null, null, fill(w.part, { k: k, n: n })));
      var area = el('textarea', null, 'offline-message-' + k);
      area.readOnly = true;
      area.rows = 6;
      area.value = text;
      box.appendChild(area);
      var actions = el('div', 'msg-actions');
      var wa = el('a', 'primary', 'offline-whatsapp-' + k, w.whatsapp);
      wa.href = whatsappLink(sending ? contact.whatsapp : '', text);
      wa.target = '_blank';
      wa.rel = 'noopener noreferrer';
      actions.appendChild(wa);
      if (typeof navigator !== 'undefined' && typeof navigator.share === 'function') {
        actions.appendChild(
          button(null, 'offline-share-' + k, w.share, function () {
            try {
              navigator.share({ title: data.title || '', text: text }).then(
                function () {
                  say('');
                },
                function (error) {
                  if (!error || error.name !== 'AbortError') say(w.shareFail);
                }
              );
            } catch (e) {
              say(w.shareFail);
            }
          })
        );
      }
      if (sending) {
        var mail = el('a', null, 'offline-email-' + k, w.email);
        mail.href = mailLink(contact.email || '', data.title || 'Corvane', text);
        actions.appendChild(mail);
      }
      actions.appendChild(
        button(null, 'offline-copy-' + k, w.copy, function () {
          copyText(area, text, say);
        })
      );
      box.appendChild(actions);
      return box;
    }

    function copyText(area, text, say) {
      function fallback() {
        area.focus();
        area.select();
        var done = false;
        try {
          done = document.execCommand('copy');
        } catch (e) {
          done = false;
        }
        say(done ? w.copied : w.copySelect);
      }
      try {
        if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
          navigator.clipboard.writeText(text).then(function () {
            say(w.copied);
          }, fallback);
          return;
        }
      } catch (e) {
        // Fall through to the selection.
      }
      fallback();
    }

    function openResume() {
      var c = openCard(false);
      c.appendChild(el('h2', null, null, w.resumeTitle));
      c.appendChild(el('p', null, null, w.resumeText));
      var input = el('textarea', null, 'offline-resume-input');
      input.rows = 6;
      c.appendChild(input);
      var say = status(c, 'offline-resume-status');
      c.appendChild(
        button('primary full', 'offline-resume-apply', w.resumeApply, function () {
          var parsed = CorvaneReply.parse(input.value);
          if (!parsed || !parsed.ok) say(w.resumeBad);
          else if (parsed.label !== reply.label) say(w.resumeWrong);
          else {
            options.apply(parsed);
            say(w.resumeDone);
          }
        })
      );
      input.focus();
    }

    // Zoom view: scale s in 1..6 and offset (x, y), the picture centred.
    var zoomView = el('div', 'zoom', 'offline-zoom');
    zoomView.hidden = true;
    var zoomImg = el('img');
    var zoomClose = button('zoom-close', 'offline-zoom-close', '\u00d7', function () {
      closeZoom();
    });
    zoomClose.setAttribute('aria-label', w.close);
    zoomView.appendChild(zoomImg);
    zoomView.appendChild(zoomClose);
    zoomView.appendChild(el('div', 'zoom-hint', null, w.zoomHint));
    document.body.appendChild(zoomView);
    var z = { s: 1, x: 0, y: 0, open: false };

    function paintZoom() {
      var t = 'translate(' + z.x + 'px,' + z.y + 'px) scale(' + z.s + ')';
      zoomImg.style.transform = t;
      zoomImg.style.webkitTransform = t;
    }
    function setScale(s) {
      var v = Number(s);
      if (!(v >= 1)) v = 1;
      if (v > 6) v = 6;
      z.s = v;
      if (v === 1) {
        z.x = 0;
        z.y = 0;
      }
      paintZoom();
    }
    function toggleScale() {
      setScale(z.s > 1 ? 1 : 2.5);
    }
    function openZoom(src, alt) {
      zoomImg.src = src;
      zoomImg.alt = alt || '';
      z.x = 0;
      z.y = 0;
      z.open = true;
      setScale(1);
      zoomView.hidden = false;
      zoomClose.focus();
    }
    function closeZoom() {
      zoomView.hidden = true;
      z.open = false;
      zoomImg.removeAttribute('src');
    }
    var gesture = null;
    var lastTap = 0;
    function distance(t) {
      var dx = t[0].clientX - t[1].clientX;
      var dy = t[0].clientY - t[1].clientY;
      return Math.sqrt(dx * dx + dy * dy) || 1;
    }
    zoomView.addEventListener(
      'touchstart',
      function (e) {
        if (e.target === zoomClose) return;
        e.preventDefault();
        if (e.touches.length >= 2) {
          gesture = { pinch: true, d: distance(e.touches), s: z.s };
          return;
        }
        var now = new Date().getTime();
        if (now - lastTap < 300) {
          lastTap = 0;
          gesture = null;
          toggleScale();
          return;
        }
        lastTap = now;
        var t = e.touches[0];
        gesture = { pinch: false, x: t.clientX - z.x, y: t.clientY - z.y };
      },
      { passive: false }
    );
    zoomView.addEventListener(
      'touchmove',
      function (e) {
        e.preventDefault();
        if (!gesture) return;
        if (gesture.pinch && e.touches.length >= 2) setScale(gesture.s * (distance(e.touches) / gesture.d));
        else if (!gesture.pinch && z.s > 1) {
          z.x = e.touches[0].clientX - gesture.x;
          z.y = e.touches[0].clientY - gesture.y;
          paintZoom();
        }
      },
      { passive: false }
    );
    zoomView.addEventListener('touchend', function () {
      gesture = null;
    });
    zoomView.addEventListener('dblclick', function (e) {
      if (e.target !== zoomClose) toggleScale();
    });
    zoomView.addEventListener(
      'wheel',
      function (e) {
        e.preventDefault();
        setScale(e.deltaY < 0 ? z.s * 1.15 : z.s / 1.15);
      },
      { passive: false }
    );
    var drag = null;
    zoomView.addEventListener('mousedown', function (e) {
      if (e.target === zoomClose || z.s <= 1) return;
      e.preventDefault();
      drag = { x: e.clientX - z.x, y: e.clientY - z.y };
    });
    window.addEventListener('mousemove', function (e) {
      if (!drag) return;
      z.x = e.clientX - drag.x;
      z.y = e.clientY - drag.y;
      paintZoom();
    });
    window.addEventListener('mouseup', function () {
      drag = null;
    });

    document.addEventListener('keydown', function (e) {
      if (e.key !== 'Escape' && e.keyCode !== 27) return;
      if (z.open) closeZoom();
      else closeSheet();
    });

    handle.messages = messages;
    handle.openSend = function () {
      return openSheet(true);
    };
    handle.openSave = function () {
      return openSheet(false);
    };
    handle.openResume = openResume;
    handle.closeSheet = closeSheet;
    handle.zoom = openZoom;
    handle.closeZoom = closeZoom;
    handle.zoomState = function () {
      return { scale: z.s, open: z.open };
    };
    handle.setZoomScale = setScale;
    addClass(root, 'ready');
    return handle;
  }

  return { WORDS: WORDS, words: words, fill: fill, plural: plural, create: create, cyrb53: cyrb53 };
})();
