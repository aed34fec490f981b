// The address the system could not open, shown so the photographer can copy it. Mounted once
// at the root; it provides the help, support-mail and translation-report actions.
import { Check } from 'lucide-react';
import { useEffect, useState } from 'react';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { useT } from '../../i18n';
import { hideAddress, useHelp } from '../../state/support/helpStore';
import { useHelpBinding } from './binding';
import { Button } from '../../components/actions/Button';

export function AddressDialog() {
  useHelpBinding();
  return <AddressWindow />;
}

/** The dialog itself; its binding runs from the start. */
export function AddressWindow() {
  const shown = useHelp((s) => s.shown);
  if (!shown) return null;
  return <OpenAddressDialog kind={shown.kind} address={shown.address} />;
}

function OpenAddressDialog({ kind, address }: { kind: 'page' | 'mail'; address: string }) {
  const t = useT();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(address);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };
  return (
    <DialogFrame
      open
      size="sm"
      title={t(kind === 'mail' ? 'help.address.mailTitle' : 'help.address.pageTitle')}
      description={t(kind === 'mail' ? 'help.address.mailBody' : 'help.address.pageBody')}
      testId="address-dialog"
      onClose={hideAddress}
      footer={
        <>
          <Button data-testid="address-dialog-close" onClick={hideAddress}>
            {t('common.close')}
          </Button>
          <Button look="primary" data-testid="address-dialog-copy" onClick={() => void copy()}>
            {copied ? (
              <>
                <Check size={14} aria-hidden="true" /> {t('gallery.copied')}
              </>
            ) : (
              t('help.address.copy')
            )}
          </Button>
        </>
      }
    >
      <p className="address-dialog__address" data-testid="address-dialog-address" style={{ userSelect: 'text', wordBreak: 'break-all' }}>
        {address}
      </p>
    </DialogFrame>
  );
}
