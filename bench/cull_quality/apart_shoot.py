#!/usr/bin/python3
"""Whole shoots rendered apart from the labelled set and from the shared check shoots.

    bench/cull_quality/apart_shoot.py OUT SHOOT [--jobs N] [--only STEM,...]

SHOOT is 1, 2 or 3: three shoots with their own seeds, casts and looks. OUT is emptied and
receives the camera JPEGs (EXIF capture data of two bodies) and truth.json, in the form the
shared shoots' truth files have, so shoots_bench.py scores them the same way. Nothing here is
fitted on; the shoots exist to check the culling measures on pictures they were not made on.

What these shoots render their own way (none of it is drawn so in the labelled set or the
shared shoots):
  - the people: the face photographs Debian ships (opencv-doc, python3-skimage), one of them
    (the hat portrait of faceDetection.png) seen nowhere else, cut out along their own outline
    (GrabCut), cast in other roles in each shoot, in group frames of two and three;
  - closed lids, four ways: skin inpainted over the eye from its surround with separate lashes;
    the same with no lashes showing; a band of the person's own lid skin moved down over the
    eye with a lash line; and either of those with its edge tilted across the eye;
  - heads tilted 12-24 degrees with a hand near the face, glasses (rims, bridge, lens glint),
    soft-skinned faces (skin smoothed, eyes and edges kept);
  - light: side light across the faces, warm or cool white balance, vignetting;
  - the camera: signal-dependent noise, noise reduction, sharpening, JPEG at 4:4:4 or 4:2:2
    chroma and other qualities;
  - blur: a ladder of clean, micro (5 px of shake along a curved path), mild (14 px shake or
    a 3.5 px defocus), strong (a 12 px defocus, also behind a sharp hand), the defocus a disk
    softened as a lens softens it;
  - bursts in which the same face keeps its size (a few pixels of hand shake between frames).

Verdict rules of the truth (what a careful photographer does, whatever program is used):
  blur: micro ranks below an untouched frame and is no fault of its own; mild: review
  {review, reject}; strong: reject {reject}. Closed eyes on any face: reject {reject, review}.
  Exposure (EV applied in linear light; grey measured on the picture at a 1620 px long edge):
  EV >= +2 or a blown fraction (grey >= 250) >= 0.25: reject {reject, review}; EV >= +1 or
  blown >= 0.05: review {review, keep}; EV <= -3 or mean grey < 30: reject {reject, review};
  EV <= -1.5 or mean grey < 50: review {review, keep}.
  A frame takes the worst verdict of its faults; its acceptable set is the intersection over
  its faults. In a burst (one body, frames 1/6 s apart) the best is the member without a reject
  fault and with every eye open that has the least blur, the earliest among equals; it is keep
  when it has no fault. Every other fault-free member is a near-duplicate: review {review,
  reject, keep}. A frame alone with no fault: keep {keep}.

Needs python3-numpy, python3-opencv, python3-pil, opencv-doc, python3-skimage (Debian 12).
"""

import argparse
import json
import math
import multiprocessing
import os
import random
import shutil
import sys

import cv2
import numpy as np
from PIL import Image

cv2.setNumThreads(1)

HTML = '/usr/share/doc/opencv-doc/opencv4/html/'
SKIMAGE = '/usr/lib/python3/dist-packages/skimage/data/'
W, H = 6000, 4000
BURST_STEP = 1.0 / 6.0

# The photographs: file, crop (x, y, w, h) or None, face box (x, y, side) in the crop, the eyes
# (centre x, centre y, corner-to-corner width) in the crop, whether the face is soft (little fine
# skin detail of its own), and what to mend first ('green-box': a drawn rectangle inpainted).
PHOTOS = {
    'hat': (HTML + 'faceDetection.png', None, (211, 202, 188), [(265.5, 272.5, 36.7), (334.5, 273.5, 32.4)],
            False, 'green-box'),
    'pilot': (SKIMAGE + 'astronaut.png', None, (173, 63, 102), [(202.0, 100.6, 21.6), (247.0, 104.1, 20.2)],
              True, None),
    'bearded': (HTML + 'face_swapped.jpg', None, (84, 67, 138), [(128.5, 120.8, 23.8), (180.0, 123.5, 22.0)],
                True, None),
    'fair': (HTML + '12.jpg', (8, 8, 500, 456), (106, 19, 330), [(203.5, 154.5, 51.0), (324.5, 151.5, 51.0)],
             False, None),
    'dusk': (HTML + '05.jpg', (8, 8, 500, 456), (115, 104, 305), [(197.0, 219.0, 44.6), (329.0, 226.0, 41.8)],
             False, None),
    'specs': (HTML + 'example.jpg', (4, 4, 377, 572), (26, 160, 326), [(106.0, 281.5, 50.0), (256.5, 286.5, 50.0)],
              False, None),
    'goatee': (HTML + '230501201_1.jpg', None, (110, 208, 382), [(233.0, 361.0, 50.4), (360.5, 355.0, 48.2)],
               False, None),
    'smile': (HTML + '227943776_1.jpg', None, (112, 94, 186), [(172.0, 167.8, 30.2), (233.0, 171.6, 28.8)],
              False, None),
}

LIDS = ('inpainted-lashes', 'inpainted-bare', 'skin-band', 'tilted-band', 'tilted-inpainted')

BLUR = {'micro': ('motion', 5), 'mild-motion': ('motion', 14), 'mild-defocus': ('defocus', 3.5),
        'strong': ('defocus', 12), 'strong-motion': ('motion', 60)}
BLUR_LEVEL = {'micro': 'micro', 'mild-motion': 'mild', 'mild-defocus': 'mild', 'strong': 'strong',
              'strong-motion': 'strong'}
BLUR_RANK = {None: 0, 'micro': 1, 'mild': 2, 'strong': 4}

# Per shoot: seed, cast (role -> photograph), bodies, look.
SHOOTS = {
    1: dict(seed=20260321, cast={'bride': 'hat', 'groom': 'dusk', 'maid': 'pilot', 'usher': 'bearded',
                                 'uncle': 'specs'},
            bodies={'F': ('Fernhill', 'Fernhill X2', 'FX2-30117', '_DSF'), 'P': ('Palmer', 'Palmer S9', 'S9-5521',
                                                                                    'P10')},
            quality=(93, 0), nr=False, wb=(1.10, 1.0, 0.84), side=0.55, vignette=0.25, lids=LIDS[:3]),
    2: dict(seed=20260404, cast={'bride': 'fair', 'groom': 'smile', 'maid': 'hat', 'usher': 'goatee',
                                 'uncle': 'pilot'},
            bodies={'F': ('Fernhill', 'Fernhill X2', 'FX2-30944', '_DSF'), 'P': ('Palmer', 'Palmer S9', 'S9-6003',
                                                                                    'P10')},
            quality=(88, 1), nr=True, wb=(0.88, 1.0, 1.14), side=0.35, vignette=0.4, lids=LIDS[2:]),
    3: dict(seed=20260509, cast={'bride': 'pilot', 'groom': 'specs', 'maid': 'bearded', 'usher': 'dusk',
                                 'uncle': 'fair', 'aunt': 'smile'},
            bodies={'F': ('Fernhill', 'Fernhill X2', 'FX2-31502', '_DSF'), 'P': ('Palmer', 'Palmer S9', 'S9-7210',
                                                                                    'P10')},
            quality=(90, 1), nr=True, wb=(1.16, 1.0, 0.78), side=0.65, vignette=0.3, lids=LIDS),
}


