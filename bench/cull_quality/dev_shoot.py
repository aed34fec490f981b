#!/usr/bin/python3
"""Development shoots: apart_shoot.py's renderer with seeds and casts of their own.

    bench/cull_quality/dev_shoot.py OUT NAME [--jobs N]

NAME is one of d0-d3 (casts spread over all eight photographs, one soft-skinned face each),
s0-s3 (both soft-skinned photographs in leading roles, under the looks with noise reduction
among them), g0-g1 (the photograph with glasses of its own in a leading role beside drawn
glasses) or c0-c3 (checks). Each takes the look (camera bodies, light, JPEG, noise reduction)
of one of apart_shoot.py's shoots, every lid drawing, and its own seed and cast, so its frames
are neither the apart shoots' nor the shared shoots'. The measures are developed and
calibrated on d0-d3 and s0-s3; g0-g1 were made after the glasses reading was set, to check it,
c0-c1 after every measure was set, and c2-c3 after a smear was read against the person's other
faces. They are scored with shoots_bench.py --folder OUT; the apart and shared shoots check the
measures.
Two runs make the same bytes, whatever the number of workers.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import apart_shoot  # noqa: E402

# name -> (look of apart_shoot's shoot, seed, cast, side light, white balance or None for the look's own)
SHOOTS = {
    'd0': (1, 777001, {'bride': 'smile', 'groom': 'goatee', 'maid': 'dusk', 'usher': 'hat', 'uncle': 'bearded'},
           0.5, (1.12, 1.0, 0.82)),
    'd1': (2, 778014, {'bride': 'specs', 'groom': 'pilot', 'maid': 'fair', 'usher': 'smile', 'uncle': 'dusk',
                       'aunt': 'hat'}, 0.7, (1.18, 1.0, 0.76)),
    'd2': (3, 779027, {'bride': 'bearded', 'groom': 'fair', 'maid': 'goatee', 'usher': 'specs', 'uncle': 'hat'},
           0.4, (0.9, 1.0, 1.1)),
    'd3': (1, 780040, {'bride': 'dusk', 'groom': 'hat', 'maid': 'specs', 'usher': 'pilot', 'uncle': 'goatee',
                       'aunt': 'fair'}, 0.6, (1.05, 1.0, 0.9)),
    's0': (3, 551003, {'bride': 'bearded', 'groom': 'smile', 'maid': 'pilot', 'usher': 'hat', 'uncle': 'goatee',
                       'aunt': 'fair'}, None, None),
    's1': (2, 555244, {'bride': 'smile', 'groom': 'pilot', 'maid': 'fair', 'usher': 'bearded', 'uncle': 'hat'},
           None, None),
    's2': (3, 559485, {'bride': 'fair', 'groom': 'bearded', 'maid': 'goatee', 'usher': 'specs', 'uncle': 'pilot',
                       'aunt': 'hat'}, None, None),
    's3': (1, 563726, {'bride': 'pilot', 'groom': 'goatee', 'maid': 'smile', 'usher': 'fair', 'uncle': 'bearded'},
           None, None),
    # Checks of the glasses reading, made after it was set: the photograph with glasses of its
    # own in a leading role beside drawn glasses.
    'g0': (2, 600123, {'bride': 'specs', 'groom': 'dusk', 'maid': 'pilot', 'usher': 'goatee', 'uncle': 'fair'},
           0.6, (1.1, 1.0, 0.85)),
    'g1': (3, 601456, {'bride': 'hat', 'groom': 'specs', 'maid': 'bearded', 'usher': 'smile', 'uncle': 'dusk',
                       'aunt': 'fair'}, None, None),
    # Checks of every measure, made after they were set: new casts under a harder side light and
    # a warmer cast than any shoot above (c0), and a cool one without noise reduction (c1).
    'c0': (3, 910201, {'bride': 'goatee', 'groom': 'fair', 'maid': 'smile', 'usher': 'specs', 'uncle': 'dusk',
                       'aunt': 'pilot'}, 0.75, (1.2, 1.0, 0.74)),
    'c1': (1, 911317, {'bride': 'hat', 'groom': 'bearded', 'maid': 'fair', 'usher': 'dusk', 'uncle': 'smile'},
           0.45, (0.92, 1.0, 1.08)),
    # Checks of the smear reading against a person's other faces, made after it was set: new
    # casts with the side-lit photograph in a leading role under the hardest side light of any
    # shoot (c2) and under a neutral one (c3).
    'c2': (2, 912431, {'bride': 'dusk', 'groom': 'specs', 'maid': 'hat', 'usher': 'bearded', 'uncle': 'goatee',
                       'aunt': 'smile'}, 0.8, (1.15, 1.0, 0.8)),
    'c3': (1, 913547, {'bride': 'fair', 'groom': 'dusk', 'maid': 'pilot', 'usher': 'smile', 'uncle': 'hat'},
           0.65, (1.0, 1.0, 1.0)),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('out')
    parser.add_argument('name', choices=sorted(SHOOTS))
    parser.add_argument('--jobs', type=int, default=3)
    args = parser.parse_args()
    shoot, seed, cast, side, wb = SHOOTS[args.name]
    look = dict(apart_shoot.SHOOTS[shoot], seed=seed, cast=cast, lids=apart_shoot.LIDS)
    if side is not None:
        look['side'] = side
    if wb is not None:
        look['wb'] = wb
    apart_shoot.SHOOTS[shoot] = look
    sys.argv = [sys.argv[0], args.out, str(shoot), '--jobs', str(args.jobs)]
    apart_shoot.main()


if __name__ == '__main__':
    main()
