// Shared set-up for the interface tests: unmount rendered trees after each test.
import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeAll } from 'vitest';
import { loadAllCatalogs } from '../i18n';

// findBy… and waitFor end as soon as what they wait for is there; their limit only decides how
// long a failure takes, and a machine busy with other work needs more than the one second given.
configure({ asyncUtilTimeout: 5000 });

// The page fetches the catalogs other than English right after it starts; tests have them all.
beforeAll(() => loadAllCatalogs());

afterEach(() => {
  cleanup();
});
