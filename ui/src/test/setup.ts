// Shared set-up for the interface tests: unmount rendered trees after each test.
import { cleanup } from '@testing-library/react';
import { afterEach, beforeAll } from 'vitest';
import { loadAllCatalogs } from '../i18n';

// The page fetches the catalogs other than English right after it starts; tests have them all.
beforeAll(() => loadAllCatalogs());

afterEach(() => {
  cleanup();
});
