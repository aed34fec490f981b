#!/usr/bin/env python3
"""Trains the eye-state model on the features `bench_eye_state features` wrote.

    eye_state_train.py FEATURES.tsv [FEATURES.tsv ...] [--out resources/culling/eye_state_model.txt]
                       [--hidden H] [--check FEATURES.tsv]

Each line of a features file is one eye: its frame, person, state (open, lowered, closed),
lid drawing, rendering, side and the eye-state features of its levelled cut-out. The model
is a small network (one hidden layer of H rectified units; 0 for a linear model) with three
outputs (open, lowered, closed), trained with numpy alone (full-batch Adam, weight decay,
classes weighted to count alike), deterministic for its seed.

Before the model that is written, every person is left out once: a model trained without
them (nor their eyes laid into other faces) reads their eyes, and the table prints per person and per lid drawing how many closed
faces read closed and how many open faces read closed (a face reads as the mean of its eyes'
probabilities). --check scores the written model on other features (another seed of the
renderings) the same way. Nothing here reads the labelled set or the shared shoots.

The shipped model (W a work folder, BUILD the build folder):

    eye_state_render.py --build BUILD --out W/train1 --seed 1 --per-person 300
    eye_state_render.py --build BUILD --out W/train2 --seed 2 --per-person 300
    eye_state_render.py --build BUILD --out W/train3 --seed 3 --per-person 200 --blurred 0.5
    bench_eye_state features W/trainN/list.tsv W/trainN.tsv      (N = 1, 2, 3)
    eye_state_train.py W/train1.tsv W/train2.tsv W/train3.tsv

and its checks: seeds 7 and 8 (--per-person 100) and 9 (--per-person 60 --blurred 0.5)
through `bench_eye_state table`. The renderings are not byte-exact from one machine to another,
so a model trained again differs from the shipped one in its last digits. The development
shoots' eyes (dev_eyes.py) can join the features; each is then scored in its own set.
"""

import argparse
import collections
import sys

import numpy as np

CLASSES = ["open", "lowered", "closed"]


def load(paths):
    rows, x = [], []
    for p in paths:
        with open(p) as f:
            for line in f:
                c = line.rstrip("\n").split("\t")
                rows.append({"frame": c[0], "person": c[1], "state": c[2], "drawing": c[3],
                             "rendering": c[4], "side": c[5]})
                x.append(np.array(c[6:], np.float32))
    return rows, np.stack(x)


def train(x, y, hidden, seed=0, epochs=300, decay=0.01, lr=0.01):
    rng = np.random.default_rng(seed)
    mean = x.mean(0)
    scale = 1.0 / np.maximum(x.std(0), 1e-3)
    z = (x - mean) * scale
    n, d = z.shape
    counts = np.bincount(y, minlength=3).astype(np.float64)
    wcls = (n / (3 * np.maximum(counts, 1)))[y]
    onehot = np.eye(3)[y]
    params = {}
    if hidden:
        params["w1"] = rng.normal(0, np.sqrt(2.0 / d), (hidden, d))
        params["b1"] = np.zeros(hidden)
        params["w2"] = rng.normal(0, np.sqrt(1.0 / hidden), (3, hidden))
    else:
        params["w2"] = np.zeros((3, d))
    params["b2"] = np.zeros(3)
    m = {k: np.zeros_like(v) for k, v in params.items()}
    v = {k: np.zeros_like(v) for k, v in params.items()}
    for step in range(1, epochs + 1):
        if hidden:
            pre = z @ params["w1"].T + params["b1"]
            h = np.maximum(pre, 0)
        else:
            h = z
        logit = h @ params["w2"].T + params["b2"]
        logit -= logit.max(1, keepdims=True)
        p = np.exp(logit)
        p /= p.sum(1, keepdims=True)
        g = (p - onehot) * wcls[:, None] / n
        grads = {"w2": g.T @ h + decay * params["w2"], "b2": g.sum(0)}
        if hidden:
            gh = (g @ params["w2"]) * (pre > 0)
            grads["w1"] = gh.T @ z + decay * params["w1"]
            grads["b1"] = gh.sum(0)
        for k in params:
            m[k] = 0.9 * m[k] + 0.1 * grads[k]
            v[k] = 0.999 * v[k] + 0.001 * grads[k] ** 2
            mh = m[k] / (1 - 0.9 ** step)
            vh = v[k] / (1 - 0.999 ** step)
            params[k] -= lr * mh / (np.sqrt(vh) + 1e-8)
    return {"mean": mean, "scale": scale, "hidden": hidden, **params}


