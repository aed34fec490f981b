// The English texts the page holds from its start. Here, for the tests and the dev server, that
// is the whole English catalog. A build of the interface replaces this module with the texts its
// entry's own code names (tools/firstFrameTexts.ts): the first frame's, and those of the error
// screens and notices that code can show. The rest of English is a part of its own, asked for
// right after the first frame (`loadCatalog('en')`), so the page does not read 200 KB of texts
// before it draws a frame that shows twenty of them.
import en from '../../../resources/i18n/en.json';
import type { Catalog } from './translate';

export const STARTING_ENGLISH: Catalog = en;

/** Whether `STARTING_ENGLISH` is the whole English catalog. */
export const STARTING_ENGLISH_IS_WHOLE: boolean = true;
