import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge/fake';
import { setLanguage } from '../../i18n';
import { openHelp, reportTranslation, resetHelpConfig, sendSupport, useHelp } from './helpStore';

describe('help pages and support mail', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    resetHelpConfig();
    useHelp.setState({ shown: null });
    bridge.handle('get_help_config', { helpBase: 'https://corvane.app/', supportAddress: 'help@corvane.example', appVersion: '0.9.3' });
    bridge.handle('open_help_page', null);
    bridge.handle('report_translation', null);
  });
  afterEach(() => {
    setLanguage('en');
    bridge.uninstall();
  });

  it('opens the topic in the interface language, and shows the address when that fails', async () => {
    setLanguage('de');
    await openHelp('printCheck');
    expect(bridge.callsOf('open_help_page')[0].args).toEqual({ url: 'https://corvane.app/de/help/print-check/' });
    expect(useHelp.getState().shown).toBeNull();

    bridge.fail('open_help_page', 'address.open_failed: no browser');
    setLanguage('tr');
    await openHelp('index');
    expect(useHelp.getState().shown).toEqual({ kind: 'page', address: 'https://corvane.app/yardim/' });
  });

  it('writes the translation report and the support mail, and offers the mailbox when no mail app opens', async () => {
    setLanguage('de');
    await reportTranslation('settings');
    const report = bridge.callsOf('report_translation')[0].args as { subject: string; body: string };
    expect(report.subject).toBe('Übersetzungsfehler (Deutsch)');
    expect(report.body.split('\n').slice(0, 3)).toEqual(['Bildschirm: settings', 'Textschlüssel: —', 'Corvane 0.9.3']);

    setLanguage('en');
    bridge.fail('report_translation', 'translation_report.bad_request');
    await sendSupport();
    const mail = bridge.callsOf('report_translation')[1].args as { subject: string; body: string };
    expect(mail.subject).toBe('Corvane 0.9.3');
    expect(mail.body).toBe('What were you doing?\n\nWhat happened?\n\nAttach the file made with Help › Export Diagnostic Package….');
    expect(useHelp.getState().shown).toEqual({ kind: 'mail', address: 'help@corvane.example' });
  });
});