def predict(model, x):
    z = (x - model["mean"]) * model["scale"]
    h = np.maximum(z @ model["w1"].T + model["b1"], 0) if model["hidden"] else z
    logit = h @ model["w2"].T + model["b2"]
    logit -= logit.max(1, keepdims=True)
    p = np.exp(logit)
    return p / p.sum(1, keepdims=True)


def faces(rows, p):
    """Each frame's faces (one a person): state, drawing, person and the mean of its eyes' probabilities."""
    by = collections.OrderedDict()
    for r, q in zip(rows, p):
        f = by.setdefault((r["frame"], r["person"]), {"row": r, "p": []})
        f["p"].append(q)
    return [(f["row"], np.mean(f["p"], 0)) for f in by.values()]


def score(rows, p, title):
    table = collections.defaultdict(lambda: [0, 0, 0, 0, 0, 0])  # closed, read closed, open, read closed, lowered, read lowered-or-closed
    for r, q in faces(rows, p):
        closed = q[2] > 0.5
        source = "set development shoots" if r["rendering"].startswith("dev ") else "set renderings"
        for key in ("all", source, "person " + r["person"], "drawing " + r["drawing"]):
            t = table[key]
            if r["state"] == "closed":
                t[0] += 1
                t[1] += closed
            elif r["state"] == "open":
                t[2] += 1
                t[3] += closed
            else:
                t[4] += 1
                t[5] += q[0] < 0.5
    print(title)
    for key in sorted(table, key=lambda k: (k != "all", k)):
        t = table[key]
        pct = lambda a, b: f"{100.0 * a / b:5.1f}%" if b else "   -  "
        print(f"  {key:28} closed read closed {pct(t[1], t[0])} ({t[1]}/{t[0]})  open read closed "
              f"{pct(t[3], t[2])} ({t[3]}/{t[2]})  lowered not read open {pct(t[5], t[4])} ({t[5]}/{t[4]})")
    return table


def write(model, path):
    d = model["mean"].shape[0]
    fmt = lambda a: " ".join(f"{float(v):.6g}" for v in np.asarray(a).ravel())
    with open(path, "w") as f:
        f.write(f"eye-state 1 {d} {model['hidden']}\n")
        f.write("mean " + fmt(model["mean"]) + "\n")
        f.write("scale " + fmt(model["scale"]) + "\n")
        f.write("w1 " + (fmt(model["w1"]) if model["hidden"] else "") + "\n")
        f.write("b1 " + (fmt(model["b1"]) if model["hidden"] else "") + "\n")
        f.write("w2 " + fmt(model["w2"]) + "\n")
        f.write("b2 " + fmt(model["b2"]) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("features", nargs="+")
    ap.add_argument("--out", default="resources/culling/eye_state_model.txt")
    ap.add_argument("--hidden", type=int, default=32)
    ap.add_argument("--epochs", type=int, default=300)
    ap.add_argument("--decay", type=float, default=0.01)
    ap.add_argument("--check", action="append", default=[])
    ap.add_argument("--no-hold-out", action="store_true")
    a = ap.parse_args()
    rows, x = load(a.features)
    y = np.array([CLASSES.index(r["state"]) for r in rows])
    print(f"{len(rows)} eyes, {len({r['frame'] for r in rows})} faces, classes {np.bincount(y, minlength=3)}")
    if not a.no_hold_out:
        people = sorted({r["person"] for r in rows})
        held = np.zeros((len(rows), 3))
        for person in people:
            out = np.array([r["person"] == person for r in rows])
            # Nor their eyes laid into another face.
            lent = np.array(["eyes of " + person in r["rendering"] for r in rows])
            model = train(x[~out & ~lent], y[~out & ~lent], a.hidden, epochs=a.epochs, decay=a.decay)
            held[out] = predict(model, x[out])
        score(rows, held, "each person left out of the fit that reads them:")
    model = train(x, y, a.hidden, epochs=a.epochs, decay=a.decay)
    score(rows, predict(model, x), "fitted (every person):")
    for c in a.check:
        crow, cx = load([c])
        score(crow, predict(model, cx), f"check {c} (renderings the fit never saw):")
    write(model, a.out)
    print(f"written {a.out}")


if __name__ == "__main__":
    sys.exit(main())
