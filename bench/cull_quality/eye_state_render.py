#!/usr/bin/env python3
"""Eyes rendered for the eye-state model: open, lowered and closed, drawn in many ways.

    eye_state_render.py --build BUILD --out DIR [--seed N] [--per-person K] [--jobs J] [--face-px LO,HI]

Writes DIR/list.tsv (path, person, state, lid drawing, rendering, the face's centre and width
as fractions of the frame) and the frames (JPEG) it names, for `bench_eye_state features`
(training data) and `bench_eye_state table` (the robustness table).

The faces are the face photographs Debian ships (opencv-doc's html folder, python3-skimage's
data), nine people. The six points of each eye come from the program's own landmarks
(`bench_eye_state landmarks`). On them a closed or lowered lid is drawn in one of these ways,
none of which the labelled set (tests/culling_engine/support) draws:

- inpaint: the eye's opening filled from the skin around it (OpenCV's inpainting), with no
  lashes, separate lashes, or a lash line;
- skin band: a band of the person's own skin from below the eye (or above it) laid over the
  opening, with a lash line or separate lashes;
- shaded: a lid of the skin's colour shaded as a rounded lid, with a crease above it;
- made-up: eyeshadow over the lid and a heavy liner at its edge, mascara lashes.

Open eyes keep the photograph's own (some with liner and shadow drawn above them). Every
frame then goes through a camera's and a light's variety: the face 260-700 px wide, drawn at
the photograph's scale or at the frame's, mirrored, tilted up to 32 degrees, behind drawn
glasses (lens tint, rims, glare), side light, warm or cool light, under- and over-exposure,
defocus, sensor noise, noise reduction (bilateral, median, non-local means), and JPEG at
qualities 55-95 with 4:4:4, 4:2:2 or 4:2:0 chroma; with --blurred, that share of the frames
also plainly blurred (defocus or motion of several pixels). Deterministic for a seed.
"""

import argparse
import json
import math
import os
import subprocess
import sys
from multiprocessing import Pool

import cv2
import numpy as np
from PIL import Image

HTML = "/usr/share/doc/opencv-doc/opencv4/html/"
# name, photograph, crop (x0, y0, x1, y1) or None
PEOPLE = [
    ("detailed", HTML + "230501201_1.jpg", None),
    ("astronaut", "/usr/lib/python3/dist-packages/skimage/data/astronaut.png", None),
    ("face_swapped", HTML + "face_swapped.jpg", None),
    ("three-quarter", HTML + "227943776_1.jpg", None),
    ("downcast", HTML + "05.jpg", (0, 0, 512, 512)),
    ("fair", HTML + "12.jpg", (0, 0, 512, 512)),
    ("glasses", HTML + "example.jpg", (0, 0, 387, 580)),
    ("portrait", HTML + "faceDetection.png", None),
    ("painting", HTML + "julia_facedetect_sample.jpg", None),
]

CLOSED_DRAWINGS = ["inpaint", "inpaint lashes", "inpaint lash line", "skin band", "skin band lashes",
                   "shaded", "made-up"]


def prepare(build, work):
    """The photographs (cropped) and their eye points, made once into work/sources."""
    src = os.path.join(work, "sources")
    os.makedirs(src, exist_ok=True)
    marks = os.path.join(src, "landmarks.json")
    paths = []
    for name, path, crop in PEOPLE:
        img = cv2.imread(path, cv2.IMREAD_COLOR)
        if img is None:
            sys.exit(f"missing face photograph {path}")
        if crop:
            x0, y0, x1, y1 = crop
            img = img[y0:y1, x0:x1]
        out = os.path.join(src, name + ".png")
        cv2.imwrite(out, img)
        paths.append(out)
    if not os.path.exists(marks):
        subprocess.run([os.path.join(build, "bin", "bench_eye_state"), "landmarks", marks] + paths, check=True)
    found = {}
    with open(marks) as f:
        for line in f:
            r = json.loads(line)
            found[os.path.splitext(os.path.basename(r["photo"]))[0]] = r
    people = []
    for name, _, _ in PEOPLE:
        if name not in found:
            sys.exit(f"no eyes found on {name}")
        r = found[name]
        img = cv2.imread(os.path.join(src, name + ".png"), cv2.IMREAD_COLOR)
        people.append({"name": name, "image": img, "face": r["face"],
                       "eyes": [np.array(r["left"], np.float64), np.array(r["right"], np.float64)]})
    return people


