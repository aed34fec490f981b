#!/usr/bin/python3
"""Dim shoots: apart_shoot.py's renderer, bursts shot in too little light.

    bench/cull_quality/dim_shoot.py OUT NAME [--jobs N]

NAME is dim0-dim11. Each person of the cast is shot twice a few seconds apart in the same dim
light (1.5-3.5 stops under), a sharp portrait and a burst with shake and defocus among its
frames, so that their faces are dark (read by their eyes' variance, whose grain reads as fine
detail) and a burst's blurred frames outnumber its sharp ones. dim0-dim2 (2.5-3.5 stops under)
were developed on; dim3-dim5 (1.5-3 stops) were made after the dark-face readings were set, to
check them; dim6-dim8 (2.5-3.5 stops, with faces too dark for any eye reading) after the reading
of such faces by their detail against their burst, to check that; dim9-dim11 (1.5-3.5 stops)
after dark faces were read by their blur width, to check that. Their truth carries the light's
exposure fault by apart_shoot.py's rules (1.5 stops under or a mean grey under 50: review; 3
stops or under 30: reject), as a photographer would judge these frames. Scored with
shoots_bench.py --folder OUT. Nothing here is drawn from the labelled set or the shared shoots.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import apart_shoot as A  # noqa: E402

# name -> (look of apart_shoot's shoot, seed, cast)
SHOOTS = {
    'dim0': (1, 910001, {'bride': 'dusk', 'groom': 'goatee', 'maid': 'fair', 'usher': 'smile', 'uncle': 'hat'}),
    'dim1': (2, 910002, {'bride': 'bearded', 'groom': 'dusk', 'maid': 'pilot', 'usher': 'specs', 'uncle': 'goatee'}),
    'dim2': (3, 910003, {'bride': 'hat', 'groom': 'fair', 'maid': 'dusk', 'usher': 'goatee', 'uncle': 'smile'}),
    'dim3': (1, 920011, {'bride': 'smile', 'groom': 'dusk', 'maid': 'goatee', 'usher': 'pilot', 'uncle': 'fair'}),
    'dim4': (2, 920022, {'bride': 'goatee', 'groom': 'hat', 'maid': 'dusk', 'usher': 'fair', 'uncle': 'bearded'}),
    'dim5': (3, 920033, {'bride': 'dusk', 'groom': 'smile', 'maid': 'hat', 'usher': 'goatee', 'uncle': 'pilot'}),
    'dim6': (1, 930016, {'bride': 'pilot', 'groom': 'smile', 'maid': 'bearded', 'usher': 'dusk', 'uncle': 'hat'}),
    'dim7': (2, 930027, {'bride': 'fair', 'groom': 'bearded', 'maid': 'smile', 'usher': 'hat', 'uncle': 'dusk'}),
    'dim8': (3, 930038, {'bride': 'goatee', 'groom': 'pilot', 'maid': 'specs', 'usher': 'fair', 'uncle': 'bearded'}),
    'dim9': (1, 940019, {'bride': 'specs', 'groom': 'dusk', 'maid': 'hat', 'usher': 'bearded', 'uncle': 'smile'}),
    'dim10': (2, 940029, {'bride': 'hat', 'groom': 'fair', 'maid': 'pilot', 'usher': 'goatee', 'uncle': 'dusk'}),
    'dim11': (3, 940039, {'bride': 'smile', 'groom': 'specs', 'maid': 'dusk', 'usher': 'pilot', 'uncle': 'fair'}),
}

STORIES = [
    [{}, {'blur': 'mild-motion'}, {'blur': 'strong'}, {'blur': 'strong'}],
    [{'blur': 'mild-defocus'}, {'blur': 'strong'}, {}, {'blur': 'strong'}],
    [{}, {'blur': 'micro'}, {'blur': 'mild-motion'}, {'blur': 'strong'}, {'blur': 'strong'}],
    [{}, {}, {'blur': 'micro'}, {'blur': 'mild-defocus'}],
    [{'blur': 'micro'}, {}, {'blur': 'strong'}],
    [{'blur': 'strong'}, {'blur': 'mild-motion'}, {}, {'blur': 'micro'}],
]


def dim_plan(shoot, evs):
    P = A.Plan(shoot)
    r = P.r
    roles = list(P.look['cast'])
    bodies = list(P.look['bodies'])
    for i, role in enumerate(roles * 2):
        ev = r.choice(evs)
        fw = r.choice((430, 560, 700))
        cx = r.uniform(0.35, 0.65)
        # The person's sharp portrait, then a burst a few seconds later in the same light.
        P.event(r.choice(bodies), [P.person(role, fw, cx, 0.4)], ev=ev)
        story = [dict(s) for s in STORIES[(i + shoot) % len(STORIES)]]
        P.event(r.choice(bodies), [P.person(role, fw, r.uniform(0.35, 0.65), 0.4)], n=len(story), story=story,
                ev=ev, gap=6, side=r.random() < 0.5, wb=r.random() < 0.5)
    return P


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('out')
    parser.add_argument('name', choices=sorted(SHOOTS))
    parser.add_argument('--jobs', type=int, default=3)
    args = parser.parse_args()
    shoot, seed, cast = SHOOTS[args.name]
    evs = {'dim3': (-1.5, -2.0, -2.5, -3.0), 'dim4': (-1.5, -2.0, -2.5, -3.0), 'dim5': (-1.5, -2.0, -2.5, -3.0),
           'dim9': (-1.5, -2.0, -2.5, -3.0, -3.5), 'dim10': (-1.5, -2.0, -2.5, -3.0, -3.5),
           'dim11': (-1.5, -2.0, -2.5, -3.0, -3.5)}.get(args.name, (-2.5, -3.0, -3.5))
    A.SHOOTS[shoot] = dict(A.SHOOTS[shoot], seed=seed, cast=cast, lids=A.LIDS)
    A.make_plan = lambda s: dim_plan(s, evs)
    sys.argv = [sys.argv[0], args.out, str(shoot), '--jobs', str(args.jobs)]
    A.main()


if __name__ == '__main__':
    main()
