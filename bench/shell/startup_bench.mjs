// Prints process start to interface ready for the application beside the same for a bare
// WebKitGTK page (bare-echo-app) started in the same X server, run for run in turn, warm (the
// first pair only warms the caches). "Ready" is, for the application, the moment its interface
// reports the first render done and the preferences and account loaded (the start-up trace's
// "splash-progress 2/90" line: the launch card may end from then on, and only its deliberate
// minimum time keeps it up longer); for the bare page, its script's first animation frame. Both
// are timed from the spawn to the line arriving here, so process start-up is in both.
// xvfb-run -a node startup_bench.mjs APP_BINARY BARE_ECHO_BINARY [RUNS]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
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
// stream it reads, then ends the process.
function timeUntil(command, args, env, stream, seen) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    let done = false;
    const timer = setTimeout(() => finish(new Error(`${command}: not ready after 30 s\n${text.slice(-2000)}`)), 30000);
    function finish(error, ms) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      child.kill('SIGKILL');
      if (error) reject(error);
      else resolve(ms);
    }
    child[stream].on('data', (chunk) => {
      text += chunk;
      if (seen.test(text)) finish(null, performance.now() - started);
    });
    child.on('exit', () => setTimeout(() => finish(new Error(`${command} ended before it was ready\n${text.slice(-2000)}`)), 50));
  });
}

let home = 0;
function app() {
  const dir = join(scratch, `home-${home++}`);
  const env = { ...baseEnv, HOME: dir, XDG_CONFIG_HOME: join(dir, '.config'), XDG_DATA_HOME: join(dir, '.local/share'),
    XDG_CACHE_HOME: join(dir, '.cache'), FOLIOHARBOR_STARTUP_TRACE: '1' };
  return timeUntil(binary, [], env, 'stderr', /\[startup\] splash-progress 2\/90/);
}

const script = join(scratch, 'ready.js');
writeFileSync(script, 'await new Promise((r) => requestAnimationFrame(() => r())); return { ready: true };');
function bare() {
  return timeUntil(bareBinary, [script], { ...baseEnv, HOME: scratch }, 'stdout', /"ready":true/);
}

const ours = [];
const theirs = [];
const ratios = [];
try {
  for (let run = 0; run <= runs; run++) {
    const a = await app();
    const b = await bare();
    if (run === 0) continue;
    ours.push(a);
    theirs.push(b);
    ratios.push(a / b);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`start to interface ready (median of ${runs} warm runs in turn): application ${median(ours).toFixed(0)} ms ` +
  `(min ${Math.min(...ours).toFixed(0)}), bare WebKitGTK page ${median(theirs).toFixed(0)} ms ` +
  `(min ${Math.min(...theirs).toFixed(0)}), ratio ${median(ratios).toFixed(2)}x pair by pair (target <= 1.1x)`);