# --- lids -------------------------------------------------------------------------------

def eye_frame(pts):
    """Corners, upper and lower lid points of an eye's six points, and its width."""
    a, b = pts[0], pts[3]
    if a[0] > b[0]:
        a, b = b, a
    up = sorted([pts[1], pts[2]], key=lambda p: p[0])
    low = sorted([pts[4], pts[5]], key=lambda p: p[0])
    return a, b, up, low, float(np.linalg.norm(b - a))


def smooth_curve(points, n=32):
    """A smooth curve through the points (a Catmull-Rom spline), sampled n times."""
    p = np.array(points, np.float64)
    ext = np.concatenate([2 * p[:1] - p[1:2], p, 2 * p[-1:] - p[-2:-1]])
    out = []
    seg = len(p) - 1
    for i in range(n):
        t = i / (n - 1) * seg
        k = min(int(t), seg - 1)
        u = t - k
        p0, p1, p2, p3 = ext[k], ext[k + 1], ext[k + 2], ext[k + 3]
        out.append(0.5 * ((2 * p1) + (-p0 + p2) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u
                          + (-p0 + 3 * p1 - 3 * p2 + p3) * u ** 3))
    return np.array(out)


def aperture_mask(shape, pts, grow):
    a, b, up, low, w = eye_frame(pts)
    # A little past the points: the landmarks lie inside the lid margin and lashes.
    top = smooth_curve([a, up[0] - [0, grow * w], up[1] - [0, grow * w], b])
    bottom = smooth_curve([b, low[1] + [0, 0.6 * grow * w], low[0] + [0, 0.6 * grow * w], a][::-1])[::-1]
    poly = np.concatenate([top, bottom[::-1]])
    cx = poly[:, 0].mean()
    poly[:, 0] = cx + (poly[:, 0] - cx) * (1 + grow)
    m = np.zeros(shape[:2], np.uint8)
    cv2.fillPoly(m, [np.round(poly * 4).astype(np.int32)], 255, lineType=cv2.LINE_AA, shift=2)
    return m


def lid_edge(pts, cover, rng):
    """Where the lid's edge runs: from corner to corner, `cover` of the way down (1: at the
    lower lid, a little above it, so nothing of the eye shows)."""
    a, b, up, low, w = eye_frame(pts)
    ups = smooth_curve([a, up[0], up[1], b])
    lows = smooth_curve([a, low[0], low[1], b])
    f = 0.92 if cover >= 1 else cover
    edge = ups + (lows - ups) * f
    # A closed lid's edge sags a little in the middle.
    if cover >= 1:
        sag = rng.uniform(0.0, 0.06) * w
        edge[:, 1] += sag * np.sin(np.linspace(0, math.pi, len(edge)))
    return edge


def covered_mask(shape, pts, cover, grow, rng):
    """The part of the opening a lid covers, down to its edge."""
    m = aperture_mask(shape, pts, grow)
    if cover >= 1:
        return m, lid_edge(pts, cover, rng)
    edge = lid_edge(pts, cover, rng)
    a, b, up, low, w = eye_frame(pts)
    poly = np.concatenate([edge, [[b[0] + w, b[1] + 0.0], [b[0] + w, b[1] - 2 * w], [a[0] - w, a[1] - 2 * w],
                                  [a[0] - w, a[1]]]])
    keep = np.zeros(shape[:2], np.uint8)
    cv2.fillPoly(keep, [np.round(poly * 4).astype(np.int32)], 255, lineType=cv2.LINE_AA, shift=2)
    return cv2.min(m, keep), edge


