#!/usr/bin/env python3
"""The culling verdicts on three wedding shoots made apart from the labelled set.

    bench/cull_quality/shoots_bench.py [--build build] [--shoots A,B0,B] [--apart 1,2,3] [--folder DIR]
                                       [--held-out FILE] [--list] [--save DIR]

Each shoot (shared/cull-shoots beside the checkout, or $CULL_SHOOTS_GENERATOR) is made once with its
gen-shoot.sh and kept in $CULL_SHOOTS_CACHE (default $XDG_CACHE_HOME/corvane-cull-shoots, else
~/.cache/corvane-cull-shoots), under a name keyed by the generator's checksum; a shoot whose files no longer
match its checksum list is made again. The shoots only check the measures: nothing is fitted
on them.

Every shoot runs as a new user runs it, through corvane-invoke in a fresh home:
cull_open_folder, cull_analyze (balanced) and cull_decide for the three presets. The figures
are read against the shoot's truth.json, per shoot, per person and per class, with the
targets beside them; --held-out names the output of bench_cull_quality, whose held-out
targets (leave one person out, seed 1) are printed beside them.

--apart names shoots of apart_shoot.py (rendered apart from the labelled set and from the shared
shoots, made once into the same cache under a name keyed by that script's checksum) to score
beside them, and --folder any folder holding frames and a truth.json of the same form; --shoots ''
leaves the shared shoots out. Shoots whose truth names each closed face's lid drawing also print
closed eyes flagged per lid drawing.
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PRESETS = ('strict', 'balanced', 'lenient')
GEN_FILES = ('gen-shoot.sh', 'shoot.py', 'rawtiff.py')

# The targets of the table (balanced).
TARGETS = [
    ('acceptable', 'verdicts a photographer accepts', '>=', 85.0),
    ('clean_demoted', 'fault-free frames demoted', '<=', 3.0),
    ('closed_flagged', 'closed eyes to review or reject', '>=', 85.0),
    ('strong_rejected', 'strong blur rejected where a reject is allowed', '>=', 90.0),
    ('best', 'best of series', '>=', 80.0),
    ('recall_lowest', 'faces >= 300 px found, lowest person', '>=', 95.0),
    ('open_read_closed_worst', 'open eyes read closed, worst person', '<=', 2.0),
]


def generator_dir():
    """$CULL_SHOOTS_GENERATOR, else shared/cull-shoots beside the checkout or one folder up."""
    if os.environ.get('CULL_SHOOTS_GENERATOR'):
        return os.environ['CULL_SHOOTS_GENERATOR']
    for up in (os.path.dirname(ROOT), os.path.dirname(os.path.dirname(ROOT))):
        here = os.path.join(up, 'shared', 'cull-shoots')
        if os.path.isfile(os.path.join(here, 'gen-shoot.sh')):
            return here
    sys.exit('no shoot generator: set CULL_SHOOTS_GENERATOR to the folder of gen-shoot.sh')


def generator_key(gen):
    h = hashlib.sha256()
    for name in GEN_FILES:
        with open(os.path.join(gen, name), 'rb') as f:
            h.update(name.encode() + b'\0' + f.read())
    return h.hexdigest()[:16]


def cache_dir():
    if os.environ.get('CULL_SHOOTS_CACHE'):
        return os.environ['CULL_SHOOTS_CACHE']
    base = os.environ.get('XDG_CACHE_HOME') or os.path.join(os.path.expanduser('~'), '.cache')
    return os.path.join(base, 'corvane-cull-shoots')


def checked(folder):
    """Whether the shoot in `folder` is whole: its checksum list matches every file."""
    listing = folder + '.sha256'
    if not os.path.isfile(listing) or not os.path.isfile(os.path.join(folder, 'truth.json')):
        return False
    return subprocess.run(['sha256sum', '-c', '--quiet', '--status', listing], cwd=folder).returncode == 0


def made_shoot(variant, gen, jobs):
    key = generator_key(gen)
    folder = os.path.join(cache_dir(), 'shoot-%s-%s' % (variant.lower(), key))
    if checked(folder):
        return folder, 0.0
    os.makedirs(cache_dir(), exist_ok=True)
    print('making shoot %s in %s (once, about 5 minutes)' % (variant, folder), flush=True)
    start = time.time()
    env = dict(os.environ, OUT=folder, JOBS=str(jobs), CULL_VARIANT=variant)
    log = folder + '.log'
    with open(log, 'w') as out:
        rc = subprocess.run(['bash', os.path.join(gen, 'gen-shoot.sh')], env=env, stdout=out, stderr=subprocess.STDOUT)
    if rc.returncode != 0 or not checked(folder):
        sys.exit('shoot %s could not be made (see %s)' % (variant, log))
    return folder, time.time() - start


def apart_key():
    with open(os.path.join(HERE, 'apart_shoot.py'), 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]


def made_apart(number, jobs):
    """Shoot `number` of apart_shoot.py, made once and kept by that script's checksum."""
    folder = os.path.join(cache_dir(), 'apart-%s-%s' % (number, apart_key()))
    if checked(folder):
        return folder, 0.0
    os.makedirs(cache_dir(), exist_ok=True)
    print('making apart shoot %s in %s (once, a few minutes)' % (number, folder), flush=True)
    start = time.time()
    log = folder + '.log'
    with open(log, 'w') as out:
        rc = subprocess.run(['/usr/bin/python3', os.path.join(HERE, 'apart_shoot.py'), folder, str(number),
                             '--jobs', str(jobs)], stdout=out, stderr=subprocess.STDOUT)
    if rc.returncode == 0:
        names = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
        with open(folder + '.sha256', 'w') as out:
            subprocess.run(['sha256sum'] + names, cwd=folder, stdout=out, check=True)
    if rc.returncode != 0 or not checked(folder):
        sys.exit('apart shoot %s could not be made (see %s)' % (number, log))
    return folder, time.time() - start


