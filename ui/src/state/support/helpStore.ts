// Help pages and support mail. The native side checks and opens every address; when the
// system cannot open one, the address is shown in a dialog so the photographer can copy it.
import { create } from 'zustand';
import { invoke, isInShell } from '../../bridge/core';
import { topicAddress } from '../../engine/help/helpTopics';
import { getLanguage, languageName, t } from '../../i18n';

export interface ShownAddress {
  kind: 'page' | 'mail';
  address: string;
}

interface HelpState {
  shown: ShownAddress | null;
}

export const useHelp = create<HelpState>(() => ({ shown: null }));

export function showAddress(shown: ShownAddress): void {
  useHelp.setState({ shown });
}

export function hideAddress(): void {
  useHelp.setState({ shown: null });
}

interface HelpConfig {
  helpBase: string;
  supportAddress: string;
  appVersion: string;
}

// The fallback while the native side has not answered (outside the shell, or a failure).
const BUILT_IN: HelpConfig = { helpBase: 'https://corvane.app/', supportAddress: 'support@corvane.app', appVersion: '' };
let config: Promise<HelpConfig> | null = null;

/** The help base, mailbox and version, asked of the native side once. */
export function helpConfig(): Promise<HelpConfig> {
  config ??= (async () => {
    try {
      return isInShell() ? await invoke('get_help_config') : BUILT_IN;
    } catch {
      config = null;
      return BUILT_IN;
    }
  })();
  return config;
}

/** For tests: forget the asked values. */
export function resetHelpConfig(): void {
  config = null;
}

export async function openHelp(topic: string): Promise<void> {
  const { helpBase } = await helpConfig();
  const address = topicAddress(helpBase, topic, getLanguage());
  try {
    await invoke('open_help_page', { url: address });
  } catch {
    showAddress({ kind: 'page', address });
  }
}

async function sendMail(subject: string, body: string): Promise<void> {
  const { supportAddress } = await helpConfig();
  try {
    await invoke('report_translation', { subject, body });
  } catch {
    showAddress({ kind: 'mail', address: supportAddress });
  }
}

/** A translation report for the screen; only inside the desktop shell. */
export async function reportTranslation(screen: string, key = '—'): Promise<void> {
  if (!isInShell()) return;
  const { appVersion } = await helpConfig();
  const language = getLanguage();
  await sendMail(
    t('translation.report.subject', { language: languageName(language) }),
    t('translation.report.body', { screen, key, version: appVersion }),
  );
}

export async function sendSupport(): Promise<void> {
  const { appVersion } = await helpConfig();
  await sendMail(
    `Corvane ${appVersion}`.trim(),
    t('support.mail.body', { help: t('menu.native.help'), diagnostics: t('menu.native.diagnostics') }),
  );
}