# ----------------------------------------------------------------------------- people

def srgb_to_lin(v):
    return np.power(np.clip(v, 0, 255) / 255.0, 2.2).astype(np.float32)


def lin_to_srgb(v):
    return (np.power(np.clip(v, 0, 1), 1 / 2.2) * 255.0).astype(np.float32)


def load_photo(name):
    path, crop, _, _, _, mend = PHOTOS[name]
    im = cv2.imread(path, cv2.IMREAD_COLOR)
    if im is None:
        sys.exit('missing face photograph %s (opencv-doc, python3-skimage)' % path)
    if mend == 'green-box':
        b, g, r = [im[..., i].astype(int) for i in range(3)]
        mask = ((g > r + 30) & (g > b + 30)).astype(np.uint8) * 255
        mask = cv2.dilate(mask, np.ones((3, 3), np.uint8))
        im = cv2.inpaint(im, mask, 3, cv2.INPAINT_TELEA)
    if crop:
        x, y, w, h = crop
        im = im[y:y + h, x:x + w]
    return np.ascontiguousarray(im)


def person_matte(im, face):
    """The person's outline, feathered, 0..1: GrabCut within a head-and-shoulders region (the face
    itself always the person's, what lies well outside that region never)."""
    x, y, s = face
    h, w = im.shape[:2]
    cx = int(x + s / 2)
    mask = np.full((h, w), cv2.GC_BGD, np.uint8)
    cv2.ellipse(mask, (cx, int(y + 0.48 * s)), (int(0.85 * s), int(1.0 * s)), 0, 0, 360, cv2.GC_PR_BGD, -1)
    cv2.ellipse(mask, (cx, int(y + 2.0 * s)), (int(1.3 * s), int(1.0 * s)), 0, 0, 360, cv2.GC_PR_BGD, -1)
    cv2.ellipse(mask, (cx, int(y + 0.45 * s)), (int(0.66 * s), int(0.82 * s)), 0, 0, 360, cv2.GC_PR_FGD, -1)
    cv2.ellipse(mask, (cx, int(y + 1.75 * s)), (int(0.95 * s), int(0.75 * s)), 0, 0, 360, cv2.GC_PR_FGD, -1)
    cv2.ellipse(mask, (cx, int(y + 0.55 * s)), (int(0.36 * s), int(0.5 * s)), 0, 0, 360, cv2.GC_FGD, -1)
    bgd, fgd = np.zeros((1, 65), np.float64), np.zeros((1, 65), np.float64)
    # GrabCut seeds its colour models from OpenCV's per-thread generator; reset it, so that the
    # matte does not depend on which frames the same worker rendered before.
    cv2.setRNGSeed(0)
    try:
        cv2.grabCut(im, mask, None, bgd, fgd, 4, cv2.GC_INIT_WITH_MASK)
    except cv2.error:
        pass
    fg = np.where((mask == cv2.GC_FGD) | (mask == cv2.GC_PR_FGD), 1.0, 0.0).astype(np.float32)
    # Only the piece joined to the face, its holes filled.
    n, labels = cv2.connectedComponents((fg > 0.5).astype(np.uint8))
    if n > 2:
        fg = (labels == labels[int(y + s / 2), cx]).astype(np.float32)
    fg = cv2.morphologyEx(fg, cv2.MORPH_CLOSE, np.ones((int(s * 0.08) | 1,) * 2, np.uint8))
    fg = cv2.GaussianBlur(fg, (0, 0), max(1.0, s * 0.015))
    # Fade at the photograph's edges (not at the bottom, where the body goes on).
    yy, xx = np.mgrid[:h, :w]
    edge = np.minimum(np.minimum(xx, w - 1 - xx), yy).astype(np.float32)
    return fg * np.clip(edge / max(2.0, s * 0.04), 0, 1)


def eye_ellipse(eye):
    cx, cy, ew = eye
    return (cx, cy), (0.5 * ew, 0.24 * ew)


def draw_lashes(canvas, eye, tilt, rng, count, colour, edge_y):
    """Separate lashes from the lid's edge (a thin dark margin), each its own length, curve
    and lean, drawn at 4x and antialiased."""
    cx, cy, ew = eye
    up = 4
    x0, y0 = int(cx - ew), int(cy - ew)
    size = int(2 * ew) + 1
    big = np.zeros((size * up, size * up), np.float32)
    t = math.radians(tilt)

    def to_px(px, py):
        rx = px * math.cos(t) - py * math.sin(t)
        ry = px * math.sin(t) + py * math.cos(t)
        return (cx + rx - x0) * up, (cy + ry - y0) * up

    def edge(u):  # the lid's edge, sagging in its middle
        return u * 1.0 * ew, edge_y + 0.09 * ew * (1 - (2 * u) ** 2)

    margin = np.array([to_px(*edge(u)) for u in np.linspace(-0.5, 0.5, 24)], np.int32).reshape(-1, 1, 2)
    cv2.polylines(big, [margin], False, 0.7, max(1, int(round(0.02 * ew * up))), cv2.LINE_AA)
    for i in range(count):
        u = (i + 0.5) / count - 0.5 + rng.uniform(-0.3, 0.3) / count
        ex, ey = edge(u)
        length = ew * rng.uniform(0.08, 0.16) * (1 - 0.5 * abs(2 * u))
        lean = 1.1 * u + rng.uniform(-0.25, 0.25)
        curl = rng.uniform(0.2, 0.5)
        pts = []
        for k in range(6):
            f = k / 5
            pts.append(to_px(ex + lean * length * f, ey + length * f * (1 - curl * f)))
        pts = np.array(pts, np.int32).reshape(-1, 1, 2)
        cv2.polylines(big, [pts], False, rng.uniform(0.6, 1.0), max(1, int(round(0.011 * ew * up))), cv2.LINE_AA)
    small = cv2.resize(big, (size, size), interpolation=cv2.INTER_AREA)
    ya, xa = max(0, y0), max(0, x0)
    yb, xb = min(canvas.shape[0], y0 + size), min(canvas.shape[1], x0 + size)
    if yb <= ya or xb <= xa:
        return
    a = np.clip(small[ya - y0:yb - y0, xa - x0:xb - x0] * 1.3, 0, 0.9)[..., None]
    canvas[ya:yb, xa:xb] = canvas[ya:yb, xa:xb] * (1 - a) + np.array(colour, np.float32) * a


