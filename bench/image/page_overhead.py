#!/usr/bin/python3
"""The image tool's page against its controller alone, side by side in one run.

Makes COUNT JPEGs (copies of the 800x600 fixture photo under their own names), then converts them to
WebP at quality 0.8 through `tolvane-dev probe image` (the controller alone) and through `tolvane-dev probe
zuzeda-page` (the page built offscreen: files dropped on its drop zone, the process button pressed),
alternating, ROUNDS times each; prints the median wall times and their ratio (goal: page <= 1.05x).
Then drops ADD files on the page without processing and prints the longest main-thread stall while the
rows appear (goal: < 50 ms).

    bench/image/page_overhead.py --dev build/tools/tolvane-dev [--count 100] [--rounds 3] [--add 500]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    start = time.monotonic()
    done = subprocess.run(argv, env=env, capture_output=True, text=True)
    elapsed = time.monotonic() - start
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv[:3])} failed ({done.returncode}): {done.stderr.strip()[:400]}")
    return elapsed, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dev", default="build/tools/tolvane-dev", help="path of tolvane-dev")
    parser.add_argument("--count", type=int, default=100, help="JPEGs converted per run")
    parser.add_argument("--rounds", type=int, default=3, help="runs of each side")
    parser.add_argument("--add", type=int, default=500, help="files dropped for the stall measurement")
    args = parser.parse_args()
    dev = os.path.abspath(args.dev)
    if not os.access(dev, os.X_OK):
        sys.exit(f"no tolvane-dev at {dev}: build it first")

    work = tempfile.mkdtemp(prefix="tolvane-page-bench-")
    try:
        fixtures = os.path.join(work, "fixtures")
        run([dev, "fixtures", fixtures, "--only", "images"])
        inputs = os.path.join(work, "inputs")
        os.makedirs(inputs)
        photo = os.path.join(fixtures, "photo.jpg")
        files = []
        for i in range(max(args.count, args.add)):
            path = os.path.join(inputs, f"photo-{i + 1:03}.jpg")
            shutil.copyfile(photo, path)
            files.append(path)

        sides = {
            "controller (probe image)": ["probe", "image", "--format", "webp", "--quality", "0.8"],
            "page (probe zuzeda-page)": ["probe", "zuzeda-page", "--format", "webp", "--quality", "0.8"],
        }
        times = {name: [] for name in sides}
        for round_number in range(args.rounds):
            for name, verb in sides.items():
                out = os.path.join(work, f"out-{round_number}-{len(times[name])}-{verb[1]}")
                seconds, _ = run([dev, *verb, "--out", out, *files[: args.count]])
                times[name].append(seconds)
                shutil.rmtree(out, ignore_errors=True)
        print(f"{args.count} JPEGs (800x600) -> WebP q0.8, {args.rounds} rounds, median wall time:")
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, median in medians.items():
            print(f"  {name:28} {median:7.2f} s  ({', '.join(f'{v:.2f}' for v in times[name])})")
        names = list(medians)
        ratio = medians[names[1]] / medians[names[0]]
        print(f"  page / controller: {ratio:.3f}x (goal <= 1.05x)")

        _, output = run([dev, "probe", "zuzeda-page", *files[: args.add], "--no-process"])
        match = re.search(r"added (\d+) rows in (\d+) ms; longest main-thread stall (\d+) ms", output)
        if not match:
            sys.exit(f"unexpected probe output: {output[:400]}")
        rows, total, stall = (int(g) for g in match.groups())
        print(f"adding {args.add} files: {rows} rows in {total} ms; longest main-thread stall {stall} ms (goal < 50 ms)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
