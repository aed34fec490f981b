// The part that holds the application's behaviour behind the first frame (RootBindings.tsx).
// The launch card waits for it before it gives way to the main window, so no control is shown
// before the code behind it is there.
import { holdCardUntil } from '../state/launch';
import { lazyPart, noticePartFailure, wholeEnglish } from '../state/world/lazyPart';
import { keepEarlyMenuCommands } from '../commands/earlyMenu';

export const bindingsPart = lazyPart('root-bindings', () => import('./RootBindings'), noticePartFailure);

holdCardUntil(bindingsPart);
// And for the whole of English, which the first frame starts without (i18n/startingEnglish.ts).
holdCardUntil({ load: wholeEnglish });
// The menu bridge comes with the bindings; what the menu sends before then is kept for it.
keepEarlyMenuCommands();
