import { describe, expect, it } from 'vitest';
import { topicAddress } from './helpTopics';

const BASE = 'https://corvane.app/';

describe('help topic addresses', () => {
  it.each([
    ['index', 'en', `${BASE}en/help/`],
    ['index', 'tr', `${BASE}yardim/`],
    ['printCheck', 'de', `${BASE}de/help/print-check/`],
    ['printCheck', 'tr', `${BASE}yardim/baski-kontrolu/`],
    ['shareImages', 'fr', `${BASE}fr/help/social-images/`],
    ['noSuchTopic', 'es', `${BASE}es/help/`],
  ])('%s in %s', (topic, language, address) => {
    expect(topicAddress(BASE, topic, language)).toBe(address);
  });
});
