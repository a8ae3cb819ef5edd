#!/usr/bin/python3
"""Peak memory and time of the image tool on hostile and batch inputs, against cwebp and avifenc.

Inputs, generated here:
  - a 16383 × 16383 WebP and a 16000 × 16000 PNG of a few kilobytes each (a small file that decodes to
    about a gigabyte of pixels), run as WebP and as PNG with a 1 MB target size;
  - five 12-megapixel photos (tolvane-dev fixtures DIR --only images --large 5), run as WebP and AVIF,
    once one photo alone and once all five as one batch.

Each line is one process: wall seconds and peak resident set (largest RSS of that process). The goals:
  - one input: peak ≤ 1.5 GiB and ≤ 2.5 × its decoded RGBA pixels + 150 MB;
  - a batch: peak within 1.3 × that of its single image;
  - within 2 × the peak of cwebp / avifenc on the same file, counting what the image work adds to the
    probe's own resident set (the probe is the whole application; its baseline, with a 64 × 64 picture,
    is measured and printed first).

A script, not a test (`cmake --build build --target bench_image_memory`; the command-line encoders come
from the packages webp and libavif-bin).

    bench/image/memory_bench.py --dev build/tools/tolvane-dev [--work DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

GIB = 1 << 30
MIB = 1 << 20


def run(argv, env=None):
    """Runs one command; returns (wall seconds, peak resident bytes). Raises on failure."""
    start = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    output = process.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(process.pid, 0)
    process.stdout.close()
    elapsed = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{os.path.basename(argv[0])} failed: {output.strip()[-400:]}")
    return elapsed, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dev", default="build/tools/tolvane-dev", help="path of tolvane-dev")
    parser.add_argument("--work", help="working folder (default: a temporary folder, removed afterwards)")
    args = parser.parse_args()

    dev = os.path.abspath(args.dev)
    if not os.access(dev, os.X_OK):
        sys.exit(f"no tolvane-dev at {dev}: build it first")
    for tool in ("vips", "cwebp", "avifenc"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed (packages libvips-tools, webp, libavif-bin)")
    work = args.work or tempfile.mkdtemp(prefix="tolvane-image-memory-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    inputs = os.path.join(work, "in")
    os.makedirs(inputs, exist_ok=True)

    print("generating inputs …", flush=True)
    tiny = os.path.join(inputs, "tiny.png")
    if not os.path.exists(tiny):
        run(["vips", "black", tiny, "64", "64", "--bands", "3"])
    webp_bomb = os.path.join(inputs, "bomb-16383.webp")
    png_bomb = os.path.join(inputs, "bomb-16000.png")
    if not os.path.exists(webp_bomb):
        run(["vips", "black", webp_bomb + "[Q=75]", "16383", "16383", "--bands", "3"])
    if not os.path.exists(png_bomb):
        run(["vips", "black", png_bomb, "16000", "16000", "--bands", "3"])
    photos = sorted(os.path.join(inputs, n) for n in os.listdir(inputs) if n.startswith("large-"))
    if len(photos) < 5:
        run([dev, "fixtures", inputs, "--only", "images", "--large", "5"], env)
        photos = sorted(os.path.join(inputs, n) for n in os.listdir(inputs) if n.startswith("large-"))
    photos = photos[:5]
    for path in (webp_bomb, png_bomb):
        print(f"  {os.path.basename(path)}: {os.path.getsize(path) / 1024:.0f} KiB", flush=True)

    results = {}
    counter = [0]

    def measure(key, label, argv):
        counter[0] += 1
        out = os.path.join(work, "out", str(counter[0]))
        os.makedirs(out, exist_ok=True)
        argv = [a.replace("{out}", out) for a in argv]
        try:
            seconds, peak = run(argv, env)
        except RuntimeError as error:
            print(f"{label:48} failed: {error}", flush=True)
            return None
        results[key] = peak
        print(f"{label:48} {seconds:8.2f} s  {peak / MIB:8.0f} MiB peak", flush=True)
        shutil.rmtree(out, ignore_errors=True)
        return peak

    def ours(*options_and_inputs):
        return [dev, "probe", "image", "--out", "{out}"] + list(options_and_inputs)

    print(f"\n{'run':48} {'wall':>10}  {'peak':>13}")
    baseline = measure("baseline", "Tolvane WebP, 64² PNG (the probe's baseline)", ours("--format", "webp", tiny)) or 0
    measure("webp-bomb", "Tolvane WebP, 16383² WebP", ours("--format", "webp", webp_bomb))
    measure("webp-bomb-cwebp", "cwebp -q 75, 16383² WebP", ["cwebp", "-quiet", "-q", "75", webp_bomb, "-o",
                                                           "{out}/x.webp"])
    measure("png-bomb", "Tolvane PNG, 1 MB target, 16000² PNG", ours("--format", "png", "--target", "1MB", png_bomb))
    measure("png-bomb-vips", "vips copy (PNG to PNG), 16000² PNG", ["vips", "copy", png_bomb, "{out}/x.png"])
    measure("webp-1", "Tolvane WebP, one 12 MP photo", ours("--format", "webp", photos[0]))
    measure("webp-5", "Tolvane WebP, batch of five 12 MP photos", ours("--format", "webp", *photos))
    measure("webp-cwebp", "cwebp -q 75, one 12 MP photo", ["cwebp", "-quiet", "-q", "75", photos[0], "-o",
                                                           "{out}/x.webp"])
    measure("avif-1", "Tolvane AVIF, one 12 MP photo", ours("--format", "avif", photos[0]))
    measure("avif-5", "Tolvane AVIF, batch of five 12 MP photos", ours("--format", "avif", *photos))
    measure("avif-avifenc", "avifenc (defaults), one 12 MP photo", ["avifenc", photos[0], "{out}/x.avif"])

    print("\ngoals:")

    def goal(text, held):
        print(f"  {'ok  ' if held else 'MISS'} {text}")
        return held

    held = True
    for key, pixels in (("webp-bomb", 16383 * 16383), ("png-bomb", 16000 * 16000)):
        if key in results:
            budget = min(1.5 * GIB, 2.5 * pixels * 4 + 150e6)
            held &= goal(f"{key}: {results[key] / MIB:.0f} MiB ≤ {budget / MIB:.0f} MiB", results[key] <= budget)
    for batch, single in (("webp-5", "webp-1"), ("avif-5", "avif-1")):
        if batch in results and single in results:
            held &= goal(f"{batch}: {results[batch] / MIB:.0f} MiB ≤ 1.3 × {results[single] / MIB:.0f} MiB",
                         results[batch] <= 1.3 * results[single])
    for key, reference in (("webp-1", "webp-cwebp"), ("avif-1", "avif-avifenc"), ("webp-bomb", "webp-bomb-cwebp")):
        if key in results and reference in results:
            added = results[key] - baseline
            held &= goal(f"{key}: {added / MIB:.0f} MiB above the baseline ≤ 2 × {reference} "
                         f"{results[reference] / MIB:.0f} MiB", added <= 2 * results[reference])
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
