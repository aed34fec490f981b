// Prints the shell's figures: process start to the main window shown (warm, FOLIOHARBOR_SKIP_SPLASH
// off: the card hands over through complete_splash as the interface does), and 1,000 sequential
// and 1,000 parallel log_diagnostic invokes beside the bare echo command in the same process.
// node shell_bench.mjs BINARY [RUNS]; each run starts its own xvfb-run.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { App } from '../../tools/e2e/app-driver.mjs';

const [binary, runsText] = process.argv.slice(2);
const runs = Number(runsText || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const TIMING = `
  const log = { level: 'info', source: 'bench', message: 'round trip' };
  const time = async (f) => { const t0 = performance.now(); await f(); return performance.now() - t0; };
  const sequential = async (cmd, args) => { for (let i = 0; i < 1000; i++) await invoke(cmd, args); };
  const parallel = (cmd, args) => Promise.all(Array.from({ length: 1000 }, () => invoke(cmd, args)));
  await sequential('bench_echo', log);  // warm the path
  return {
    echoSequential: await time(() => sequential('bench_echo', log)),
    logSequential: await time(() => sequential('log_diagnostic', log)),
    echoParallel: await time(() => parallel('bench_echo', log)),
    logParallel: await time(() => parallel('log_diagnostic', log)),
  };`;

// One measured start per X server: a fresh display and driver for every run, as a cold desktop
// session would give, with the system's file caches warm from the run before.
async function one() {
  const app = new App({ binary });
  const started = performance.now();
  await app.start();
  // The interface's own start-up ends the card; this bench asks for it as soon as the page is up.
  await app.waitFor("return document.readyState === 'complete';", 20000, 'the page');
  await app.run("invoke('complete_splash'); return true;");
  await app.waitForMainWindow();
  const shown = performance.now() - started;
  const timing = await app.run(TIMING);
  await app.stop();
  process.stdout.write(`${JSON.stringify({ shown, ...timing })}\n`);
}

if (runsText === '--one') {
  await one();
  process.exit(0);
}

const startup = [];
const figures = [];
for (let run = 0; run <= runs; run++) {
  const child = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', process.execPath, fileURLToPath(import.meta.url), binary, '--one'], {
    encoding: 'utf8',
    timeout: 120000,
  });
  const line = (child.stdout || '').trim().split('\n').pop();
  if (child.status !== 0 || !line) throw new Error(`run ${run} failed: ${child.stderr}`);
  const result = JSON.parse(line);
  if (run === 0) continue;  // the first run warms the caches
  startup.push(result.shown);
  figures.push(result);
}
const pick = (key) => median(figures.map((f) => f[key]));
console.log(`start to main window shown (median of ${runs} warm runs, WebDriver session included): ${median(startup).toFixed(0)} ms`);
for (const mode of ['Sequential', 'Parallel']) {
  const echo = pick(`echo${mode}`);
  const log = pick(`log${mode}`);
  console.log(`1000 ${mode.toLowerCase()} invokes: log_diagnostic ${log.toFixed(1)} ms, bare echo ${echo.toFixed(1)} ms, ratio ${(log / echo).toFixed(2)}x (target <= 1.25x)`);
}
