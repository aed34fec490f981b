export { SharingDialogs, SharingRoot } from './SharingRoot';
export { ContributeInvitation } from './ContributeInvitation';
export { SharingCard } from './SharingCard';
export { ConsentDialog } from './ConsentDialog';
export { PreviewDialog } from './PreviewDialog';
