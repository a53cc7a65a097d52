#!/usr/bin/env python3
"""bench_whole_game: every stage of the route, one run each through EVENT MODE n, played by the pilot
with four players in real time, from the stage's start to 600 frames after its boss appears (at most
3600 frames, or the stage's own end). Per stage: the frame work time's mean, p99 and maximum (the
HB_TRACE_FRAMES buckets, the pacing wait left out) as ratios to the 33.3 ms frame, beside the same
run's attract frames, the heaviest task, and the program's peak memory.

  bench_whole_game.py [--build build/release] [--out DIR] [--stages 1-12]
"""
import argparse
import os
import re
import subprocess
import sys

from trace_lines import FLOW_RE, FRAME_RE

FRAME_MS = 1000.0 / 30.0
DONE_RE = re.compile(r"ORDER \d+/\d+ stage_done \(frame (\d+)\)")
PEAK_RE = re.compile(r"^MEMORY peak (\d+) kB")


def stats(values):
    if not values:
        return None
    v = sorted(values)
    p99 = v[min(len(v) - 1, int(round(0.99 * (len(v) - 1))))]
    return sum(v) / len(v) / FRAME_MS, p99 / FRAME_MS, v[-1] / FRAME_MS


def analyse(folder):
    log = os.path.join(folder, "bin", "LOG", "GAMELOG.txt")
    check = os.path.join(folder, "check.txt")
    done = None
    if os.path.exists(check):
        for line in open(check, errors="replace"):
            m = DONE_RE.search(line)
            if m:
                done = int(m.group(1))
    top = sub = stage = -1
    attract, play, tasks, peak, stage_id, start = [], [], {}, 0, -1, None
    for line in open(log, errors="replace") if os.path.exists(log) else []:
        m = FLOW_RE.search(line)
        if m:
            top, sub, stage = int(m.group(2)), int(m.group(3)), int(m.group(5))
            continue
        m = PEAK_RE.match(line)
        if m:
            peak = int(m.group(1))
            continue
        m = FRAME_RE.match(line)
        if not m:
            continue
        frame, work = int(m.group(1)), int(m.group(2)) / 1000.0
        if top == 3:
            attract.append(work)
        elif top == 4 and sub == 4 and (done is None or frame <= done):
            if start is None:
                start, stage_id = frame, stage
            play.append(work)
            for kv in m.group(3).split():
                name, _, us = kv.partition("=")
                tasks[name] = tasks.get(name, 0.0) + int(us) / 1000.0
    heaviest = max(tasks.items(), key=lambda kv: kv[1])[0] if tasks else "-"
    return {"stage": stage_id, "frames": len(play), "play": stats(play), "attract": stats(attract),
            "heaviest": heaviest, "peak_mb": peak / 1024.0}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(root, "build", "release"))
    ap.add_argument("--out", default="")
    ap.add_argument("--stages", default="1-12", help="EVENT MODE values, e.g. 1-12 or 2,5")
    ap.add_argument("--analyse-only", action="store_true", help="read the runs already in --out")
    args = ap.parse_args()
    out = args.out or os.path.join(args.build, "bench_whole_game")
    picks = []
    for part in args.stages.split(","):
        a, _, b = part.partition("-")
        picks += list(range(int(a), int(b or a) + 1))
    env = dict(os.environ, HB_BUILD=args.build)
    rows = []
    for n in picks:
        folder = os.path.join(out, "event-%d" % n)
        if not args.analyse_only:
            print("bench_whole_game: EVENT MODE %d ..." % n, flush=True)
            subprocess.run(["bash", os.path.join(root, "tools", "run_whole_game.sh"), "stage-%d" % n, folder],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        rows.append((n, analyse(folder)))
    print("event stage frames  mean   p99    max    attract mean/p99  heaviest task  peak MB")
    worst = None
    for n, r in rows:
        p, a = r["play"], r["attract"]
        if p is None:
            print("%5d %5d %6d  (no stage frames; see %s)" % (n, r["stage"], r["frames"], os.path.join(out, "event-%d" % n)))
            continue
        print("%5d %5d %6d  %.3f  %.3f  %.3f  %.3f / %.3f      %-13s  %.0f" % (
            n, r["stage"], r["frames"], p[0], p[1], p[2], a[0] if a else 0, a[1] if a else 0, r["heaviest"],
            r["peak_mb"]))
        if worst is None or p[1] > worst[1]["play"][1]:
            worst = (n, r)
    if worst:
        print("heaviest: EVENT MODE %d (stage %d), p99 %.3f of the frame" % (worst[0], worst[1]["stage"],
                                                                         worst[1]["play"][1]))
    bad = [n for n, r in rows if r["play"] is None or r["play"][1] > 1.0 or r["peak_mb"] >= 512]
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