def feather(mask, w, amount):
    r = max(1, int(round(amount * w)))
    return cv2.GaussianBlur(mask.astype(np.float32) / 255.0, (2 * r + 1, 2 * r + 1), 0)[..., None]


def ring_colour(img, pts):
    """The skin's colour around the eye (below and beside it)."""
    a, b, up, low, w = eye_frame(pts)
    cx, cy = (a + b) / 2
    x0, x1 = int(cx - 0.6 * w), int(cx + 0.6 * w)
    y0, y1 = int(cy + 0.45 * w), int(cy + 0.75 * w)
    h, wd = img.shape[:2]
    patch = img[max(0, y0):min(h, y1), max(0, x0):min(wd, x1)]
    if patch.size == 0:
        return np.array([150, 160, 190], np.float32)
    return np.median(patch.reshape(-1, 3), 0).astype(np.float32)


def draw_lashes(img, edge, w, rng, separate, colour, thick):
    if separate:
        n = int(rng.integers(8, 22))
        for i in range(n):
            t = (i + rng.uniform(0.2, 0.8)) / n
            k = int(t * (len(edge) - 1))
            p = edge[k]
            # Downward, fanning out toward the corners.
            ang = math.pi / 2 + (t - 0.5) * rng.uniform(0.8, 1.6)
            length = w * rng.uniform(0.04, 0.12) * (0.6 + 0.8 * math.sin(math.pi * t))
            q = p + length * np.array([math.cos(ang), math.sin(ang)])
            mid = (p + q) / 2 + rng.normal(0, 0.01 * w, 2)
            curve = np.round(np.array([p, mid, q]) * 4).astype(np.int32)
            cv2.polylines(img, [curve], False, colour, max(1, int(round(thick * rng.uniform(0.6, 1.2)))),
                          lineType=cv2.LINE_AA, shift=2)
    else:
        cv2.polylines(img, [np.round(edge * 4).astype(np.int32)], False, colour, max(1, int(round(thick))),
                      lineType=cv2.LINE_AA, shift=2)


def texture(shape, w, rng, strength):
    n = rng.normal(0, 1, shape[:2]).astype(np.float32)
    r = max(1, int(0.02 * w))
    n = cv2.GaussianBlur(n, (2 * r + 1, 2 * r + 1), 0)
    n /= max(1e-6, n.std())
    return (1 + strength * n)[..., None]