def run_product(invoke, folder, home):
    """open, analyze (balanced), decide for each preset: (open reply, results by preset, signals)."""
    script = os.path.join(home, 'script.txt')
    with open(script, 'w') as f:
        f.write('cull_open_folder %s\n' % json.dumps({'folder': folder}))
        settings = {'strictness': 'balanced', 'seriesDist': 0.2}
        f.write('cull_analyze %s\n' % json.dumps({'settings': settings, 'onProgress': '__CHANNEL__:1'}))
        for p in PRESETS:
            f.write('cull_decide %s\n' % json.dumps({'settings': {'strictness': p, 'seriesDist': 0.2}}))
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, 'data'),
               XDG_CACHE_HOME=os.path.join(home, 'cache'), XDG_CONFIG_HOME=os.path.join(home, 'config'))
    start = time.time()
    out = subprocess.run([invoke, '--script', script], env=env, capture_output=True, text=True)
    seconds = time.time() - start
    if out.returncode != 0:
        sys.exit('corvane-invoke failed: %s' % out.stderr[-2000:])
    lines = [json.loads(line) for line in out.stdout.splitlines() if line.strip().startswith('{')]
    replies = [line for line in lines if 'ok' in line or 'err' in line]
    if len(replies) != 2 + len(PRESETS) or any('err' in r for r in replies):
        sys.exit('unexpected replies: %s' % [r.get('err', 'ok') for r in replies])
    opened = replies[0]['ok']
    decided = {p: replies[2 + i]['ok'] for i, p in enumerate(PRESETS)}
    signals = None
    for root, _, files in os.walk(os.path.join(home, 'data')):
        for name in files:
            if name == opened['key'] + '.signals.json':
                with open(os.path.join(root, name)) as f:
                    signals = json.load(f)
    if signals is None:
        sys.exit('no signals file after the run')
    return opened, decided, signals, seconds


def stem(name):
    return os.path.splitext(name)[0].lower()


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    w = max(0.0, min(ax + aw, bx + bw) - max(ax, bx))
    h = max(0.0, min(ay + ah, by + bh) - max(ay, by))
    inter = w * h
    union = aw * ah + bw * bh - inter
    return inter / union if union > 0 else 0.0


