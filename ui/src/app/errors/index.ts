// Failures made readable: the error boundary, the error-text rule for native error
// replies, the notice log, and page-wide logging of uncaught errors.
export { ErrorBoundary } from './ErrorBoundary';
export type { ErrorBoundaryLevel, ErrorBoundaryProps } from './ErrorBoundary';
export { errorKeysForCode, errorText, leadingErrorCode, newErrorCode } from './errorText';
export type { ErrorText } from './errorText';
export { errorBoundaryHost, setErrorBoundaryHost } from './host';
export type { DocumentSafety, ErrorBoundaryHost } from './host';
export { installGlobalErrorLogging, logDiagnostic } from './globalErrors';
export { NOTICE_LOG_LIMIT, recordNotice, useNoticeLog } from './noticeLog';
export type { Notice, NoticeAction, NoticeLogEntry } from './noticeLog';
export { LayoutNotice, NoticeCountButton, NoticeLogDialog } from './NoticeLogDialog';
export type { LayoutNoticeProps, NoticeLogDialogProps } from './NoticeLogDialog';
