// The analysis badge counts the analyses cached in earlier runs as soon as the library shows.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { installFakeBridge } from '../../bridge';
import { t } from '../../i18n';
import { useAnalyses } from '../../state/analysis/analysisStore';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { AnalysisBadge } from './AnalysisControls';

afterEach(() => cleanup());

it('shows the analyses cached in an earlier run without a run in this one, asking once per photo', async () => {
  const fake = installFakeBridge();
  fake.handle('get_cached_analysis_ids', ({ photoIds }: Record<string, unknown>) => (photoIds as string[]).filter((id) => id !== 'c'));
  usePhotoLibrary.setState({ assets: ['a', 'b', 'c'].map((id) => ({ id }) as never) });
  const { rerender } = render(<AnalysisBadge />);
  await waitFor(() =>
    expect(screen.getByTestId('analysis-badge').textContent).toBe(t('analysis.badge.progress', { analyzed: 2, total: 3 })),
  );
  rerender(<AnalysisBadge />);
  expect(fake.callsOf('get_cached_analysis_ids').map((c) => c.args.photoIds)).toEqual([['a', 'b', 'c']]);
  useAnalyses.setState({ cachedIds: {} });
  fake.uninstall();
});