def rect_of(r):
    if isinstance(r, dict):
        return [r['x'], r['y'], r['width'], r['height']]
    return list(r)


def pct(a, b):
    return 100.0 * a / b if b else float('nan')


def median_text(values):
    if not values:
        return '    -'
    v = sorted(values)
    m = v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2
    return '%.3f (%d)' % (m, len(v))


def ratio(a, b):
    return '%5.1f%% (%d/%d)' % (pct(a, b), a, b) if b else '    - (0/0)'


class Counts(dict):
    def add(self, key, hit, n=1):
        got, of = self.get(key, (0, 0))
        self[key] = (got + (1 if hit else 0), of + n)


def scene_reads(cull, signals):
    """Each frame's scene read (balanced), by frame name: what a blurred frame is compared with."""
    frames = signals.get('signals', [])
    out = subprocess.run([cull, 'scenes', '"balanced"', '0.2'], input=json.dumps(frames), capture_output=True,
                         text=True)
    if out.returncode != 0:
        return {}
    return {f['name']: r for f, r in zip(frames, json.loads(out.stdout)) if f and f.get('name') is not None}


def listing_moves(cull, signals):
    """The frames whose balanced verdict (level, reasons, best of series) moves when the shoot's
    frames are listed in another order (reversed, and every second one first): the same
    photographs, named or listed otherwise, must cull alike."""
    frames = [f for f in signals.get('signals', []) if f and f.get('name') is not None]

    def decided(listing):
        out = subprocess.run([cull, 'decide', '"balanced"', '0.2'], input=json.dumps(listing), capture_output=True,
                             text=True)
        if out.returncode != 0:
            return None
        return {f['name']: (r['level'], r['reasons'], r['seriesBest']) for f, r in zip(listing, json.loads(out.stdout))}

    base = decided(frames)
    moved = set()
    for listing in (frames[::-1], frames[1::2] + frames[0::2]):
        other = decided(listing)
        if base is None or other is None:
            return None
        moved |= {n for n in base if base[n] != other.get(n)}
    return sorted(moved)


def compared(sig, read):
    """Whether the rules have something to compare a blurred frame with: a sibling's detail for a
    smeared frame, the scene's sharpness otherwise (without it a blur is a review at most)."""
    large = [f['detail'] for f in sig.get('faces') or [] if (f.get('widthPx') or 0) >= 150 and
             f.get('detail') is not None]
    smeared = bool(large) and all(d <= 0.015 for d in large)
    return read.get('siblingDetail') is not None if smeared else read.get('sceneSharpness') is not None


BLUR_RANK = {'micro': 1, 'mild': 2, 'moderate': 3, 'strong': 4, 'severe': 5}


def blur_rank(rec):
    return max([BLUR_RANK.get(d['level'], 0) for d in rec['degradations'] if d['kind'] in ('motion', 'defocus')],
               default=0)


def truth_equals(truth, burst):
    """The burst's members the truth ranks alike with its best: no reject fault, every eye open,
    blurred no more than the best (before its earliest-first tie-break)."""
    best = next((r for r in truth['frames'] if r['stem'] == burst['best']), None)
    if best is None:
        return {burst['best']}
    return {r['stem'] for r in truth['frames']
            if r['burst'] == burst['id'] and r['verdict'] != 'reject' and
            all(f['eyes'] == 'open' for f in r['faces']) and blur_rank(r) == blur_rank(best)} | {burst['best']}


LEVEL_ORDER = {'reject': 0, 'review': 1, 'keep': 2}


def presets_crossed(opened, decided):
    """The frames whose level in a stricter preset lies above their level in a looser one."""
    names = {f['index']: f['name'] for f in opened['frames']}
    levels = [{v['index']: LEVEL_ORDER[v['level']] for v in decided[p]} for p in PRESETS]
    return [names.get(i, str(i)) for i in sorted(levels[0])
            if not levels[0][i] <= levels[1].get(i, 2) <= levels[2].get(i, 2)]