def draw_lid(img, pts, cover, drawing, rng):
    """A lid over one eye of img (float32 BGR, in place), drawn as `drawing`."""
    a, b, up, low, w = eye_frame(pts)
    grow = rng.uniform(0.04, 0.12)
    mask, edge = covered_mask(img.shape, pts, cover, grow, rng)
    if mask.max() == 0:
        return
    alpha = feather(mask, w, rng.uniform(0.01, 0.04))
    skin = ring_colour(img, pts)
    dark = np.array([rng.uniform(15, 45)] * 3, np.float32)
    ys, xs = np.nonzero(mask)
    y0, y1 = ys.min(), ys.max() + 1
    if drawing.startswith("inpaint"):
        u8 = np.clip(img, 0, 255).astype(np.uint8)
        big = cv2.dilate(mask, np.ones((3, 3), np.uint8), iterations=max(1, int(0.03 * w)))
        filled = cv2.inpaint(u8, big, max(2, int(0.08 * w)), cv2.INPAINT_TELEA if rng.random() < 0.5
                             else cv2.INPAINT_NS).astype(np.float32)
        lid = filled * texture(img.shape, w, rng, rng.uniform(0.0, 0.04))
    elif drawing.startswith("skin band"):
        # The person's own skin from below the eye (or from between the eye and the brow).
        dy = int(round(w * (rng.uniform(0.45, 0.7) if rng.random() < 0.7 else -rng.uniform(0.4, 0.55))))
        dx = int(round(w * rng.uniform(-0.1, 0.1)))
        m = np.float32([[1, 0, -dx], [0, 1, -dy]])
        lid = cv2.warpAffine(img, m, (img.shape[1], img.shape[0]), borderMode=cv2.BORDER_REFLECT)
        # Matched to the lid's surroundings in brightness.
        ring = cv2.dilate(mask, np.ones((3, 3), np.uint8), iterations=max(2, int(0.1 * w))) - mask
        if ring.any():
            want = img[ring > 0].mean(0)
            have = lid[mask > 0].mean(0)
            lid = lid * (want / np.maximum(have, 1))[None, None, :]
    else:
        # A rounded lid over the skin inpainted from around the eye: lighter where it bulges
        # over the eyeball, darker toward its edge; made up, tinted with shadow.
        u8 = np.clip(img, 0, 255).astype(np.uint8)
        big = cv2.dilate(mask, np.ones((3, 3), np.uint8), iterations=max(1, int(0.03 * w)))
        lid = cv2.inpaint(u8, big, max(2, int(0.08 * w)), cv2.INPAINT_TELEA).astype(np.float32)
        yy = np.arange(img.shape[0], dtype=np.float32)[:, None]
        t = np.clip((yy - y0) / max(1, y1 - y0), 0, 1)
        shade = (1.0 + rng.uniform(0.0, 0.08) * np.sin(math.pi * t * 0.8) - rng.uniform(0.03, 0.15) * t ** 3)[..., None]
        lid = lid * shade * texture(img.shape, w, rng, rng.uniform(0.0, 0.03))
        if drawing == "made-up":
            tint = rng.choice([[0.75, 0.8, 1.0], [0.9, 0.75, 0.85], [1.0, 0.8, 0.7], [0.7, 0.7, 0.72],
                               [0.6, 0.65, 0.8]])
            lid = lid * np.array(tint, np.float32) * rng.uniform(0.55, 0.9)
    img[:] = img * (1 - alpha) + lid * alpha
    if drawing == "shaded" or (drawing == "made-up" and rng.random() < 0.5):
        # The crease: a soft fold above the lid, along the eye's upper outline.
        crease = smooth_curve([a - [0, 0.05 * w], up[0] - [0, 0.28 * w], up[1] - [0, 0.28 * w], b - [0, 0.05 * w]])
        layer = img.copy()
        cv2.polylines(layer, [np.round(crease * 4).astype(np.int32)], False, (skin * 0.72).tolist(),
                      max(1, int(0.05 * w)), lineType=cv2.LINE_AA, shift=2)
        r = max(1, int(0.02 * w))
        img[:] = cv2.GaussianBlur(layer, (2 * r + 1, 2 * r + 1), 0) * 0.5 + img * 0.5
    thick = w * rng.uniform(0.012, 0.035)
    dark = np.array([rng.uniform(15, 70)] * 3, np.float32)
    if drawing in ("inpaint lashes", "skin band lashes"):
        draw_lashes(img, edge, w, rng, True, dark.tolist(), max(1.0, 0.6 * thick))
    elif drawing in ("inpaint lash line", "skin band", "shaded"):
        draw_lashes(img, edge, w, rng, False, dark.tolist(), thick)
    elif drawing == "made-up":
        draw_lashes(img, edge, w, rng, False, (dark * 0.5).tolist(), thick * 2.0)
        draw_lashes(img, edge, w, rng, True, (dark * 0.5).tolist(), max(1.0, thick))
    # "inpaint": no lashes at all.


def eye_patch_mask(shape, pts, across, down, w):
    a, b, up, low, _ = eye_frame(pts)
    c = (a + b) / 2
    m = np.zeros(shape[:2], np.uint8)
    cv2.ellipse(m, (int(round(c[0])), int(round(c[1]))), (int(across * w), int(down * w)), 0, 0, 360, 255, -1)
    return m, c


