// Prints the shell's figures: process start to the main window shown (warm, FOLIOHARBOR_SKIP_SPLASH
// off: the card hands over through complete_splash as the interface does), and 1,000 sequential
// and 1,000 parallel log_diagnostic invokes beside the bare echo command in the same process.
// node shell_bench.mjs BINARY [RUNS]; inside xvfb-run.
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

const startup = [];
const figures = [];
for (let run = 0; run <= runs; run++) {
  const app = new App({ binary });
  const started = performance.now();
  console.error(`run ${run}: starting`);
  await app.start();
  console.error(`run ${run}: session`);
  // The interface's own start-up ends the card; this bench asks for it at once when the page is up.
  await app.waitFor("return document.readyState === 'complete';", 20000, 'the page');
  await app.run("invoke('complete_splash'); return true;");
  await app.waitForMainWindow();
  const shown = performance.now() - started;
  if (run > 0) startup.push(shown);  // the first run warms the caches
  if (run > 0) figures.push(await app.run(TIMING));
  await app.stop();
}
const pick = (key) => median(figures.map((f) => f[key]));
console.log(`start to main window shown (median of ${runs} warm runs, WebDriver session included): ${median(startup).toFixed(0)} ms`);
for (const mode of ['Sequential', 'Parallel']) {
  const echo = pick(`echo${mode}`);
  const log = pick(`log${mode}`);
  console.log(`1000 ${mode.toLowerCase()} invokes: log_diagnostic ${log.toFixed(1)} ms, bare echo ${echo.toFixed(1)} ms, ratio ${(log / echo).toFixed(2)}x (target <= 1.25x)`);
}