def score(truth, opened, decided, signals, scene=None):
    scene = scene or {}
    frames_by_stem = {}
    for rec in truth['frames']:
        frames_by_stem[rec['stem'].lower()] = rec
    names = {f['index']: f['name'] for f in opened['frames']}
    sig_by_name = {}
    for s in signals.get('signals', []):
        if s and s.get('name') is not None:
            sig_by_name[s['name']] = s
    figures = {}
    misread, wrong = [], []
    for preset, results in decided.items():
        c = Counts()
        people = {}
        kinds = Counts()
        lids = Counts()
        widths = {}  # (burst, person): the found box's width over the truth's, member by member
        series_best = {}
        by_stem = {}
        for r in results:
            name = names.get(r['index'])
            rec = frames_by_stem.get(stem(name)) if name else None
            if rec is None:
                continue
            by_stem.setdefault(rec['stem'], []).append((r, name))
        for st, rows in by_stem.items():
            rec = frames_by_stem[st.lower()]
            for r, name in rows:
                level = r['level']
                sig = sig_by_name.get(name, {})
                c.add('acceptable', level in rec['acceptable'])
                if level not in rec['acceptable'] and preset == 'balanced':
                    wrong.append('%s %s (%s; truth %s): %s %s' % (
                        name, ','.join(rec['reasons']) or 'fault-free',
                        ', '.join('%s %s' % (d['kind'], d['level']) for d in rec['degradations']) or 'untouched',
                        '/'.join(rec['acceptable']), level, ','.join(r.get('reasons', []))))
                blur = [d for d in rec['degradations'] if d['kind'] in ('motion', 'defocus')]
                for reason in rec['reasons'] or ['none']:
                    kinds.add(reason, level in rec['acceptable'])
                # Fault-free: no fault at all, not even a micro blur that only ranks lower.
                if not rec['reasons'] and not blur:
                    c.add('clean_demoted', level != 'keep')
                if 'eyesClosed' in rec['reasons']:
                    c.add('closed_flagged', level in ('review', 'reject'))
                    # Read as a blink, not excused as a head turned or looking down, or a face beside.
                    c.add('closed_as_blink', 'eyesClosed' in r.get('reasons', []))
                levels = {d['level'] for d in blur}
                # The decision rules reject a blurred frame from its judged faces (150 px and more) at
                # full size (a source of 3,000 px and more); a frame without such a face gets a
                # note at most.
                judged = any((f.get('widthPx') or 0) >= 150 for f in sig.get('faces') or [])
                if levels & {'strong', 'severe'} and judged and (sig.get('sourceLongEdge') or 0) >= 3000:
                    # The rules reject a blur only against a frame of its scene to compare it with;
                    # a frame with none (a review at most) counts apart, unless its burst holds a
                    # frame less blurred that the scene should have offered.
                    alone = not any(other['burst'] == rec['burst'] and other['stem'] != rec['stem'] and
                                    not ({d['level'] for d in other['degradations'] if d['kind'] in
                                          ('motion', 'defocus')} & {'strong', 'severe'})
                                    for other in truth['frames'])
                    uncompared = name in scene and not compared(sig, scene[name])
                    c.add('strong_blur_all', level == 'reject')
                    if not (alone and uncompared):
                        c.add('strong_rejected', level == 'reject')
                    if level != 'reject' and uncompared:
                        c.add('strong_uncompared', True)
                if 'mild' in levels:
                    c.add('mild_flagged', level in ('review', 'reject'))
                c.add('rejects', level == 'reject')
                if r.get('seriesBest') and r.get('seriesSize', 1) > 1:
                    series_best.setdefault(rec['burst'], []).append(rec['stem'])
                # Faces: found, and how their eyes read.
                engine = [(rect_of(f['rect']), f) for f in r.get('faces', [])]
                sfaces = sig.get('faces') or []
                # False faces: found where the truth has no face at all, and anywhere else.
                stray = sum(1 for er, _ in engine if all(overlap(er, tf['rect']) < 0.25 for tf in rec['faces']))
                for key in ('false_faces',) + (('false_people_free',) if not rec['faces'] else ()):
                    got, of = c.get(key, (0, 0))
                    c[key] = (got + stray, of + 1)
                for tf in rec['faces']:
                    person = tf['person']
                    p = people.setdefault(person, Counts())
                    best, match = 0.0, None
                    for er, ef in engine:
                        o = overlap(er, tf['rect'])
                        if o > best:
                            best, match = o, ef
                    found = best >= 0.25
                    if tf['width_px'] >= 300:
                        p.add('recall', found)
                    if not found:
                        continue
                    if rec.get('burst_size', 1) > 1:
                        widths.setdefault((rec['burst'], person), []).append(rect_of(match['rect'])[2] /
                                                                             tf['rect'][2])
                    roll = None
                    for sf in sfaces:
                        if overlap(rect_of(sf['rect']), rect_of(match['rect'])) > 0.9:
                            roll = sf.get('roll')
                            # A sharp face's eye reading (before the rules' allowance for ISO noise),
                            # by ISO: what grain adds to it, person by person.
                            if (not rec['reasons'] and not blur and sf.get('eyeSharp') is not None and
                                    tf['width_px'] >= 300):
                                contrast = max(sf.get('eyeContrast') or 1.0, 1.0)
                                iso = sig.get('iso') or 0
                                band = 'iso_low' if iso <= 250 else 'iso_high'
                                p.setdefault(band, []).append(sf['eyeSharp'] / (contrast * contrast))
                    tilted = roll is not None and abs(roll) > 0.17
                    mark = match.get('eyes')
                    if tf['eyes'] == 'open' and mark in ('ok', 'warn', 'bad'):
                        p.add('open_read_closed', mark == 'bad')
                        if mark == 'bad' and preset == 'balanced':
                            misread.append('%s (%s, %s)' % (name, person, ', '.join(
                                '%s %s' % (d['kind'], d['level']) for d in blur) or 'sharp'))
                        p.add('open_read_half', mark == 'warn')
                    if tf['eyes'] == 'closed':
                        p.add('closed_face_flagged', mark in ('bad', 'warn'))
                        if tf.get('lid'):
                            lids.add(tf['lid'], level in ('review', 'reject'))
                        c.add('closed_tilted' if tilted else 'closed_upright', level in ('review', 'reject'))
        for burst in truth['bursts']:
            if not burst.get('best'):
                continue
            bests = series_best.get(burst['id'], [])
            c.add('best', bests == [burst['best']])
            # The truth's rule picks the least blurred open-eyed member without a reject fault and,
            # among equals, the earliest; a pick among those equals is counted apart.
            c.add('best_equal', len(bests) == 1 and bests[0] in truth_equals(truth, burst))
        recall = [pct(*p['recall']) for p in people.values() if p.get('recall', (0, 0))[1]]
        reads = [pct(*p['open_read_closed']) for p in people.values() if p.get('open_read_closed', (0, 0))[1]]
        spreads = [max(w) / min(w) for w in widths.values() if len(w) > 1 and min(w) > 0]
        figures[preset] = dict(counts=c, people=people, kinds=kinds, lids=lids, misread=misread, wrong=wrong,
                               box_spreads=spreads,
                               recall_lowest=min(recall) if recall else float('nan'),
                               open_read_closed_worst=max(reads) if reads else float('nan'))
    return figures