def close_lids(im, eyes, style, rng):
    """Both eyes of the photograph closed, drawn in `style` (one of LIDS)."""
    out = im.astype(np.float32).copy()
    tilted = style.startswith('tilted')
    for eye in eyes:
        cx, cy, ew = eye
        tilt = rng.choice((-1, 1)) * rng.uniform(9, 16) if tilted else rng.uniform(-2, 2)
        (ex, ey), (ax, ay) = eye_ellipse(eye)
        mask = np.zeros(im.shape[:2], np.uint8)
        cv2.ellipse(mask, (int(round(ex)), int(round(ey))), (int(ax * 1.15), int(ay * 1.35)), tilt, 0, 360, 255, -1)
        skin_dark = np.median(out[int(cy + 0.45 * ew):int(cy + 0.75 * ew), int(cx - 0.3 * ew):int(cx + 0.3 * ew)]
                              .reshape(-1, 3), axis=0)
        lash_colour = skin_dark * 0.22
        if 'inpainted' in style:
            filled = cv2.inpaint(np.clip(out, 0, 255).astype(np.uint8), mask, max(3, int(ew * 0.2)),
                                 cv2.INPAINT_TELEA).astype(np.float32)
            # The lid's roundness: a little light across its middle, shade toward its edge; and
            # the skin's own fine texture, which inpainting smooths away.
            shade = np.zeros(im.shape[:2], np.float32)
            cv2.ellipse(shade, (int(ex), int(ey - 0.05 * ew)), (int(ax * 0.8), int(ay * 0.7)), tilt, 0, 360, 1.0, -1)
            shade = cv2.GaussianBlur(shade, (0, 0), max(1.0, ew * 0.12))
            grain = np.random.default_rng(rng.randrange(1 << 30)).standard_normal(im.shape[:2]).astype(np.float32)
            grain = cv2.GaussianBlur(grain, (0, 0), max(0.6, ew * 0.02))
            filled *= (0.94 + 0.09 * shade + 0.04 * grain)[..., None]
        else:
            # A band of the person's own lid skin (between the eye and the brow) drawn down over
            # the eye, as a closing lid unfolds: each row of the eye takes a row of that band.
            h, w = im.shape[:2]
            yy, xx = np.mgrid[:h, :w].astype(np.float32)
            t = math.radians(tilt)
            # Along the lid (u) and down across it (v), in eye widths from the eye's centre.
            u = ((xx - ex) * math.cos(t) + (yy - ey) * math.sin(t)) / ew
            v = (-(xx - ex) * math.sin(t) + (yy - ey) * math.cos(t)) / ew
            top = -0.62
            src_v = top + (np.clip(v, -0.34, 0.34) + 0.34) / 0.68 * 0.24
            sx = ex + (u * math.cos(t) - src_v * math.sin(t)) * ew
            sy = ey + (u * math.sin(t) + src_v * math.cos(t)) * ew
            band = cv2.remap(out, sx.astype(np.float32), sy.astype(np.float32), cv2.INTER_LINEAR,
                             borderMode=cv2.BORDER_REPLICATE)
            # Stray hairs of the brow and lashes in that band are combed out (a median across a
            # few pixels), the skin's tone left as it is.
            k = max(3, int(ew * 0.16) | 1)
            band = cv2.medianBlur(np.clip(band, 0, 255).astype(np.uint8), k).astype(np.float32)
            # Matched to the skin right around the eye, so the band's edges do not show.
            ring = cv2.dilate(mask, np.ones((int(ew * 0.3) | 1,) * 2, np.uint8)) - mask
            inner = band[mask > 0].mean(axis=0)
            around = out[ring > 0].mean(axis=0)
            filled = band * (around / np.maximum(inner, 1.0))
        soft = cv2.GaussianBlur(mask.astype(np.float32) / 255.0, (0, 0), max(0.7, ew * 0.04))[..., None]
        out = out * (1 - soft) + filled * soft
        # The lid's edge: separate lashes, a lash line, or nothing that shows.
        edge_y = 0.1 * ew
        if style in ('inpainted-lashes', 'tilted-inpainted'):
            draw_lashes(out, eye, tilt, rng, rng.randint(14, 22), lash_colour, edge_y)
        elif 'band' in style:
            line = np.zeros(im.shape[:2], np.float32)
            cv2.ellipse(line, (int(ex), int(ey + edge_y - 0.03 * ew)), (int(0.52 * ew), int(0.12 * ew)), tilt, 8, 172,
                        1.0, max(1, int(round(0.045 * ew))), cv2.LINE_AA)
            line = cv2.GaussianBlur(line, (0, 0), max(0.5, ew * 0.015))[..., None] * 0.85
            out = out * (1 - line) + lash_colour * line
    return np.clip(out, 0, 255)


def add_glasses(im, eyes, face, rng):
    """Rims round both eyes, a bridge, the temples, a faint lens tint and a glint on one lens."""
    out = im.astype(np.float32).copy()
    x, y, s = face
    rim = np.zeros(im.shape[:2], np.float32)
    thick = max(1, int(round(0.011 * s)))
    centres = []
    for cx, cy, ew in eyes:
        a, b = int(ew * 0.95), int(ew * 0.62)
        cv2.ellipse(rim, (int(cx), int(cy + 0.05 * ew)), (a, b), 0, 0, 360, 1.0, thick, cv2.LINE_AA)
        centres.append((cx, cy, a, b))
    (lx, ly, la, _), (rx, ry, ra, _) = sorted(centres)
    cv2.line(rim, (int(lx + la), int(ly)), (int(rx - ra), int(ry)), 1.0, thick, cv2.LINE_AA)
    cv2.line(rim, (int(lx - la), int(ly)), (int(x - 0.02 * s), int(ly + 0.03 * s)), 1.0, thick, cv2.LINE_AA)
    cv2.line(rim, (int(rx + ra), int(ry)), (int(x + 1.02 * s), int(ry + 0.03 * s)), 1.0, thick, cv2.LINE_AA)
    rim = cv2.GaussianBlur(rim, (0, 0), 0.6)[..., None]
    colour = np.array(rng.choice(((40, 38, 36), (70, 80, 95), (150, 150, 155))), np.float32)
    lens = np.zeros(im.shape[:2], np.float32)
    for cx, cy, a, b in centres:
        cv2.ellipse(lens, (int(cx), int(cy)), (a, b), 0, 0, 360, 1.0, -1)
    lens = cv2.GaussianBlur(lens, (0, 0), 1.0)[..., None]
    out = out * (1 - 0.06 * lens)
    # A glint: a soft bright streak across one lens.
    cx, cy, a, b = centres[rng.randrange(2)]
    glint = np.zeros(im.shape[:2], np.float32)
    cv2.line(glint, (int(cx - 0.5 * a), int(cy - 0.6 * b)), (int(cx + 0.1 * a), int(cy + 0.5 * b)), 1.0,
             max(2, int(0.25 * a)))
    glint = cv2.GaussianBlur(glint, (0, 0), max(1.0, 0.12 * a))[..., None] * lens * 0.35
    out = out + (255 - out) * glint
    return out * (1 - rim) + colour * rim


