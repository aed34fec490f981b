// Prints the shell's figures: process start to the main window shown (warm, FOLIOHARBOR_SKIP_SPLASH
// off: the card hands over through complete_splash as the interface does), and 1,000 sequential
// and 1,000 parallel invokes of log_diagnostic and of bench_echo (which replies its arguments),
// and one echo of 20,000 photo records (a large project's photo list)
// through our shell and dispatcher, beside the same echo answered by a bare WebKit page whose own
// script message handler replies without any of our code (bare-echo-app). The ratio to the bare
// echo is our overhead.
// node shell_bench.mjs APP_BINARY BARE_ECHO_BINARY [RUNS]; each run starts an X server of its own
// (tools/e2e/with-display.sh), and a run whose start the display refused is made again.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App } from '../../tools/e2e/app-driver.mjs';
import { retryRefused } from '../support/app_bench.mjs';

const [binary, bareBinary, runsText] = process.argv.slice(2);
const runs = Number(runsText || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The body of an async function with `invoke` in scope; the same text runs in both pages. The
// commands take turns over five rounds and each keeps its median, so a passing stall of the
// machine weighs on no one command.
const timing = (commands) => `
  const log = { level: 'info', source: 'bench', message: 'round trip' };
  const time = async (f) => { const t0 = performance.now(); await f(); return performance.now() - t0; };
  const sequential = async (cmd) => { for (let i = 0; i < 1000; i++) await invoke(cmd, log); };
  const parallel = (cmd) => Promise.all(Array.from({ length: 1000 }, () => invoke(cmd, log)));
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const commands = ${JSON.stringify(commands)};
  await sequential(commands[0]);  // warm the path
  const rounds = {};
  for (let round = 0; round < 5; round++) {
    for (const cmd of commands) (rounds[cmd + 'Sequential'] ??= []).push(await time(() => sequential(cmd)));
    for (const cmd of commands) (rounds[cmd + 'Parallel'] ??= []).push(await time(() => parallel(cmd)));
  }
  // One large reply: 20,000 photo records (about 9.5 MB of JSON), echoed three times.
  const rows = Array.from({ length: 20000 }, (_, i) => ({ id: 'p' + i, absolutePath: '/photos/shoot/IMG_' + i + '.jpg',
    fileName: 'IMG_' + i + '.jpg', fileSizeBytes: 5000000, fastFingerprint: 'abcdef0123456789', widthPx: 6000,
    heightPx: 4000, aspectRatio: 1.5, capturedAtIso: '2026-06-01T12:00:00Z', cameraModel: 'R5', isMissing: false }));
  const large = [];
  for (let i = 0; i < 3; i++) large.push(await time(async () => {
    const echoed = await invoke(commands[0], rows);
    if (!Array.isArray(echoed) || echoed.length !== rows.length) throw new Error('the large echo came back short');
  }));
  rounds[commands[0] + 'Large'] = large;
  return Object.fromEntries(Object.entries(rounds).map(([key, xs]) => [key, median(xs)]));`;

// One measured start per X server: a fresh display and driver for every run, as a cold desktop
// session would give, with the system's file caches warm from the run before.
async function one() {
  const app = new App({ binary });
  const started = performance.now();
  // The application's own output (where GTK says the display refused it) is in the driver's.
  await app.start().catch(async (error) => {
    const log = app.driverLog ?? '';
    await app.stop().catch(() => undefined);
    throw new Error(`${error.message}\n${log.slice(-2000)}`);
  });
  // The interface's own start-up ends the card; this bench asks for it as soon as the page is up.
  await app.waitFor("return document.readyState === 'complete';", 20000, 'the page');
  await app.run("invoke('complete_splash'); return true;");
  await app.waitForMainWindow();
  const shown = performance.now() - started;
  const ours = await app.run(timing(['bench_echo', 'log_diagnostic']));
  await app.stop();

  const folder = mkdtempSync(join(tmpdir(), 'corvane-bench-'));
  const script = join(folder, 'timing.js');
  writeFileSync(script, timing(['bare_echo']));
  const bare = spawnSync(bareBinary, [script], { encoding: 'utf8', timeout: 60000 });
  rmSync(folder, { recursive: true, force: true });
  const line = (bare.stdout || '').trim().split('\n').pop();
  if (bare.status !== 0 || !line) throw new Error(`bare echo failed: ${bare.stderr}`);
  const baseline = JSON.parse(line);
  if (baseline.error) throw new Error(`bare echo page: ${baseline.error}`);
  process.stdout.write(`${JSON.stringify({ shown, ...ours, ...baseline })}\n`);
}

if (runsText === '--one') {
  await one();
  process.exit(0);
}

const startup = [];
const figures = [];
const withDisplay = fileURLToPath(new URL('../../tools/e2e/with-display.sh', import.meta.url));
for (let run = 0; run <= runs; run++) {
  const result = await retryRefused(`run ${run}`, async () => {
    const child = spawnSync(withDisplay, ['1280x1024x24', process.execPath, fileURLToPath(import.meta.url), binary, bareBinary, '--one'], {
      encoding: 'utf8',
      timeout: 180000,
    });
    const line = (child.stdout || '').trim().split('\n').pop();
    if (child.status !== 0 || !line) throw new Error(`run ${run} failed: ${child.stderr}`);
    return JSON.parse(line);
  });
  if (run === 0) continue;  // the first run warms the caches
  startup.push(result.shown);
  figures.push(result);
}
const pick = (key) => median(figures.map((f) => f[key]));
console.log(`one echo of 20,000 photo records: bare WebKit echo ${pick('bare_echoLarge').toFixed(0)} ms, our echo ${pick('bench_echoLarge').toFixed(0)} ms (replies travel as JSON text)`);
console.log(`start to main window shown (median of ${runs} warm runs, WebDriver session included): ${median(startup).toFixed(0)} ms`);
for (const mode of ['Sequential', 'Parallel']) {
  const bare = pick(`bare_echo${mode}`);
  const echo = pick(`bench_echo${mode}`);
  const log = pick(`log_diagnostic${mode}`);
  console.log(
    `1000 ${mode.toLowerCase()} invokes: bare WebKit echo ${bare.toFixed(1)} ms, our echo ${echo.toFixed(1)} ms (${(echo / bare).toFixed(2)}x), ` +
      `log_diagnostic ${log.toFixed(1)} ms (${(log / bare).toFixed(2)}x; target <= 1.25x)`,
  );
}
