#!/usr/bin/env python3
"""Turns bench/run's raw results (OUTDIR) into the markdown tables of bench/README.md."""
import glob
import json
import os
import re
import sys

out = sys.argv[1]


def load(path):
    with open(path) as f:
        return json.load(f)


def hyper(path):
    """name -> (median s, runs) of one hyperfine export."""
    return {r["command"]: (r["median"], len(r["times"])) for r in load(path)["results"]}


def stages(path):
    """run name -> real time in ms (median aggregate, or the single run)."""
    if not os.path.exists(path):
        return {}
    res = {}
    for b in load(path)["benchmarks"]:
        name = re.sub(r"(/iterations:[0-9]+)?(/repeats:[0-9]+)?/real_time$", "", b.get("run_name", b["name"]))
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                res[name] = b["real_time"] * scale
        else:
            res.setdefault(name, b["real_time"] * scale)
    return res


def memory():
    res = {}
    with open(os.path.join(out, "memory.txt")) as f:
        for line in f:
            name, build, kb = line.split()
            res[(name, build)] = int(kb) / 1024.0
    return res


def ms(seconds):
    v = seconds * 1e3
    return f"{v:.1f} ms" if v < 1000 else f"{v / 1000:.1f} s"


def fms(v):
    return "–" if v is None else (f"{v:.2f} ms" if v < 10 else f"{v:.1f} ms" if v < 1000 else f"{v / 1000:.1f} s")


photos = {"small": "fruits.jpg", "medium": "Elephants.jpg", "large": "Garden.jpg"}
sizes = {"fruits.jpg": "512 × 480", "Elephants.jpg": "1920 × 1080", "Garden.jpg": "2560 × 1600"}
mem = memory()
rel = stages(os.path.join(out, "stages-release.json"))
sysb = stages(os.path.join(out, "stages-system.json"))

print("### Whole process (hyperfine medians; peak memory: median maximum resident set size)\n")
print("| program | photo | release | system | system ÷ release | release peak | system peak | runs |")
print("|---|---|---|---|---|---|---|---|")
whole = {}
for prog in ("box_locate", "circle_locate"):
    for size, photo in photos.items():
        name = f"{prog}-{size}"
        path = os.path.join(out, f"whole-{name}.json")
        if os.path.exists(path):
            h = hyper(path)
        elif os.path.exists(os.path.join(out, f"whole-{name}-release.json")):
            h = {}
            for build in ("release", "system"):
                h.update(hyper(os.path.join(out, f"whole-{name}-{build}.json")))
        else:
            print(f"| {prog} | {photo} ({sizes[photo]}) | skipped | skipped | | | | 0 |")
            continue
        r, s = h["release"], h["system"]
        whole[(prog, photo)] = r[0]
        print(f"| {prog} | {photo} ({sizes[photo]}) | {ms(r[0])} | {ms(s[0])} | {s[0] / r[0]:.2f}× "
              f"| {mem[(name, 'release')]:.1f} MB | {mem[(name, 'system')]:.1f} MB | {r[1]} |")

print("\n### In-process stages (Google Benchmark, real time, median of 5 repetitions; release build, system build in brackets)\n")
cols = ["imread", "hsv_split", "findBlobBox", "findCircles", "box_locate", "circle_locate"]
print("| photo | " + " | ".join(cols) + " |")
print("|---|" + "---|" * len(cols))
for photo in photos.values():
    cells = []
    for c in cols:
        a, b = rel.get(f"{c}/{photo}"), sysb.get(f"{c}/{photo}")
        cells.append(fms(a) + ("" if b is None else f" ({fms(b)})"))
    print(f"| {photo} | " + " | ".join(cells) + " |")

print("\n### Targets\n")
print("| target | measured | met |")
print("|---|---|---|")
p = "fruits.jpg"
floor = rel.get(f"box_locate/{p}")
w = whole[("box_locate", p)] * 1e3
h = hyper(os.path.join(out, "whole-box_locate-small.json"))
ratio_sys = h["system"][0] / h["release"][0]
print(f"| box_locate on {p}: whole process ≤ 1.3 × in-process floor | {w:.2f} ms ÷ {floor:.2f} ms = {w / floor:.2f} | {'yes' if w / floor <= 1.3 else 'no'} |")
print(f"| box_locate on {p}: ≥ 10 × faster than system | {ratio_sys:.1f} × | {'yes' if ratio_sys >= 10 else 'no'} |")
pk = mem[("box_locate-small", "release")]
print(f"| box_locate on {p}: peak memory ≤ 20 MB | {pk:.1f} MB | {'yes' if pk <= 20 else 'no'} |")
for photo in photos.values():
    f = rel.get(f"circle_locate/{photo}")
    if f and ("circle_locate", photo) in whole:
        w = whole[("circle_locate", photo)] * 1e3
        over = (w / f - 1) * 100
        print(f"| circle_locate on {photo}: whole process ≤ 5 % over in-process | {fms(w)} vs {fms(f)}: {over:+.1f} % | {'yes' if over <= 5 else 'no'} |")

print("\n### Growth (release build, Garden.jpg scaled; hyperfine medians and in-process floors)\n")
print("| megapixels | size | box_locate | its floor | circle_locate | its floor | circle runs |")
print("|---|---|---|---|---|---|---|")
g = stages(os.path.join(out, "stages-growth.json"))
for mp in ("0.25", "0.5", "1", "2"):
    size = open(os.path.join(out, "scaled", f"Garden-{mp}MP.size")).read().strip().replace("x", " × ")
    b = list(hyper(os.path.join(out, f"growth-box_locate-{mp}.json")).values())[0]
    c = list(hyper(os.path.join(out, f"growth-circle_locate-{mp}.json")).values())[0]
    photo = f"Garden-{mp}MP.jpg"
    print(f"| {mp} | {size} | {ms(b[0])} | {fms(g.get(f'box_locate/{photo}'))} | {ms(c[0])} "
          f"| {fms(g.get(f'circle_locate/{photo}'))} | {c[1]} |")

print("\n### Machine\n")
print("```")
print(open(os.path.join(out, "machine.txt")).read().rstrip())
print("```")
