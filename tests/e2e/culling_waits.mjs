// Waits the culling scenarios share.

/** Waits for the culling workspace and for its measuring to end. */
export async function measured(app, ms = 150000) {
  await app.waitFor(`return Boolean(document.querySelector('[data-testid="culling-workspace"]'));`, 20000, 'the culling workspace');
  await app.waitFor(`return !document.querySelector('[data-testid="cull-progress"]');`, ms, 'the end of measuring');
}
