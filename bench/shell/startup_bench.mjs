// Prints process start to interface ready for the application beside the same for the floor
// entry (the application's program serving only React, one element, the settings read and the
// English catalog: what any first frame costs in this shell) and for a bare WebKitGTK page
// (bare-echo-app), all started in the same X server, round by round in turn, warm (the first
// round only warms the caches). "Ready" is, for the application and the floor, the start-up
// trace's "splash-progress 2/90" line (the interface: its first render committed with the
// preferences and account loaded, from when the launch card may end; the floor: the settings
// applied and its element committed); for the bare page, its script's first animation frame.
// All are timed from the spawn to the line arriving here, so process start-up is in each.
// The load is printed beside every round; the figures are medians of the rounds' ratios.
// The first start in a fresh home is timed and printed on its own.
// A start that the display refused is made again, not counted as a round's failure.
// tools/e2e/with-display.sh WxHxD node startup_bench.mjs APP_BINARY FLOOR_BINARY BARE_ECHO_BINARY [RUNS]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { retryRefused } from '../support/app_bench.mjs';

const [binary, floorBinary, bareBinary, runsText] = process.argv.slice(2);
const runs = Number(runsText || 10);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// The ranks around the middle that hold the median with about 95 % confidence (a round's
// ratio moves by ±0.1 from one start to the next, so 20 rounds place the median only to
// about ±0.03): the interval is printed beside the median it bounds.
function medianInterval(xs) {
  const sorted = [...xs].sort((a, b) => a - b);
  const reach = Math.ceil((1.96 * Math.sqrt(sorted.length)) / 2);
  const middle = Math.floor(sorted.length / 2);
  return [sorted[Math.max(0, middle - reach)], sorted[Math.min(sorted.length - 1, middle + reach)]];
}
const scratch = mkdtempSync(join(tmpdir(), 'corvane-startup-'));
// No desktop session bus: the keychain answers at once that there is none, as on a machine
// without one, instead of starting a bus under X.
const baseEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent', NO_AT_BRIDGE: '1' };

// Spawns the command and resolves with the milliseconds until `seen` matches a line of the
// stream it reads, once the process has ended: it is asked to quit (SIGTERM, which the
// application takes as a quit, so the next start in the same home finds a clean exit) and
// killed when it has not ended within 5 s. A failure carries the ends of both streams.
function timeUntil(command, args, env, stream, seen) {
  return retryRefused(command, () => timeOnce(command, args, env, stream, seen));
}

function timeOnce(command, args, env, stream, seen) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    let other = '';
    let ready = null;
    let failure = null;
    let exited = false;
    let stopping = false;
    const settle = () => (failure ? reject(failure) : resolve(ready));
    const output = () => `${text.slice(-2000)}${other.slice(-2000)}`;
    const timer = setTimeout(() => stop(new Error(`${command}: not ready after 30 s\n${output()}`)), 30000);
    function stop(error) {
      if (stopping) return;
      stopping = true;
      clearTimeout(timer);
      if (error) failure = error;
      if (exited) return settle();
      child.kill(error ? 'SIGKILL' : 'SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), 5000).unref();
    }
    child[stream === 'stdout' ? 'stderr' : 'stdout'].on('data', (chunk) => (other += chunk));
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
        failure = new Error(`${command} ended before it was ready\n${output()}`);
      }
      settle();
    });
  });
}

// One home for every run of the application: the first (unmeasured) start makes its folders,
// settings and the migration's record as a photographer's first start does, and the measured
// starts are the ones of every day after. A fresh home per run would time the first start's
// one-time work (the migration's record is written durably) on every run.
function app(program = binary, home = 'home') {
  const dir = join(scratch, home);
  const env = { ...baseEnv, HOME: dir, XDG_CONFIG_HOME: join(dir, '.config'), XDG_DATA_HOME: join(dir, '.local/share'),
    XDG_CACHE_HOME: join(dir, '.cache'), FOLIOHARBOR_STARTUP_TRACE: '1' };
  return timeUntil(program, [], env, 'stderr', /\[startup\] splash-progress 2\/90/);
}

const script = join(scratch, 'ready.js');
writeFileSync(script, 'await new Promise((r) => requestAnimationFrame(() => r())); return { ready: true };');
function bare() {
  return timeUntil(bareBinary, [script], { ...baseEnv, HOME: scratch }, 'stdout', /"ready":true/);
}

const floor = () => app(floorBinary, 'floor-home');
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const ms = (x) => `${x.toFixed(0)} ms`;

let firstStart = 0;
const ours = [];
const floors = [];
const theirs = [];
const toFloor = [];
const toBare = [];
const floorToBare = [];
const loads = [];
try {
  for (let run = 0; run <= runs; run++) {
    // The application and the floor take turns at going first.
    let a;
    let f;
    if (run % 2) {
      f = await floor();
      a = await app();
    } else {
      a = await app();
      f = await floor();
    }
    const b = await bare();
    if (run === 0) {
      firstStart = a;
      continue;
    }
    ours.push(a);
    floors.push(f);
    theirs.push(b);
    toFloor.push(a / f);
    toBare.push(a / b);
    floorToBare.push(f / b);
    loads.push(Number(load().split(' ')[0]));
    console.log(`run ${run}: application ${ms(a)}, floor entry ${ms(f)}, bare page ${ms(b)}; ` +
      `application/floor ${(a / f).toFixed(3)}x, application/bare ${(a / b).toFixed(2)}x, floor/bare ${(f / b).toFixed(2)}x; load ${load()}`);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`start to interface ready, medians of ${runs} warm rounds in turn: application ${ms(median(ours))} ` +
  `(min ${ms(Math.min(...ours))}), floor entry ${ms(median(floors))} (min ${ms(Math.min(...floors))}), ` +
  `bare WebKitGTK page ${ms(median(theirs))} (min ${ms(Math.min(...theirs))})`);
const [low, high] = medianInterval(toFloor);
console.log(`application to the floor entry ${median(toFloor).toFixed(3)}x round by round ` +
  `(95 % interval of that median ${low.toFixed(3)}-${high.toFixed(3)}x; target <= 1.03x); ` +
  `to the bare page ${median(toBare).toFixed(2)}x (the floor itself: ${median(floorToBare).toFixed(2)}x); ` +
  `load during the rounds ${Math.min(...loads).toFixed(2)}-${Math.max(...loads).toFixed(2)}, after them ${load()}`);
console.log(`first start, fresh home and cold caches (folders, settings and the migration's record made; not in the figures above): ` +
  `${ms(firstStart)}`);
