// The part that holds the application's behaviour behind the first frame (RootBindings.tsx).
// The launch card waits for it before it gives way to the main window, so no control is shown
// before the code behind it is there.
import { t } from '../i18n';
import { holdCardUntil } from '../state/launch';
import { recordNotice } from '../state/notices/noticeLog';
import { lazyPart } from '../state/world/lazyPart';
import { keepEarlyMenuCommands } from '../commands/earlyMenu';

export const bindingsPart = lazyPart(
  'root-bindings',
  () => import('./RootBindings'),
  () => recordNotice({ kind: 'error', message: t('errorBoundary.body') }),
);

holdCardUntil(bindingsPart);
// The menu bridge comes with the bindings; what the menu sends before then is kept for it.
keepEarlyMenuCommands();
