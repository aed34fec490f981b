// Prints how long corvane-invoke takes from exec to exit for a few quick commands, each run
// with a fresh HOME (no settings, no data folders), beside the start of /bin/true timed in
// the same loop: every round runs the anchor and then each command once, so a change of load
// during the run weighs on both alike. The difference is the program's own start-up and one
// command; the last line compares the slowest median with the target (5 ms and 5 times the
// anchor).
// node cold_start.mjs CORVANE_INVOKE [RUNS]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

const [binary, runsText] = process.argv.slice(2);
const runs = Number(runsText || 100);
const targetMs = 5;
const targetRatio = 5;

const env = (home) => ({ HOME: home, PATH: '/usr/bin:/bin' });
const rows = [
  { label: '/bin/true (process start alone)', run: (home) => spawnSync('/bin/true', [], { env: env(home) }) },
  ...['get_default_album', 'list_recent_projects', 'get_preferences'].map((command) => ({
    label: `corvane-invoke ${command}`,
    run: (home) => spawnSync(binary, [command, '{}'], { env: env(home), encoding: 'utf8' }),
  })),
];

function timed(row) {
  const home = mkdtempSync(join(tmpdir(), 'corvane-cold-'));
  const t0 = process.hrtime.bigint();
  const result = row.run(home);
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  rmSync(home, { recursive: true, force: true });
  if (result.status !== 0) throw new Error(`${row.label}: exit ${result.status} ${result.stdout}${result.stderr}`);
  return ms;
}

const times = rows.map(() => []);
const loadBefore = loadavg()[0];
for (let i = 0; i < runs; i += 1) rows.forEach((row, k) => times[k].push(timed(row)));

const at = (list, q) => list[Math.min(list.length - 1, Math.floor(q * list.length))];
times.forEach((list) => list.sort((a, b) => a - b));
const anchor = at(times[0], 0.5);
rows.forEach((row, k) => {
  const list = times[k];
  const ratio = k === 0 ? '' : `  ${(at(list, 0.5) / anchor).toFixed(1)}× the anchor`;
  console.log(
    `${row.label.padEnd(36)} min ${at(list, 0).toFixed(1)} ms  median ${at(list, 0.5).toFixed(1)} ms  ` +
      `p90 ${at(list, 0.9).toFixed(1)} ms${ratio}  (${runs} runs)`,
  );
});
const slowest = Math.max(...times.slice(1).map((list) => at(list, 0.5)));
const met = slowest <= targetMs && slowest <= targetRatio * anchor;
console.log(
  `slowest median ${slowest.toFixed(1)} ms, ${(slowest / anchor).toFixed(1)}× the anchor: ` +
    `${met ? 'meets' : 'misses'} the target of ${targetMs} ms and ${targetRatio}×` +
    `  (load average ${loadBefore.toFixed(1)} before, ${loadavg()[0].toFixed(1)} after)`,
);