def value_of(fig, key):
    if key in ('recall_lowest', 'open_read_closed_worst'):
        return fig[key]
    got, of = fig['counts'].get(key, (0, 0))
    return pct(got, of)


def text_of(fig, key):
    if key == 'recall_lowest':
        return '%5.1f%%' % fig[key]
    if key == 'open_read_closed_worst':
        return '%5.1f%%' % fig[key]
    return ratio(*fig['counts'].get(key, (0, 0)))


def met(value, op, target):
    if value != value:  # nothing to count
        return True
    return value >= target if op == '>=' else value <= target


def held_out_lines(path):
    """The targets blocks of a bench_cull_quality run other than the fitted one."""
    if not path:
        return []
    lines, keep = [], False
    with open(path) as f:
        for line in f:
            if line.startswith('targets ('):
                keep = not line.startswith('targets (fitted')
            elif not line.startswith('  ['):
                keep = keep and line.startswith('  ')
            if keep or line.startswith('held-out targets'):
                lines.append(line.rstrip('\n'))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--shoots', default='A,B0,B')
    parser.add_argument('--apart', default='', help='shoots of apart_shoot.py to score too, e.g. 1,2,3')
    parser.add_argument('--folder', action='append', default=[], help='a made shoot folder with its truth.json')
    parser.add_argument('--jobs', type=int, default=4, help='render workers when a shoot is made')
    parser.add_argument('--held-out', help='output of bench_cull_quality to print beside')
    parser.add_argument('--keep-home', action='store_true')
    parser.add_argument('--list', action='store_true', help='list the frames whose verdict is not acceptable')
    parser.add_argument('--save', metavar='DIR', help='write each shoot\'s replies and signals to DIR/SHOOT.json')
    args = parser.parse_args()
    invoke = os.path.join(args.build, 'bin', 'corvane-invoke')
    cull = os.path.join(args.build, 'bin', 'corvane-cull')
    print('load before: %s' % open('/proc/loadavg').read().strip())
    shoots = []
    if args.shoots:
        gen = generator_dir()
        shoots += [(v, lambda v=v: made_shoot(v, gen, args.jobs)) for v in args.shoots.split(',')]
    if args.apart:
        shoots += [('apart ' + n, lambda n=n: made_apart(n, args.jobs)) for n in args.apart.split(',')]
    shoots += [(os.path.basename(os.path.normpath(d)), lambda d=d: (d, 0.0)) for d in args.folder]
    table = {}
    for variant, make in shoots:
        folder, made = make()
        with open(os.path.join(folder, 'truth.json')) as f:
            truth = json.load(f)
        home = tempfile.mkdtemp(prefix='cull-shoot-home-')
        opened, decided, signals, seconds = run_product(invoke, folder, home)
        if not args.keep_home:
            subprocess.run(['rm', '-rf', home])
        if args.save:
            os.makedirs(args.save, exist_ok=True)
            with open(os.path.join(args.save, variant.replace(' ', '-') + '.json'), 'w') as f:
                json.dump({'folder': folder, 'opened': opened, 'decided': decided, 'signals': signals}, f)
        figures = score(truth, opened, decided, signals, scene_reads(cull, signals))
        table[variant] = figures
        b = figures['balanced']
        print('\nshoot %s: %d frames opened, analysed and decided in %.1f s%s (%s)' %
              (variant, len(opened['frames']), seconds, ', made in %.0f s' % made if made else '', folder))
        for key, what, op, target in TARGETS:
            v = value_of(b, key)
            print('  [%s] %-48s %s %s %.0f%%' % ('met' if met(v, op, target) else 'MISSED', what, text_of(b, key), op,
                                               target))
        rejects = [figures[p]['counts'].get('rejects', (0, 0))[0] for p in PRESETS]
        ordered = rejects[0] > rejects[1] > rejects[2]
        print('  [%s] presets in order: rejects strict %d > balanced %d > lenient %d' %
              ('met' if ordered else 'MISSED', *rejects))
        crossed = presets_crossed(opened, decided)
        print('  frames a stricter preset rates above a looser one: %d%s' %
              (len(crossed), ' (%s)' % ', '.join(crossed) if crossed else ''))
        moves = listing_moves(cull, signals)
        print('  verdicts moved by listing the frames in another order: %s' %
              ('not read' if moves is None else '%d%s' % (len(moves), ' (%s)' % ', '.join(moves) if moves else '')))
        c = b['counts']
        print('  false faces (balanced): %d on %d frames without people, %d on all %d frames' %
              (*c.get('false_people_free', (0, 0)), *c.get('false_faces', (0, 0))))
        print('  strong blur not rejected with nothing in its scene to compare it with (a review at most): %d; '
              'every strongly blurred frame rejected: %s' %
              (c.get('strong_uncompared', (0, 0))[0], ratio(*c.get('strong_blur_all', (0, 0)))))
        print("  best of series, the pick among the truth's equal members (its earliest-first tie-break aside): %s" %
              ratio(*c.get('best_equal', (0, 0))))
        print('  mild blur review or reject %s; closed eyes flagged, upright heads %s, tilted over 0.17 rad %s' %
              (ratio(*c.get('mild_flagged', (0, 0))), ratio(*c.get('closed_upright', (0, 0))),
               ratio(*c.get('closed_tilted', (0, 0)))))
        print('  closed eyes read as a blink ("eyesClosed"), not excused as a turn, a look down or a face beside: %s' %
              ratio(*c.get('closed_as_blink', (0, 0))))
        for p in PRESETS:
            pc = figures[p]['counts']
            print('  %-8s acceptable %s  clean demoted %s  closed flagged %s  strong rejected %s  best %s' %
                  (p, ratio(*pc.get('acceptable', (0, 0))), ratio(*pc.get('clean_demoted', (0, 0))),
                   ratio(*pc.get('closed_flagged', (0, 0))), ratio(*pc.get('strong_rejected', (0, 0))),
                   ratio(*pc.get('best', (0, 0)))))
        print('  per person (balanced):')
        for person, p in sorted(b['people'].items()):
            print('    %-8s recall >= 300 px %s  open eyes read closed %s, half %s  closed eyes flagged %s' %
                  (person, ratio(*p.get('recall', (0, 0))), ratio(*p.get('open_read_closed', (0, 0))),
                   ratio(*p.get('open_read_half', (0, 0))), ratio(*p.get('closed_face_flagged', (0, 0)))))
        print('  eye sharpness of fault-free faces >= 300 px, median (frames), ISO up to 250 / over 250:')
        for person, p in sorted(b['people'].items()):
            low, high = p.get('iso_low', []), p.get('iso_high', [])
            if low or high:
                print('    %-8s %s / %s' % (person, median_text(low), median_text(high)))
        if b['wrong'] and args.list:
            print('  not acceptable (balanced):\n    %s' % '\n    '.join(b['wrong']))
        if b['misread']:
            print('  open eyes read closed (balanced): %s' % '; '.join(b['misread']))
        spreads = sorted(b['box_spreads'])
        if spreads:
            # The same-moment rule allows a face's width to change by exp(0.15 x 1.5) = 1.25x.
            print('  one face, one box: the same face\'s box width across a burst, largest over smallest: '
                  'median %.2f, worst %.2f; over 1.25x in %d of %d bursts' %
                  (spreads[len(spreads) // 2], spreads[-1], sum(1 for v in spreads if v > 1.25), len(spreads)))
        if b['lids']:
            print('  closed eyes to review or reject, by lid drawing (balanced):')
            for lid, (got, of) in sorted(b['lids'].items()):
                print('    %-18s %s' % (lid, ratio(got, of)))
        print('  per class (balanced, acceptable):')
        for kind, (got, of) in sorted(b['kinds'].items()):
            print('    %-14s %s' % (kind, ratio(got, of)))
    print('\nbalanced | target | %s' % ' | '.join(table))
    for key, what, op, target in TARGETS:
        print('%s | %s %.0f%% | %s' % (what, op, target, ' | '.join(text_of(f['balanced'], key).strip()
                                                                  for f in table.values())))
    everything = all(met(value_of(f['balanced'], k), op, t) for f in table.values() for k, _, op, t in TARGETS)
    print('shoot targets: %s' % ('all met' if everything else 'NOT all met'))
    lines = held_out_lines(args.held_out)
    if lines:
        print('\nthe labelled set, held out (%s):' % args.held_out)
        print('\n'.join(lines))
    print('load after: %s' % open('/proc/loadavg').read().strip())


if __name__ == '__main__':
    main()