def reshape_eye(img, pts, rng):
    """An open eye made narrower or wider (its region stretched across the eye line) and its
    gaze moved along it: other open eyes than the photograph's."""
    a, b, up, low, w = eye_frame(pts)
    sy = rng.uniform(0.65, 1.25)
    shift = rng.uniform(-0.12, 0.12) * w
    m, c = eye_patch_mask(img.shape, pts, 0.75, 0.42, w)
    h, wd = img.shape[:2]
    yy, xx = np.mgrid[0:h, 0:wd].astype(np.float32)
    # Inside the aperture the content moves with the gaze; the stretch holds the whole region.
    ap = feather(aperture_mask(img.shape, pts, 0.05), w, 0.04)[..., 0]
    map_x = xx - shift * ap
    map_y = c[1] + (yy - c[1]) / sy
    warped = cv2.remap(img, map_x, map_y, cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT)
    alpha = feather(m, w, 0.12)
    img[:] = img * (1 - alpha) + warped * alpha
    # The points follow the stretch.
    pts[:, 1] = c[1] + (pts[:, 1] - c[1]) * sy


def transplant_eye(img, pts, donor, donor_pts, rng, mirror):
    """Another person's open eye laid into this one, matched to the skin around it."""
    a, b, up, low, w = eye_frame(pts)
    da, db, dup, dlow, dw = eye_frame(donor_pts)
    k = w / dw
    dc = (da + db) / 2
    c = (a + b) / 2
    src = donor.astype(np.float32)
    if mirror:
        # (the donor's points come mirrored already)
        src = np.ascontiguousarray(src[:, ::-1])
    m = np.float32([[k, 0, c[0] - k * dc[0]], [0, k, c[1] - k * dc[1]]])
    moved = cv2.warpAffine(src, m, (img.shape[1], img.shape[0]), flags=cv2.INTER_LINEAR,
                           borderMode=cv2.BORDER_REFLECT)
    mask, _ = eye_patch_mask(img.shape, pts, 0.8, 0.45, w)
    ring = cv2.dilate(mask, np.ones((3, 3), np.uint8), iterations=max(2, int(0.15 * w))) - mask
    if not ring.any():
        return
    # In luma, matched to the skin around the eye; the colour stays this face's own.
    luma = lambda im: im[..., 0] * 0.114 + im[..., 1] * 0.587 + im[..., 2] * 0.299
    y, yd = luma(img), luma(moved)
    want_m, want_s = y[ring > 0].mean(), y[ring > 0].std() + 1
    have_m, have_s = yd[ring > 0].mean(), yd[ring > 0].std() + 1
    yn = (yd - have_m) * np.clip(want_s / have_s, 0.7, 1.4) + want_m
    alpha = feather(mask, w, 0.12)[..., 0]
    target = y * (1 - alpha) + yn * alpha
    img[:] = img * np.clip(target / np.maximum(y, 1.0), 0.0, 4.0)[..., None]


def make_up_open(img, pts, rng):
    """Liner along an open eye's upper lid and shadow above it."""
    a, b, up, low, w = eye_frame(pts)
    line = smooth_curve([a, up[0] - [0, 0.03 * w], up[1] - [0, 0.03 * w], b])
    if rng.random() < 0.7:
        shadow = np.zeros(img.shape[:2], np.uint8)
        top = smooth_curve([a - [0, 0.1 * w], up[0] - [0, 0.4 * w], up[1] - [0, 0.4 * w], b - [0, 0.1 * w]])
        cv2.fillPoly(shadow, [np.round(np.concatenate([line, top[::-1]]) * 4).astype(np.int32)], 255,
                     lineType=cv2.LINE_AA, shift=2)
        alpha = feather(shadow, w, 0.06) * rng.uniform(0.3, 0.6)
        tint = np.array(rng.choice([[0.7, 0.75, 1.0], [0.85, 0.7, 0.8], [0.9, 0.8, 0.7], [0.6, 0.6, 0.62]]), np.float32)
        img[:] = img * (1 - alpha) + img * tint * 0.7 * alpha
    cv2.polylines(img, [np.round(line * 4).astype(np.int32)], False, (20, 20, 25),
                  max(1, int(round(w * rng.uniform(0.02, 0.05)))), lineType=cv2.LINE_AA, shift=2)


