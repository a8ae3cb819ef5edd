#!/usr/bin/python3
"""Peak memory of one huge image through WebP, AVIF and images to PDF, against the reference encoders.

Inputs, made here at run time:
  - a 16000 × 16000 PNG of about 1 MB (one colour, half transparent: 1 GB of RGBA pixels);
  - a 16383 × 16383 WebP of a few hundred kilobytes (black, opaque), the largest WebP there is;
  - an 8192 × 8192 PNG like the first (256 MB of RGBA pixels), the largest picture AVIF takes, through AVIF
    alone (the two above are refused for AVIF).

Each is run through `tolvane-dev probe image --format webp|avif` and `tolvane-dev probe pdf images-to-pdf`,
and through cwebp, avifenc and img2pdf where they are installed. Every line is one process: wall seconds
and peak resident set. The budget of an accepted image: what it adds to the probe's idle size (the same
verb on a 64 × 64 picture) is at most the reference encoder's peak on the same file (when that encoder
converts it) and at most 2.5 × its decoded RGBA pixels. A refused image ("This image is too large to
convert.") is within budget when the refusal is cheap.

A script, not a test: `cmake --build build --target bench_image_budget`, or

    bench/image/budget_bench.py --dev build/tools/tolvane-dev [--work DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def run(argv, env=None):
    """Runs one command: (wall seconds, peak resident bytes, exit code, output)."""
    start = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    output = process.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(process.pid, 0)
    process.stdout.close()
    return time.monotonic() - start, usage.ru_maxrss * 1024, os.waitstatus_to_exitcode(status), output


def make(argv):
    seconds, _, code, output = run(argv)
    if code != 0:
        sys.exit(f"could not make an input: {' '.join(argv)}: {output.strip()[-300:]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dev", default="build/tools/tolvane-dev", help="path of tolvane-dev")
    parser.add_argument("--work", help="working folder (default: a temporary folder, removed afterwards)")
    args = parser.parse_args()

    dev = os.path.abspath(args.dev)
    if not os.access(dev, os.X_OK):
        sys.exit(f"no tolvane-dev at {dev}: build it first")
    if not shutil.which("vips"):
        sys.exit("the vips command makes the inputs (package libvips-tools)")
    work = args.work or tempfile.mkdtemp(prefix="tolvane-image-budget-")
    inputs = os.path.join(work, "in")
    os.makedirs(inputs, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")

    print("making the inputs …", flush=True)
    tiny = os.path.join(inputs, "tiny.png")
    png = os.path.join(inputs, "flat-16000.png")
    webp = os.path.join(inputs, "black-16383.webp")
    avif_png = os.path.join(inputs, "flat-8192.png")
    if not os.path.exists(tiny):
        make(["vips", "black", tiny, "64", "64", "--bands", "3"])
    if not os.path.exists(png):
        raw = os.path.join(work, "flat.v")
        make(["vips", "black", raw, "16000", "16000", "--bands", "4"])
        coloured = os.path.join(work, "coloured.v")
        make(["vips", "linear", raw, coloured, "1 1 1 1", "30 120 200 180", "--uchar"])
        os.remove(raw)
        make(["vips", "copy", coloured, png + "[compression=9]", "--interpretation", "srgb"])
        os.remove(coloured)
    if not os.path.exists(webp):
        make(["vips", "black", webp + "[Q=75]", "16383", "16383", "--bands", "3"])
    if not os.path.exists(avif_png):
        make(["vips", "crop", png, avif_png + "[compression=9]", "0", "0", "8192", "8192"])
    for path in (png, webp, avif_png):
        print(f"  {os.path.basename(path)}: {os.path.getsize(path) / 1024:.0f} KiB", flush=True)

    counter = [0]

    def measure(label, argv):
        counter[0] += 1
        out = os.path.join(work, "out", str(counter[0]))
        os.makedirs(out, exist_ok=True)
        argv = [a.replace("{out}", out) for a in argv]
        seconds, peak, code, output = run(argv, env)
        shutil.rmtree(out, ignore_errors=True)
        refused = "too large to convert" in output
        if code != 0 and not refused:
            print(f"  {label:44} {seconds:7.1f} s  failed: {output.strip().splitlines()[-1][:120] if output.strip() else code}",
                  flush=True)
            return None
        note = "  (refused: too large)" if refused else ""
        print(f"  {label:44} {seconds:7.1f} s  {peak / MIB:7.0f} MiB peak{note}", flush=True)
        return {"peak": peak, "refused": refused}

    def probe_image(fmt, path):
        return [dev, "probe", "image", "--format", fmt, "--out", "{out}", path]

    def probe_pdf(path):
        return [dev, "probe", "pdf", "images-to-pdf", path, "{out}"]

    print("\nidle sizes (the same verbs on a 64 × 64 picture):")
    idle_image = measure("probe image", probe_image("webp", tiny))
    idle_pdf = measure("probe pdf images-to-pdf", probe_pdf(tiny))
    if not idle_image or not idle_pdf:
        sys.exit("the probe does not run")

    references = {
        "webp": ["cwebp", "-quiet", "-q", "75", "{input}", "-o", "{out}/x.webp"],
        "avif": ["avifenc", "{input}", "{out}/x.avif"],
        "pdf": ["img2pdf", "-o", "{out}/x.pdf", "{input}"],
    }
    held = True
    for path, pixels, kinds in ((png, 16000 * 16000, ("webp", "avif", "pdf")),
                                (webp, 16383 * 16383, ("webp", "avif", "pdf")),
                                (avif_png, 8192 * 8192, ("avif",))):
        name = os.path.basename(path)
        print(f"\n{name} ({pixels * 4 / MIB:.0f} MiB of RGBA pixels):")
        for kind, ours, idle in (("webp", probe_image("webp", path), idle_image),
                                 ("avif", probe_image("avif", path), idle_image),
                                 ("pdf", probe_pdf(path), idle_pdf)):
            if kind not in kinds:
                continue
            label = {"webp": "WebP", "avif": "AVIF", "pdf": "images to PDF"}[kind]
            mine = measure(f"Tolvane {label}", ours)
            tool = references[kind][0]
            reference = None
            if shutil.which(tool):
                reference = measure(tool, [a.replace("{input}", path) for a in references[kind]])
            else:
                print(f"  {tool:44} not installed")
            if mine is None:
                held = False
                print(f"  MISS {label}: failed")
                continue
            growth = mine["peak"] - idle["peak"]
            budget = 2.5 * pixels * 4
            limits = [f"2.5 × RGBA {budget / MIB:.0f} MiB"]
            if reference and not reference["refused"]:
                budget = min(budget, reference["peak"])
                limits.append(f"{tool} {reference['peak'] / MIB:.0f} MiB")
            ok = growth <= budget
            held &= ok
            what = "refused, " if mine["refused"] else ""
            print(f"  {'ok  ' if ok else 'MISS'} {label}: {what}{growth / MIB:.0f} MiB over idle ≤ "
                  f"{' and '.join(limits)}", flush=True)

    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    print("\nevery figure within the budget" if held else "\nsome figure over the budget")
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