def soften_skin(im, face):
    """A smooth, made-up skin: edge-preserving smoothing over the face; eyes and edges stay."""
    x, y, s = face
    sm = cv2.bilateralFilter(np.clip(im, 0, 255).astype(np.uint8), max(5, int(s * 0.05)) | 1, 22,
                             max(3.0, s * 0.03)).astype(np.float32)
    m = np.zeros(im.shape[:2], np.float32)
    cv2.ellipse(m, (int(x + s / 2), int(y + s * 0.55)), (int(s * 0.5), int(s * 0.62)), 0, 0, 360, 1.0, -1)
    m = cv2.GaussianBlur(m, (0, 0), s * 0.05)[..., None]
    return im * (1 - 0.85 * m) + sm * 0.85 * m


_person_cache = {}


def person_source(name, eyes_state, lid, glasses, soft, lid_seed):
    key = (name, eyes_state, lid, glasses, soft, lid_seed)
    if key in _person_cache:
        return _person_cache[key]
    im = load_photo(name).astype(np.float32)
    _, _, face, eyes, _, _ = PHOTOS[name]
    if soft:
        im = soften_skin(im, face)
    if eyes_state == 'closed':
        im = close_lids(im, eyes, lid, random.Random(lid_seed))
    if glasses:
        im = add_glasses(im, eyes, face, random.Random(lid_seed + 7))
    mkey = ('matte', name)
    if mkey not in _person_cache:
        _person_cache[mkey] = person_matte(load_photo(name), face)
    out = (im, _person_cache[mkey])
    if len(_person_cache) > 24:
        for k in [k for k in _person_cache if k[0] != 'matte']:
            del _person_cache[k]
    _person_cache[key] = out
    return out


# ----------------------------------------------------------------------------- hands

def draw_hand(shape, face_w, at, angle, skin, rng):
    """A hand (palm, four fingers, thumb) as colour and cover, in frame pixels around `at`."""
    h, w = shape
    u = face_w
    size = int(1.6 * u)
    x0, y0 = int(at[0] - size / 2), int(at[1] - size / 2)
    cover = np.zeros((size, size), np.float32)
    c = size / 2
    t = math.radians(angle)

    def pt(px, py):  # hand units (x across, y toward the fingertips) -> local pixels
        rx = px * math.cos(t) - py * math.sin(t)
        ry = px * math.sin(t) + py * math.cos(t)
        return int(c + rx * u), int(c - ry * u)

    palm = np.array([pt(-0.24, -0.35), pt(0.24, -0.35), pt(0.27, 0.12), pt(-0.26, 0.14)], np.int32)
    cv2.fillConvexPoly(cover, palm, 1.0, cv2.LINE_AA)
    creases = np.zeros_like(cover)
    for i, (fx, length) in enumerate(((-0.19, 0.36), (-0.065, 0.42), (0.065, 0.40), (0.19, 0.31))):
        a, b = pt(fx, 0.1), pt(fx + 0.02 * (i - 1.5), 0.1 + length)
        cv2.line(cover, a, b, 1.0, max(2, int(0.105 * u)), cv2.LINE_AA)
        if i:
            m1, m2 = pt(fx - 0.065, 0.16), pt(fx - 0.063, 0.1 + 0.8 * length)
            cv2.line(creases, m1, m2, 1.0, max(1, int(0.012 * u)), cv2.LINE_AA)
    cv2.line(cover, pt(0.25, -0.2), pt(0.43, 0.1), 1.0, max(2, int(0.12 * u)), cv2.LINE_AA)
    cover = cv2.GaussianBlur(cover, (0, 0), 0.8)
    # Shading: darker toward the outline, a crease between the fingers.
    inside = cv2.distanceTransform((cover > 0.5).astype(np.uint8), cv2.DIST_L2, 5)
    shade = 0.72 + 0.28 * np.clip(inside / (0.08 * u), 0, 1)
    shade *= 1 - 0.35 * cv2.GaussianBlur(creases, (0, 0), 0.7)
    colour = np.array(skin, np.float32)[None, None, :] * shade[..., None]
    # Skin texture.
    colour *= (1 + cv2.GaussianBlur(np.random.default_rng(rng.randrange(1 << 30)).standard_normal(
        (size, size)).astype(np.float32), (0, 0), 1.2) * 0.05)[..., None]
    ya, xa, yb, xb = max(0, y0), max(0, x0), min(h, y0 + size), min(w, x0 + size)
    return (ya, xa, yb, xb), colour[ya - y0:yb - y0, xa - x0:xb - x0], cover[ya - y0:yb - y0, xa - x0:xb - x0]


# ----------------------------------------------------------------------------- frames

