#!/usr/bin/python3
"""The eyes of development shoots as a `bench_eye_state features` list.

    bench/cull_quality/dev_eyes.py LIST FOLDER...

Each FOLDER is a shoot dev_shoot.py made. Every face of 260 px and more whose eyes the truth
calls open or closed becomes a line: the frame, the person (the training renderings' name for
the face photograph, so that leaving a person out of the fit leaves out their faces here too),
the state, the lid drawing (none for open eyes), the renderings (the shoot, side and warm
light, glasses, tilt, a hand, the blur) and the face's centre and width as fractions of the
frame. `bench_eye_state table LIST` then prints the eye robustness table on the shoots' own lid
drawings; `bench_eye_state features LIST OUT` gives eye_state_train.py their eyes (from d0-d3
and s0-s3 only: g0-g1 and the apart and shared shoots check the model).
"""

import json
import os
import sys

# The shoots' face photographs under the names eye_state_render.py gives their people.
PERSON = {'hat': 'portrait', 'pilot': 'astronaut', 'bearded': 'face_swapped', 'fair': 'fair', 'dusk': 'downcast',
          'specs': 'glasses', 'goatee': 'detailed', 'smile': 'three-quarter'}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[1], 'w') as out:
        out.write('# path\tperson\tstate\tdrawing\trendering\tcx\tcy\tface width\n')
        for folder in sys.argv[2:]:
            with open(os.path.join(folder, 'truth.json')) as f:
                truth = json.load(f)
            for rec in truth['frames']:
                for face in rec['faces']:
                    if face['width_px'] < 260 or face['eyes'] not in ('open', 'closed'):
                        continue
                    x, y, w, h = face['rect']
                    tags = ['dev ' + os.path.basename(os.path.normpath(folder))]
                    if rec['light']['side']:
                        tags.append('side light')
                    if rec['light']['white_balance']:
                        tags.append('warm')
                    if face['glasses']:
                        tags.append('glasses')
                    if abs(face['tilt_deg']) > 5:
                        tags.append('tilted')
                    if face['hand']:
                        tags.append('hand')
                    tags += ['%s %s' % (d['level'], d['kind']) for d in rec['degradations']]
                    drawing = face['lid'] if face['eyes'] == 'closed' else 'none'
                    out.write('%s\t%s\t%s\t%s\t%s\t%.5f\t%.5f\t%.5f\n' %
                              (os.path.join(folder, rec['files'][0]), PERSON[face['photo']], face['eyes'], drawing,
                               ','.join(tags), x + w / 2, y + h / 2, w))


if __name__ == '__main__':
    main()
