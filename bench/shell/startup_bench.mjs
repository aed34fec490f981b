// Prints process start to interface ready for the application beside the same for a bare
// WebKitGTK page (bare-echo-app) started in the same X server, run for run in turn, warm (the
// first pair only warms the caches). "Ready" is, for the application, the moment its interface
// reports the first render done and the preferences and account loaded (the start-up trace's
// "splash-progress 2/90" line: the launch card may end from then on, and only its deliberate
// minimum time keeps it up longer); for the bare page, its script's first animation frame. Both
// are timed from the spawn to the line arriving here, so process start-up is in both.
// The first start in a fresh home is timed and printed on its own.
// xvfb-run -a node startup_bench.mjs APP_BINARY BARE_ECHO_BINARY [RUNS]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [binary, bareBinary, runsText] = process.argv.slice(2);
const runs = Number(runsText || 10);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const scratch = mkdtempSync(join(tmpdir(), 'corvane-startup-'));
// No desktop session bus: the keychain answers at once that there is none, as on a machine
// without one, instead of starting a bus under X.
const baseEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent', NO_AT_BRIDGE: '1' };

// Spawns the command and resolves with the milliseconds until `seen` matches a line of the
// stream it reads, once the process has ended: it is asked to quit (SIGTERM, which the
// application takes as a quit, so the next start in the same home finds a clean exit) and
// killed when it has not ended within 5 s.
function timeUntil(command, args, env, stream, seen) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    let ready = null;
    let failure = null;
    let exited = false;
    let stopping = false;
    const settle = () => (failure ? reject(failure) : resolve(ready));
    const timer = setTimeout(() => stop(new Error(`${command}: not ready after 30 s\n${text.slice(-2000)}`)), 30000);
    function stop(error) {
      if (stopping) return;
      stopping = true;
      clearTimeout(timer);
      if (error) failure = error;
      if (exited) return settle();
      child.kill(error ? 'SIGKILL' : 'SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), 5000).unref();
    }
    child[stream].on('data', (chunk) => {
      text += chunk;
      if (!stopping && seen.test(text)) {
        ready = performance.now() - started;
        stop(null);
      }
    });
    child.on('exit', () => {
      exited = true;
      if (!stopping) {
        stopping = true;
        clearTimeout(timer);
        failure = new Error(`${command} ended before it was ready\n${text.slice(-2000)}`);
      }
      settle();
    });
  });
}

// One home for every run of the application: the first (unmeasured) start makes its folders,
// settings and the migration's record as a photographer's first start does, and the measured
// starts are the ones of every day after. A fresh home per run would time the first start's
// one-time work (the migration's record is written durably) on every run.
function app() {
  const dir = join(scratch, 'home');
  const env = { ...baseEnv, HOME: dir, XDG_CONFIG_HOME: join(dir, '.config'), XDG_DATA_HOME: join(dir, '.local/share'),
    XDG_CACHE_HOME: join(dir, '.cache'), FOLIOHARBOR_STARTUP_TRACE: '1' };
  return timeUntil(binary, [], env, 'stderr', /\[startup\] splash-progress 2\/90/);
}

const script = join(scratch, 'ready.js');
writeFileSync(script, 'await new Promise((r) => requestAnimationFrame(() => r())); return { ready: true };');
function bare() {
  return timeUntil(bareBinary, [script], { ...baseEnv, HOME: scratch }, 'stdout', /"ready":true/);
}

let firstStart = 0;
const ours = [];
const theirs = [];
const ratios = [];
try {
  for (let run = 0; run <= runs; run++) {
    const a = await app();
    const b = await bare();
    if (run === 0) {
      firstStart = a;
      continue;
    }
    ours.push(a);
    theirs.push(b);
    ratios.push(a / b);
    console.log(`run ${run}: application ${a.toFixed(0)} ms, bare page ${b.toFixed(0)} ms, ratio ${(a / b).toFixed(2)}x`);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`start to interface ready (median of ${runs} warm runs in turn): application ${median(ours).toFixed(0)} ms ` +
  `(min ${Math.min(...ours).toFixed(0)}), bare WebKitGTK page ${median(theirs).toFixed(0)} ms ` +
  `(min ${Math.min(...theirs).toFixed(0)}), ratio ${median(ratios).toFixed(2)}x pair by pair (target <= 1.1x); load after the runs ${load}`);
console.log(`first start, fresh home and cold caches (folders, settings and the migration's record made; not in the figures above): ` +
  `${firstStart.toFixed(0)} ms`);