def background(spec, uw, uh, seed):
    """A scene behind the people, rendered at a quarter and enlarged (an out-of-focus background)."""
    rng = np.random.default_rng(seed)
    qw, qh = uw // 4, uh // 4
    kind, tint = spec
    yy, xx = np.mgrid[:qh, :qw].astype(np.float32)
    base = np.array(tint, np.float32)
    if kind == 'wall':
        img = np.ones((qh, qw, 3), np.float32) * base * (0.75 + 0.35 * (yy / qh))[..., None]
        for _ in range(4):
            x = rng.uniform(0, qw)
            img[:, int(x):int(x + qw * 0.02)] *= 0.85
        cv2.circle(img, (int(qw * rng.uniform(0.1, 0.9)), int(qh * 0.2)), int(qh * 0.25), tuple(float(v) for v in
                   base * 1.5), -1)
        img = cv2.GaussianBlur(img, (0, 0), qw * 0.01)
    elif kind == 'garden':
        img = np.zeros((qh, qw, 3), np.float32)
        for octave, weight in ((64, 0.5), (16, 0.3), (4, 0.2)):
            n = rng.standard_normal((qh // octave + 2, qw // octave + 2, 1)).astype(np.float32)
            img += cv2.resize(n, (qw, qh), interpolation=cv2.INTER_CUBIC)[..., None] * weight
        img = base * (0.8 + 0.5 * img)
        for _ in range(40):
            r = int(rng.uniform(qh * 0.01, qh * 0.04))
            cv2.circle(img, (int(rng.uniform(0, qw)), int(rng.uniform(0, qh * 0.7))), r,
                       tuple(float(v) for v in base * 1.8), -1, cv2.LINE_AA)
        img = cv2.GaussianBlur(img, (0, 0), 2.0)
    elif kind == 'hall':
        img = np.ones((qh, qw, 3), np.float32) * base
        horizon = int(qh * 0.55)
        for i in range(-20, 21):
            cv2.line(img, (qw // 2 + i * qw // 40, horizon), (qw // 2 + i * qw // 6, qh), tuple(float(v) for v in
                     base * 0.7), 2, cv2.LINE_AA)
        img[:horizon] *= 0.8
        for _ in range(12):
            cv2.circle(img, (int(rng.uniform(0, qw)), int(rng.uniform(0, horizon))), int(qh * 0.03),
                       (240, 220, 170), -1, cv2.LINE_AA)
        img = cv2.GaussianBlur(img, (0, 0), 1.5)
    else:  # a photograph, enlarged
        photo = cv2.imread(kind, cv2.IMREAD_COLOR)
        s = max(qw / photo.shape[1], qh / photo.shape[0])
        photo = cv2.resize(photo, (int(photo.shape[1] * s) + 1, int(photo.shape[0] * s) + 1),
                           interpolation=cv2.INTER_CUBIC).astype(np.float32)
        img = photo[:qh, :qw] * (base / 128.0)
    big = cv2.resize(np.clip(img, 0, 255), (uw, uh), interpolation=cv2.INTER_CUBIC)
    # Fine texture of the scene (the quarter-size rendering has none of its own).
    tex = rng.standard_normal((uh // 2, uw // 2)).astype(np.float32)
    tex = cv2.resize(tex, (uw, uh), interpolation=cv2.INTER_LINEAR)
    return big * (1 + 0.05 * tex[..., None])


def disk_kernel(r):
    n = int(math.ceil(r + 1.5)) * 2 + 1
    c = n // 2
    yy, xx = np.mgrid[:n, :n] - c
    d = np.sqrt(xx ** 2 + yy ** 2)
    k = np.clip(r + 0.5 - d, 0, 1).astype(np.float32)
    k = cv2.GaussianBlur(k, (0, 0), 0.6)   # a lens's disk has soft edges
    return k / k.sum()


def shake_kernel(length, angle, rng):
    """Hand shake: a path `length` px long that bends, not a straight line."""
    n = int(math.ceil(length * 1.2)) | 1
    up = 8
    big = np.zeros((n * up, n * up), np.float32)
    a = math.radians(angle)
    steps = 24
    pts = []
    x = y = 0.0
    bend = rng.uniform(-0.6, 0.6)
    for i in range(steps + 1):
        pts.append((x, y))
        f = i / steps
        d = a + bend * (f - 0.5) * 2
        x += math.cos(d) * length / steps
        y += math.sin(d) * length / steps
    mx = sum(p[0] for p in pts) / len(pts)
    my = sum(p[1] for p in pts) / len(pts)
    poly = np.array([((p[0] - mx + n / 2) * up, (p[1] - my + n / 2) * up) for p in pts], np.int32)
    cv2.polylines(big, [poly.reshape(-1, 1, 2)], False, 1.0, up, cv2.LINE_AA)
    k = cv2.resize(big, (n, n), interpolation=cv2.INTER_AREA)
    return k / k.sum()


def blur_kernel(name, rng):
    kind, size = BLUR[name]
    return disk_kernel(size) if kind == 'defocus' else shake_kernel(size, rng.uniform(0, 180), rng)


def place_person(canvas, pf, rng, side_light):
    """Pastes one person onto the canvas (linear light); their face's truth box and eye boxes."""
    name = pf['photo']
    im, matte = person_source(name, pf['eyes'], pf.get('lid'), pf.get('glasses', False), pf.get('soft', False),
                              pf['lid_seed'])
    _, _, (fx, fy, fs), eyes, _, _ = PHOTOS[name]
    uh, uw = canvas.shape[:2]
    s = pf['fw'] / fs
    fcx, fcy = fx + fs / 2, fy + fs / 2
    cx, cy = pf['cx'] * uw, pf['cy'] * uh
    M = cv2.getRotationMatrix2D((fcx, fcy), -pf['tilt'], s)
    M[0, 2] += cx - fcx
    M[1, 2] += cy - fcy
    ph, pw = im.shape[:2]
    corners = np.array([[0, 0, 1], [pw, 0, 1], [0, ph, 1], [pw, ph, 1]], np.float64) @ M.T
    x0, y0 = max(0, int(corners[:, 0].min())), max(0, int(corners[:, 1].min()))
    x1, y1 = min(uw, int(corners[:, 0].max()) + 1), min(uh, int(corners[:, 1].max()) + 1)
    if x1 <= x0 or y1 <= y0:
        return None
    Mr = M.copy()
    Mr[0, 2] -= x0
    Mr[1, 2] -= y0
    size = (x1 - x0, y1 - y0)
    layer = cv2.warpAffine(im, Mr, size, flags=cv2.INTER_LANCZOS4, borderMode=cv2.BORDER_REPLICATE)
    m = cv2.warpAffine(matte, Mr, size, flags=cv2.INTER_LINEAR, borderValue=0)[..., None]
    lin = srgb_to_lin(layer)
    if side_light:
        angle, strength = side_light
        yy, xx = np.mgrid[y0:y1, x0:x1].astype(np.float32)
        d = ((xx - cx) * math.cos(angle) + (yy - cy) * math.sin(angle)) / (0.5 * pf['fw'])
        lin *= (1 + strength * np.tanh(d * 0.9))[..., None] / (1 + 0.15 * strength)
    canvas[y0:y1, x0:x1] = canvas[y0:y1, x0:x1] * (1 - m) + lin * m

    def box(bx, by, bw, bh):
        pts = np.array([[bx, by, 1], [bx + bw, by, 1], [bx, by + bh, 1], [bx + bw, by + bh, 1]]) @ M.T
        ccx, ccy = pts[:, 0].mean(), pts[:, 1].mean()
        side = bw * s
        return [round((ccx - side / 2) / uw, 5), round((ccy - side * bh / bw / 2) / uh, 5), round(side / uw, 5),
                round(side * bh / bw / uh, 5)]

    return dict(person=pf['role'], photo=name, eyes=pf['eyes'], rect=box(fx, fy, fs, fs),
                width_px=int(round(fs * s)), eye_boxes=[box(ex - ew / 2, ey - ew / 2, ew, ew) for ex, ey, ew in eyes],
                lid=pf.get('lid') if pf['eyes'] == 'closed' else None, glasses=bool(pf.get('glasses')),
                soft=bool(pf.get('soft')), tilt_deg=pf['tilt'], hand=pf.get('hand'),
                _centre=(cx, cy), _skin=skin_of(im, eyes))


def skin_of(im, eyes):
    (cx, cy, ew) = eyes[0]
    patch = im[int(cy + 0.6 * ew):int(cy + 0.9 * ew), int(cx - 0.2 * ew):int(cx + 0.2 * ew)]
    return np.median(patch.reshape(-1, 3), axis=0)


def render(frame, look):
    rng = random.Random(frame['seed'])
    portrait = frame.get('portrait', False)
    uw, uh = (H, W) if portrait else (W, H)
    bg = background(frame['bg'], uw, uh, frame['bg_seed'])
    canvas = srgb_to_lin(bg)
    del bg
    side = (frame['side_angle'], look['side']) if frame.get('side') else None
    faces = []
    for pf in frame['people']:
        placed = place_person(canvas, pf, rng, side)
        if placed:
            faces.append(placed)
    blur = frame.get('blur')
    kernel = blur_kernel(blur, rng) if blur else None
    # Hands: drawn before the blur when the whole picture is blurred, after it when the hand
    # is in focus and the face behind it is not.
    hands = []
    for f in faces:
        if f['hand']:
            cx, cy = f['_centre']
            fw = f['width_px']
            side_sign = 1 if f['hand'] == 'right' else -1
            at = (cx + side_sign * 0.55 * fw, cy + 0.55 * fw)
            angle = -side_sign * rng.uniform(10, 30) + f['tilt_deg']
            hands.append(draw_hand(canvas.shape[:2], fw, at, angle, f['_skin'], rng))
    in_focus_hand = frame.get('hand_in_focus', False)

    def put_hands(canvas):
        for (ya, xa, yb, xb), colour, cover in hands:
            a = cover[..., None]
            canvas[ya:yb, xa:xb] = canvas[ya:yb, xa:xb] * (1 - a) + srgb_to_lin(colour) * a

    if not in_focus_hand:
        put_hands(canvas)
    if kernel is not None:
        canvas = cv2.filter2D(canvas, -1, kernel, borderType=cv2.BORDER_REFLECT)
    if in_focus_hand:
        put_hands(canvas)
    # White balance, exposure and the lens's vignetting, in linear light.
    gains = np.array(look['wb'] if frame.get('wb') else (1.0, 1.0, 1.0), np.float32)[::-1]  # BGR
    canvas *= gains * (2.0 ** frame.get('ev', 0.0))
    if look['vignette'] > 0:
        yy, xx = np.ogrid[:uh, :uw]
        r2 = ((xx - uw / 2) / (uw / 2)) ** 2 + ((yy - uh / 2) / (uh / 2)) ** 2
        canvas *= (1 - look['vignette'] * np.clip(r2 / 2, 0, 1) ** 1.1).astype(np.float32)[..., None]
    img = lin_to_srgb(canvas)
    del canvas
    # The sensor: noise whose spread grows with the signal, by ISO.
    nrng = np.random.Generator(np.random.PCG64(frame['seed']))
    iso = frame['iso']
    gain = iso / 100.0
    sigma = np.sqrt(0.9 + 0.012 * gain * img.mean(axis=2, keepdims=True)) * (0.6 + 0.25 * math.log2(gain + 1))
    img += nrng.standard_normal((uh, uw, 1), dtype=np.float32) * sigma
    chroma = nrng.standard_normal((uh // 2, uw // 2, 3), dtype=np.float32) * (0.5 * math.log2(gain + 1))
    img += cv2.resize(chroma, (uw, uh), interpolation=cv2.INTER_LINEAR)
    del chroma, sigma
    u8 = np.clip(img + 0.5, 0, 255).astype(np.uint8)
    del img
    ycc = cv2.cvtColor(u8, cv2.COLOR_BGR2YCrCb)
    if look['nr']:
        # The camera's noise reduction: chroma smoothed, the luma's fine grain too.
        ycc[..., 1] = cv2.GaussianBlur(ycc[..., 1], (0, 0), 2.0)
        ycc[..., 2] = cv2.GaussianBlur(ycc[..., 2], (0, 0), 2.0)
        ycc[..., 0] = cv2.bilateralFilter(ycc[..., 0], 5, 10, 2)
    # The camera's sharpening of the luma.
    y = ycc[..., 0].astype(np.float32)
    y = y + 0.35 * (y - cv2.GaussianBlur(y, (0, 0), 1.0))
    ycc[..., 0] = np.clip(y + 0.5, 0, 255).astype(np.uint8)
    out = cv2.cvtColor(ycc, cv2.COLOR_YCrCb2BGR)
    for f in faces:
        del f['_centre'], f['_skin']
    return out, faces


# ----------------------------------------------------------------------------- plan

class Plan:
    def __init__(self, shoot):
        self.look = SHOOTS[shoot]
        self.r = random.Random(self.look['seed'])
        self.frames = []
        self.counter = {b: 1000 + 37 * shoot for b in self.look['bodies']}
        self.t = 0.0
        self.burst_no = 0
        self.bgs = [('wall', (150, 160, 175)), ('garden', (70, 120, 60)), ('hall', (90, 110, 140)),
                    (HTML + 'HDRtoneMapping_memorialSample.jpg', (120, 120, 120)), (SKIMAGE + 'coffee.png',
                                                                                    (110, 110, 110)),
                    ('wall', (190, 170, 150)), ('garden', (60, 90, 110)), (SKIMAGE + 'rocket.jpg', (120, 120, 120))]

    def person(self, role, fw, cx, cy, eyes='open', tilt=0.0, hand=None, glasses=None, soft=None, lid=None):
        photo = self.look['cast'][role]
        if lid is None:
            lid = self.r.choice(self.look['lids'])
        return dict(role=role, photo=photo, fw=fw, cx=cx, cy=cy, eyes=eyes, tilt=tilt, hand=hand,
                    glasses=bool(glasses), soft=PHOTOS[photo][4] if soft is None else soft, lid=lid,
                    lid_seed=self.r.randrange(1 << 20))

    def event(self, body, people, n=1, gap=None, story=None, bg=None, **kw):
        """n frames 1/6 s apart (a burst when n > 1); story: per member (eyes by role, blur)."""
        self.t += gap if gap is not None else self.r.uniform(25, 70)
        bg = bg or self.r.choice(self.bgs)
        bg_seed = self.r.randrange(1 << 30)
        burst = None
        if n > 1:
            self.burst_no += 1
            burst = '%s-%02d' % (body, self.burst_no)
        out = []
        for k in range(n):
            step = story[k] if story else {}
            ppl = []
            for p in people:
                q = dict(p)
                # Hand shake between burst frames: a few pixels, the same size.
                q['cx'] = p['cx'] + (self.r.uniform(-6, 6) / W if k else 0)
                q['cy'] = p['cy'] + (self.r.uniform(-6, 6) / H if k else 0)
                if p['role'] in step.get('closed', ()):
                    q['eyes'] = 'closed'
                ppl.append(q)
            self.counter[body] += 1
            frame = dict(body=body, stem='%s%04d' % (self.look['bodies'][body][3], self.counter[body]),
                         t=self.t + k * BURST_STEP, burst=burst, burst_index=k, burst_size=n, bg=bg, bg_seed=bg_seed,
                         people=ppl, blur=step.get('blur', kw.get('blur')), seed=self.r.randrange(1 << 30),
                         iso=kw.get('iso', self.r.choice((200, 400, 800, 1600))),
                         side=kw.get('side', False), side_angle=kw.get('side_angle', self.r.uniform(-0.4, 0.4) +
                                                                      self.r.choice((0, math.pi))),
                         wb=kw.get('wb', False), ev=kw.get('ev', 0.0), portrait=kw.get('portrait', False),
                         hand_in_focus=step.get('hand_in_focus', kw.get('hand_in_focus', False)),
                         kind=kw.get('kind', 'burst' if n > 1 else 'single'))
            out.append(frame)
            self.frames.append(frame)
        self.t += n * BURST_STEP
        return out


def make_plan(shoot):
    P = Plan(shoot)
    r = P.r
    look = P.look
    roles = list(look['cast'])
    bodies = list(look['bodies'])
    lit = lambda: dict(side=r.random() < 0.5, wb=r.random() < 0.6)  # noqa: E731

    # Portraits alone in the frame, sharp (soft-skinned faces among them), each person twice,
    # a few seconds apart so that each is the other's scene.
    for role in roles:
        fw = r.choice((420, 520, 640, 760))
        cx = r.uniform(0.35, 0.65)
        P.event(r.choice(bodies), [P.person(role, fw, cx, 0.38)], **lit())
        P.event(r.choice(bodies), [P.person(role, fw * r.uniform(0.95, 1.05), cx + 0.03, 0.4)], gap=7, **lit())

    # Bursts: one face, one size; blinks, shake and defocus among the frames.
    stories = [
        [{}, {'closed': ('*',)}, {'blur': 'micro'}, {}],
        [{'blur': 'micro'}, {}, {'blur': 'mild-motion'}, {'closed': ('*',)}, {}],
        [{}, {'blur': 'mild-defocus'}, {'blur': 'strong'}],
        [{'closed': ('*',)}, {'blur': 'micro'}, {'blur': 'micro'}, {}],
        [{}, {'blur': 'micro'}, {'blur': 'mild-motion'}, {'blur': 'mild-defocus'}, {'blur': 'strong'}],
        [{'blur': 'micro'}, {'blur': 'micro'}, {'closed': ('*',)}],
        [{}, {}, {'closed': ('*',)}, {'blur': 'strong-motion'}],
    ]
    for i, role in enumerate(roles * 2):
        story = [dict(s) for s in stories[(i + shoot) % len(stories)]]
        for s in story:
            if s.get('closed') == ('*',):
                s['closed'] = (role,)
        fw = r.choice((340, 430, 560, 700, 900))
        tilt = r.choice((0, 0, r.uniform(-10, 10)))
        P.event(r.choice(bodies), [P.person(role, fw, r.uniform(0.3, 0.7), r.uniform(0.35, 0.45), tilt=tilt,
                                            glasses=(look['cast'][role] != 'specs' and r.random() < 0.15))],
                n=len(story), story=story, **lit())

    # Group frames of two and three: bursts and single frames, one of them blinking.
    for i in range(6):
        group = r.sample(roles, 3 if i % 2 else 2)
        fw = r.choice((360, 440, 520))
        xs = [0.28, 0.5, 0.72] if len(group) == 3 else [0.36, 0.64]
        people = [P.person(g, fw * r.uniform(0.92, 1.08), x, r.uniform(0.36, 0.46),
                           tilt=r.choice((0, r.uniform(-14, 14)))) for g, x in zip(group, xs)]
        blinker = r.choice(group)
        story = [{}, {'closed': (blinker,)}, {'blur': 'micro'}] if i < 4 else [{'closed': (blinker,)}]
        P.event(r.choice(bodies), people, n=len(story), story=story, side=True, wb=r.random() < 0.7)

    # Heads tilted with a hand near the face, side-lit and warm, alone and in group frames; a
    # strong defocus behind a sharp hand among them.
    for i in range(10):
        role = roles[i % len(roles)]
        tilt = r.choice((-1, 1)) * r.uniform(12, 24)
        hand = r.choice(('left', 'right'))
        others = r.sample([x for x in roles if x != role], i % 3)
        xs = {0: [0.5], 1: [0.38, 0.66], 2: [0.24, 0.5, 0.76]}[len(others)]
        at = r.randrange(len(xs))
        main = P.person(role, r.choice((380, 460, 560)), xs[at], 0.4, tilt=tilt, hand=hand)
        people = [main] + [P.person(o, main['fw'] * r.uniform(0.9, 1.05), x, r.uniform(0.37, 0.45),
                                    tilt=r.choice((0, r.uniform(-8, 8))))
                           for o, x in zip(others, xs[:at] + xs[at + 1:])]
        if i % 4 == 0:
            story = [{}, {'closed': (role,)}, {'blur': 'strong', 'hand_in_focus': True}]
        elif i % 4 == 2:
            story = [{}, {'blur': 'mild-defocus'}]
        else:
            story = [{}]
        P.event(r.choice(bodies), people, n=len(story), story=story, side=True, wb=True)

    # Glasses, open and closed.
    for i in range(4):
        role = roles[(i + 2) % len(roles)]
        story = [{}, {'closed': (role,)}, {}] if i % 2 == 0 else [{}]
        P.event(r.choice(bodies), [P.person(role, r.choice((480, 600)), 0.5, 0.4,
                                            glasses=look['cast'][role] != 'specs')], n=len(story), story=story,
                **lit())

    # The blur ladder alone in the frame, in a scene whose other frame is sharp, and a scene
    # whose frames are all a little shaken.
    for role in roles[:3]:
        fw = r.choice((460, 580))
        for level in ('micro', 'mild-motion', 'mild-defocus', 'strong'):
            P.event(r.choice(bodies), [P.person(role, fw, 0.5, 0.4)], **lit())
            P.event(r.choice(bodies), [P.person(role, fw, 0.52, 0.41)], gap=6, blur=level)
    role = roles[-1]
    for level in ('micro', 'micro', 'mild-motion', 'micro'):
        P.event(bodies[0], [P.person(role, 500, 0.5, 0.4)], gap=5, blur=level)

    # Frames without people.
    for _ in range(4):
        P.event(r.choice(bodies), [], **lit())
    return P


# ----------------------------------------------------------------------------- truth

def measure(pixels):
    """Mean grey and blown fraction of the picture at a 1620 px long edge, as the truth reads them."""
    h, w = pixels.shape[:2]
    s = 1620.0 / max(h, w)
    small = cv2.resize(pixels, (round(w * s), round(h * s)), interpolation=cv2.INTER_AREA) if s < 1 else pixels
    g = cv2.cvtColor(small, cv2.COLOR_BGR2GRAY)
    return dict(luma_mean=round(float(g.mean()), 2), blown_fraction=round(float((g >= 250).mean()), 4))


def verdict_of(frame, measured):
    """(verdict, acceptable, reasons) by the rules in this file's header; burst roles aside."""
    reasons, faults = [], []
    ev = frame.get('ev', 0.0)
    if measured['blown_fraction'] >= 0.25 or ev >= 2.0:
        faults.append(('reject', {'reject', 'review'}))
        reasons.append('blown')
    elif measured['blown_fraction'] >= 0.05 or ev >= 1.0:
        faults.append(('review', {'review', 'keep'}))
        reasons.append('overexposed')
    if measured['luma_mean'] < 30 or ev <= -3.0:
        faults.append(('reject', {'reject', 'review'}))
        reasons.append('dark')
    elif measured['luma_mean'] < 50 or ev <= -1.5:
        faults.append(('review', {'review', 'keep'}))
        reasons.append('underexposed')
    level = BLUR_LEVEL.get(frame['blur']) if frame['blur'] else None
    if level == 'mild':
        faults.append(('review', {'review', 'reject'}))
        reasons.append('blur')
    elif level == 'strong':
        faults.append(('reject', {'reject'}))
        reasons.append('blur')
    if any(p['eyes'] == 'closed' for p in frame['people']):
        faults.append(('reject', {'reject', 'review'}))
        reasons.append('eyesClosed')
    if not faults:
        return 'keep', {'keep'}, reasons
    order = ('keep', 'review', 'reject')
    worst = max((f[0] for f in faults), key=order.index)
    acceptable = set(order)
    for v, a in faults:
        acceptable &= a | {x for x in order if order.index(x) > order.index(v)}
    return worst, acceptable, reasons


def exif_of(frame, look):
    make, model, serial, _ = look['bodies'][frame['body']]
    t = 1774000000 + frame['t']
    whole = int(math.floor(t))
    sub = int(round((t - whole) * 100))
    if sub == 100:
        whole, sub = whole + 1, 0
    import time as _time
    stamp = _time.strftime('%Y:%m:%d %H:%M:%S', _time.gmtime(whole))
    ex = Image.Exif()
    ex[0x010F] = make
    ex[0x0110] = model
    ex[0x0112] = 1
    ex[0x8769] = {0x9003: stamp, 0x9291: '%02d' % sub, 0x8827: frame['iso'], 0xA405: 50 if frame['body'] == 'F'
                  else 85, 0xA431: serial}
    return ex.tobytes(), stamp, '%02d' % sub, whole + sub / 100.0


def render_one(args):
    frame, look, out = args
    pixels, faces = render(frame, look)
    q, sub = look['quality']
    exif, stamp, subsec, seconds = exif_of(frame, look)
    path = os.path.join(out, frame['stem'] + '.JPG')
    Image.fromarray(pixels[..., ::-1]).save(path + '.part', 'JPEG', quality=q, subsampling=sub, exif=exif)
    os.replace(path + '.part', path)
    return frame['stem'], faces, stamp, subsec, seconds, measure(pixels)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('out')
    parser.add_argument('shoot', type=int, choices=sorted(SHOOTS))
    parser.add_argument('--jobs', type=int, default=3)
    parser.add_argument('--only', help='render only these stems (a look at a few frames)')
    args = parser.parse_args()
    look = SHOOTS[args.shoot]
    plan = make_plan(args.shoot)
    frames = plan.frames
    if args.only:
        keep = set(args.only.split(','))
        frames = [f for f in frames if f['stem'] in keep]
    if os.path.isdir(args.out) and not args.only:
        shutil.rmtree(args.out)
    os.makedirs(args.out, exist_ok=True)
    jobs = [(f, look, args.out) for f in frames]
    with multiprocessing.Pool(max(1, args.jobs), maxtasksperchild=8) as pool:
        rendered = {stem: rest for stem, *rest in pool.imap_unordered(render_one, jobs)}
    if args.only:
        return
    records = []
    for f in plan.frames:
        faces, stamp, subsec, seconds, measured = rendered[f['stem']]
        verdict, acceptable, reasons = verdict_of(f, measured)
        make, model, serial, _ = look['bodies'][f['body']]
        blur = []
        if f['blur']:
            kind, size = BLUR[f['blur']]
            blur.append(dict(kind=kind, level=BLUR_LEVEL[f['blur']], size_px=size,
                             behind_hand=bool(f['hand_in_focus'])))
        records.append(dict(stem=f['stem'], files=[f['stem'] + '.JPG'], body=f['body'],
                            camera=dict(make=make, model=model, serial=serial, owner=None),
                            capture=dict(datetime_original=stamp, subsec=subsec, seconds=seconds),
                            burst=f['burst'] or '%s-single-%s' % (f['body'], f['stem']), burst_index=f['burst_index'],
                            burst_size=f['burst_size'], kind=f['kind'], orientation=1,
                            upright_size=[H, W] if f['portrait'] else [W, H],
                            exposure=dict(iso=f['iso'], ev=f.get('ev', 0.0)),
                            measured=measured, light=dict(side=f['side'], white_balance=f['wb']),
                            degradations=blur, faces=faces, verdict=verdict, acceptable=sorted(acceptable),
                            reasons=reasons, best_of_burst=False))
    # Bursts: the best member, and the near-duplicates.
    bursts = []
    by_burst = {}
    for rec in records:
        if rec['burst_size'] > 1:
            by_burst.setdefault(rec['burst'], []).append(rec)
    for bid, members in by_burst.items():
        members.sort(key=lambda m: m['burst_index'])
        cands = [m for m in members if 'reject' != m['verdict'] and all(fc['eyes'] == 'open' for fc in m['faces'])]
        rank = lambda m: BLUR_RANK.get(m['degradations'][0]['level'] if m['degradations'] else None, 0)  # noqa: E731
        best = min(cands, key=lambda m: (rank(m), m['burst_index'])) if cands else None
        for m in members:
            if best is not None and m is best:
                m['best_of_burst'] = True
            elif not m['reasons']:
                m['verdict'], m['acceptable'], m['reasons'] = 'review', ['keep', 'reject', 'review'], ['duplicate']
        bursts.append(dict(id=bid, body=members[0]['body'], size=len(members), frames=[m['stem'] for m in members],
                           best=best['stem'] if best else None))
    people = {role: dict(file=PHOTOS[photo][0], crop=PHOTOS[photo][1], soft=PHOTOS[photo][4])
              for role, photo in look['cast'].items()}
    summary = dict(frames=len(records), bursts=len(bursts), faces=sum(len(r['faces']) for r in records),
                   verdicts={v: sum(1 for r in records if r['verdict'] == v) for v in ('keep', 'review', 'reject')})
    truth = dict(what='shoot %d rendered apart (bench/cull_quality/apart_shoot.py)' % args.shoot,
                 seed=look['seed'], rules=__doc__.split('Verdict rules')[1].split('Needs')[0].strip(),
                 people=people, summary=summary, frames=records, bursts=bursts)
    with open(os.path.join(args.out, 'truth.json'), 'w') as f:
        json.dump(truth, f, indent=1)
    print('shoot %d: %d frames, %d bursts, %d faces in %s' % (args.shoot, len(records), len(bursts),
                                                               summary['faces'], args.out))


if __name__ == '__main__':
    main()