def draw_glasses(img, eyes, rng):
    """Rims round both eyes, a bridge, tinted lenses and a streak of glare."""
    frames = []
    for pts in eyes:
        a, b, up, low, w = eye_frame(pts)
        c = (a + b) / 2
        frames.append((c, w))
    (c0, w0), (c1, w1) = frames
    w = (w0 + w1) / 2
    rim = (rng.uniform(10, 60),) * 3 if rng.random() < 0.7 else tuple(float(v) for v in rng.uniform(40, 160, 3))
    thick = max(1, int(round(w * rng.uniform(0.03, 0.1))))
    half_w, half_h = w * rng.uniform(0.85, 1.05), w * rng.uniform(0.5, 0.7)
    lens = np.zeros(img.shape[:2], np.uint8)
    round_lens = rng.random() < 0.4
    for c in (c0, c1):
        centre = (int(round(c[0])), int(round(c[1] + w * rng.uniform(-0.05, 0.1))))
        if round_lens:
            cv2.ellipse(lens, centre, (int(half_w), int(half_h)), 0, 0, 360, 255, -1)
        else:
            cv2.rectangle(lens, (int(centre[0] - half_w), int(centre[1] - half_h)),
                          (int(centre[0] + half_w), int(centre[1] + half_h)), 255, -1)
    alpha = feather(lens, w, 0.02)
    tint = rng.uniform(0.82, 1.0)
    img[:] = img * (1 - alpha) + img * tint * alpha
    if rng.random() < 0.6:
        # Glare: a bright slanted band across each lens.
        glare = np.zeros(img.shape[:2], np.uint8)
        for c in (c0, c1):
            off = rng.uniform(-0.5, 0.3) * half_h
            p0 = (int(c[0] - half_w), int(c[1] + off + 0.6 * half_h))
            p1 = (int(c[0] + half_w), int(c[1] + off - 0.6 * half_h))
            cv2.line(glare, p0, p1, 255, max(1, int(w * rng.uniform(0.05, 0.25))), cv2.LINE_AA)
        g = cv2.min(glare, lens)
        ga = feather(g, w, 0.05) * rng.uniform(0.25, 0.7)
        img[:] = img * (1 - ga) + 250 * ga
    edges = cv2.morphologyEx(lens, cv2.MORPH_GRADIENT, np.ones((3, 3), np.uint8))
    edges = cv2.dilate(edges, np.ones((3, 3), np.uint8), iterations=max(0, thick // 2))
    img[edges > 0] = rim
    cv2.line(img, (int(c0[0] + half_w), int(c0[1])), (int(c1[0] - half_w), int(c1[1])), rim, thick, cv2.LINE_AA)


# --- frames -----------------------------------------------------------------------------

def background(w, h, rng):
    base = rng.uniform(40, 200, 3).astype(np.float32)
    small = rng.normal(0, 25, (max(2, h // 64), max(2, w // 64), 3)).astype(np.float32)
    bg = cv2.resize(small, (w, h), interpolation=cv2.INTER_CUBIC) + base
    return bg


PEOPLE_DATA = []
FACE_PX = [260, 700]
BLUR_SHARE_ = [0.0]


def keep_people(people, face_px, blur_share):
    PEOPLE_DATA[:] = people
    FACE_PX[:] = face_px
    BLUR_SHARE_[0] = blur_share


def render(job):
    index, seed, out_dir, person_i = job
    people = PEOPLE_DATA
    rng = np.random.default_rng([seed, index])
    p = people[person_i]
    img = p["image"].astype(np.float32)
    eyes = [e.copy() for e in p["eyes"]]
    fx, fy, fw, fh = p["face"]
    H0, W0 = img.shape[:2]
    face_w = fw * W0
    state = rng.choice(["open", "closed", "lowered"], p=[0.45, 0.4, 0.15])
    drawing = "none"
    cover = 1.0 if state == "closed" else rng.uniform(0.4, 0.75)
    if state != "open":
        drawing = str(rng.choice(CLOSED_DRAWINGS))
    F = rng.uniform(*FACE_PX)
    k = F / face_w
    at_source = rng.random() < 0.5
    renderings = []
    # Other open eyes than the photograph's: another person's laid in, or this one's reshaped.
    change = rng.random()
    if change < 0.3:
        donor_i = int(rng.integers(0, len(people) - 1))
        donor_i += donor_i >= person_i
        d = people[donor_i]
        mirror = rng.random() < 0.5
        for side, e in enumerate(eyes):
            de = d["eyes"][1 - side if mirror else side].copy()
            if mirror:
                de[:, 0] = d["image"].shape[1] - 1 - de[:, 0]
            transplant_eye(img, e, d["image"], de, rng, mirror)
        renderings.append("eyes of " + d["name"])
    if change >= 0.3 and change < 0.6 or (change < 0.3 and rng.random() < 0.4):
        for e in eyes:
            reshape_eye(img, e, rng)
        renderings.append("reshaped")
    if state != "open" and at_source:
        for e in eyes:
            draw_lid(img, e, cover, drawing, rng)
    elif state == "open" and rng.random() < 0.2:
        for e in eyes:
            make_up_open(img, e, rng)
        renderings.append("make-up")
    img = cv2.resize(img, (int(round(W0 * k)), int(round(H0 * k))), interpolation=cv2.INTER_CUBIC)
    eyes = [e * k for e in eyes]
    if state != "open" and not at_source:
        for e in eyes:
            draw_lid(img, e, cover, drawing, rng)
    if p["name"] != "glasses" and rng.random() < 0.22:
        draw_glasses(img, eyes, rng)
        renderings.append("glasses")
    fcx, fcy = (fx + fw / 2) * W0 * k, (fy + fh / 2) * H0 * k
    if rng.random() < 0.5:
        img = img[:, ::-1].copy()
        eyes = [np.stack([img.shape[1] - 1 - e[:, 0], e[:, 1]], 1) for e in eyes]
        fcx = img.shape[1] - 1 - fcx
    # Into a frame, turned about the face's centre.
    Wf = int(max(img.shape[1], F * 2.4))
    Hf = int(max(img.shape[0], F * 2.0))
    Wf, Hf = min(Wf, 3000), min(Hf, 2600)
    angle = rng.uniform(-32, 32) if rng.random() < 0.35 else rng.uniform(-5, 5)
    if abs(angle) > 12:
        renderings.append("tilted")
    ox, oy = rng.uniform(0.35, 0.65) * Wf, rng.uniform(0.38, 0.6) * Hf
    m = cv2.getRotationMatrix2D((fcx, fcy), angle, 1.0)
    m[0, 2] += ox - fcx
    m[1, 2] += oy - fcy
    frame = background(Wf, Hf, rng)
    warped = cv2.warpAffine(img, m, (Wf, Hf), flags=cv2.INTER_LINEAR)
    cover_m = cv2.warpAffine(np.ones(img.shape[:2], np.float32), m, (Wf, Hf), flags=cv2.INTER_LINEAR)[..., None]
    frame = frame * (1 - cover_m) + warped * cover_m
    # Light: side light, a warm or cool cast, exposure.
    if rng.random() < 0.4:
        s = rng.uniform(0.25, 0.65)
        ramp = np.linspace(1.0, 1.0 - s, Wf, dtype=np.float32)
        if rng.random() < 0.5:
            ramp = ramp[::-1]
        frame = frame * ramp[None, :, None]
        renderings.append("side light")
    if rng.random() < 0.35:
        warm = rng.random() < 0.7
        cast = np.array([0.62, 0.84, 1.0] if warm else [1.0, 0.9, 0.78], np.float32)  # BGR
        frame = frame * cast[None, None, :] * (1.15 if warm else 1.05)
        renderings.append("warm light" if warm else "cool light")
    ev = rng.choice([0.0, 0.0, 0.0, rng.uniform(-1.6, -0.5), rng.uniform(0.3, 0.9)])
    if ev != 0:
        lin = (np.clip(frame, 0, 255) / 255.0) ** 2.2 * (2 ** ev)
        frame = np.clip(lin, 0, 1) ** (1 / 2.2) * 255
        renderings.append("under" if ev < 0 else "over")
    # The camera: softness, noise and its reduction, JPEG.
    soft = rng.choice([0.0, 0.0, rng.uniform(0.4, 1.6)])
    if soft > 0:
        frame = cv2.GaussianBlur(frame, (0, 0), soft)
        renderings.append("soft")
    if BLUR_SHARE_[0] > 0 and rng.random() < BLUR_SHARE_[0]:
        # A plain blur: defocus or motion of several pixels at the face's size, in which an open
        # eye shows no iris or white either.
        if rng.random() < 0.5:
            frame = cv2.GaussianBlur(frame, (0, 0), rng.uniform(2.0, 6.0) * F / 400)
        else:
            n = max(3, int(rng.uniform(10, 35) * F / 400))
            kernel = np.zeros((n, n), np.float32)
            kernel[n // 2, :] = 1.0 / n
            rot = cv2.getRotationMatrix2D((n / 2 - 0.5, n / 2 - 0.5), rng.uniform(0, 180), 1.0)
            kernel = cv2.warpAffine(kernel, rot, (n, n))
            frame = cv2.filter2D(frame, -1, kernel / max(kernel.sum(), 1e-6))
        renderings.append("blurred")
    noise = rng.choice([0.0, rng.uniform(1.5, 4), rng.uniform(4, 10)])
    if noise > 0:
        frame = frame + rng.normal(0, noise, frame.shape).astype(np.float32)
        renderings.append("noise")
    frame8 = np.clip(frame, 0, 255).astype(np.uint8)
    nr = rng.random()
    if nr < 0.12:
        frame8 = cv2.bilateralFilter(frame8, int(rng.choice([5, 7, 9])), float(rng.uniform(20, 50)),
                                     float(rng.uniform(3, 8)))
        renderings.append("noise reduction")
    elif nr < 0.2:
        frame8 = cv2.medianBlur(frame8, int(rng.choice([3, 5])))
        renderings.append("noise reduction")
    elif nr < 0.25:
        x0, y0 = int(max(0, ox - F)), int(max(0, oy - F))
        x1, y1 = int(min(Wf, ox + F)), int(min(Hf, oy + F))
        frame8[y0:y1, x0:x1] = cv2.fastNlMeansDenoisingColored(np.ascontiguousarray(frame8[y0:y1, x0:x1]), None,
                                                               float(rng.uniform(4, 9)), 10, 5, 15)
        renderings.append("noise reduction")
    quality = int(rng.integers(55, 96))
    sub = int(rng.choice([0, 1, 2]))
    if sub == 2:
        renderings.append("chroma 4:2:0")
    name = f"{seed:03d}_{index:05d}.jpg"
    path = os.path.join(out_dir, name)
    Image.fromarray(frame8[:, :, ::-1]).save(path, quality=quality, subsampling=sub)
    face_px = F
    return "\t".join([path, p["name"], str(state), drawing, ",".join(renderings) or "plain",
                      f"{ox / Wf:.5f}", f"{oy / Hf:.5f}", f"{face_px / Wf:.5f}"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--out", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--per-person", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--face-px", default="260,700", help="the faces' widths, least and most")
    ap.add_argument("--blurred", type=float, default=0.0, help="the share of frames plainly blurred")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    people = prepare(a.build, os.path.dirname(os.path.abspath(a.out)))
    jobs = [(i, a.seed, a.out, i % len(people)) for i in range(a.per_person * len(people))]
    face_px = [float(v) for v in a.face_px.split(",")]
    with Pool(a.jobs, initializer=keep_people, initargs=(people, face_px, a.blurred)) as pool:
        lines = pool.map(render, jobs, chunksize=8)
    with open(os.path.join(a.out, "list.tsv"), "w") as f:
        f.write("# path\tperson\tstate\tdrawing\trendering\tcx\tcy\tface width\n")
        f.write("\n".join(lines) + "\n")
    print(f"{len(lines)} frames in {a.out}")


if __name__ == "__main__":
    main()
