// Failures made readable: the error boundary, the error-text rule for native error
// replies, the notice log, and page-wide logging of uncaught errors.
export { ErrorBoundary } from './ErrorBoundary';
export type { ErrorBoundaryLevel, ErrorBoundaryProps } from './ErrorBoundary';
export { errorKeysForCode, errorText, leadingErrorCode, newErrorCode } from '../../state/notices/errorText';
export type { ErrorText } from '../../state/notices/errorText';
export { errorBoundaryHost, setErrorBoundaryHost } from '../../state/notices/host';
export type { DocumentSafety, ErrorBoundaryHost } from '../../state/notices/host';
export { installGlobalErrorLogging, logDiagnostic } from '../../state/notices/globalErrors';
export { NOTICE_LOG_LIMIT, recordNotice, useNoticeLog } from '../../state/notices/noticeLog';
export type { Notice, NoticeAction, NoticeLogEntry } from '../../state/notices/noticeLog';
export { LayoutNotice, NoticeCountButton, NoticeLogDialog } from './NoticeLogDialog';
export type { LayoutNoticeProps, NoticeLogDialogProps } from './NoticeLogDialog';
