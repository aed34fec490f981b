// The spread-count rule the album studio, its flow dialogs, storyboard and strip apply.
import { DEFAULT_SPREAD_RULE } from '../../engine/album';

/** The spread-count rule in force; the lab's rule replaces the default once lab resolution is wired. */
export function currentSpreadRule() {
  return DEFAULT_SPREAD_RULE;
}
