// Prints how long corvane-invoke takes from exec to exit for a few quick commands, each run
// with a fresh HOME (no settings, no data folders), beside the start of /bin/true from the
// same loop, so the difference is the program's own start-up and one command.
// node cold_start.mjs CORVANE_INVOKE [RUNS]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [binary, runsText] = process.argv.slice(2);
const runs = Number(runsText || 100);

function figures(label, run) {
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    const home = mkdtempSync(join(tmpdir(), 'corvane-cold-'));
    const t0 = process.hrtime.bigint();
    const result = run(home);
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    rmSync(home, { recursive: true, force: true });
    if (result.status !== 0) throw new Error(`${label}: exit ${result.status} ${result.stdout}${result.stderr}`);
    times.push(ms);
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(1);
  console.log(`${label.padEnd(36)} min ${at(0)} ms  median ${at(0.5)} ms  p90 ${at(0.9)} ms  (${runs} runs)`);
}

const env = (home) => ({ HOME: home, PATH: '/usr/bin:/bin' });
figures('/bin/true (process start alone)', (home) => spawnSync('/bin/true', [], { env: env(home) }));
for (const command of ['get_default_album', 'list_recent_projects', 'get_preferences']) {
  figures(`corvane-invoke ${command}`, (home) => spawnSync(binary, [command, '{}'], { env: env(home), encoding: 'utf8' }));
}
