#!/usr/bin/python3
"""Times the image tool against the command-line tools on the same generated photos, in one run.

Generates N 12-megapixel JPEGs (tolvane-dev fixtures images --large N), then for each task runs the
image tool's probe once over the whole batch (as the page does: one image at a time) and each CLI once
per file, and prints wall time, time per image, peak memory (largest resident set of one process) and
the ratio to the image tool.

    bench/image/image_side_by_side.py --dev build/tools/tolvane-dev [--count 20] [--tasks webp,avif,resize]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run(argv, env=None):
    """Runs one command; returns (wall seconds, CPU seconds, peak resident bytes). Raises on failure."""
    start = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - start
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({process.returncode}): {stderr.strip()[:400]}")
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def per_file(make_argv, inputs, out_dir, extension, env=None):
    total, cpu, peak = 0.0, 0.0, 0
    for path in inputs:
        stem = os.path.splitext(os.path.basename(path))[0]
        seconds, used, rss = run(make_argv(path, os.path.join(out_dir, f"{stem}.{extension}")), env)
        total += seconds
        cpu += used
        peak = max(peak, rss)
    return total, cpu, peak


def folder_size(folder):
    return sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dev", default="build/tools/tolvane-dev", help="path of tolvane-dev")
    parser.add_argument("--count", type=int, default=20, help="number of 12-megapixel photos")
    parser.add_argument("--tasks", default="webp,avif,resize", help="comma-separated: webp, avif, resize")
    parser.add_argument("--work", help="working folder (default: a temporary folder, removed afterwards)")
    args = parser.parse_args()

    dev = os.path.abspath(args.dev)
    if not os.access(dev, os.X_OK):
        sys.exit(f"no tolvane-dev at {dev}: build it first")
    work = args.work or tempfile.mkdtemp(prefix="tolvane-image-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=work)
    os.chmod(work, 0o700)
    inputs_dir = os.path.join(work, "in")
    print(f"generating {args.count} photos of 4000 × 3000 in {inputs_dir} …", flush=True)
    run([dev, "fixtures", inputs_dir, "--only", "images", "--large", str(args.count)], env)
    inputs = sorted(os.path.join(inputs_dir, n) for n in os.listdir(inputs_dir) if n.startswith("large-"))
    input_bytes = sum(os.path.getsize(p) for p in inputs)
    print(f"{len(inputs)} inputs, {input_bytes / 1e6:.1f} MB; {os.cpu_count()} cores\n", flush=True)

    convert = shutil.which("convert")
    tasks = {
        "webp q80": [
            ("Tolvane", lambda out: run([dev, "probe", "image", "--format", "webp", "--quality", "0.8",
                                          "--out", out] + inputs, env)),
            ("cwebp -q 80", lambda out: per_file(lambda i, o: ["cwebp", "-quiet", "-q", "80", i, "-o", o],
                                                  inputs, out, "webp")),
            ("vips webpsave Q=80", lambda out: per_file(lambda i, o: ["vips", "webpsave", i, o, "--Q", "80", "--strip"],
                                                         inputs, out, "webp")),
            ("ImageMagick convert", lambda out: per_file(lambda i, o: [convert, i, "-strip", "-quality", "80", o],
                                                          inputs, out, "webp")),
        ],
        "avif (balanced)": [
            ("Tolvane", lambda out: run([dev, "probe", "image", "--format", "avif", "--out", out] + inputs, env)),
            ("avifenc -s 6 -j all", lambda out: per_file(
                lambda i, o: ["avifenc", "-s", "6", "-j", "all", "--min", "20", "--max", "32", i, o],
                inputs, out, "avif")),
            ("avifenc (defaults)", lambda out: per_file(lambda i, o: ["avifenc", i, o], inputs, out, "avif")),
            ("vips heifsave av1 Q=65", lambda out: per_file(
                lambda i, o: ["vips", "heifsave", i, o, "--compression", "av1", "--Q", "65", "--effort", "3", "--strip"],
                inputs, out, "avif")),
            ("ImageMagick convert", lambda out: per_file(lambda i, o: [convert, i, "-strip", "-quality", "65", o],
                                                          inputs, out, "avif")),
        ],
        "resize to 1000 px, JPEG": [
            ("Tolvane", lambda out: run([dev, "probe", "image", "--format", "jpg", "--resize", "width:1000",
                                          "--out", out] + inputs, env)),
            ("vipsthumbnail", lambda out: per_file(
                lambda i, o: ["vipsthumbnail", i, "--size", "1000x", "-o", o + "[Q=65,strip]"], inputs, out, "jpg")),
            ("vips resize + jpegsave", lambda out: per_file(
                lambda i, o: ["vips", "resize", i, o + "[Q=65,strip]", "0.25"], inputs, out, "jpg")),
            ("ImageMagick convert", lambda out: per_file(
                lambda i, o: [convert, i, "-auto-orient", "-resize", "1000x", "-strip", "-quality", "65", o],
                inputs, out, "jpg")),
        ],
    }
    wanted = {"webp": "webp q80", "avif": "avif (balanced)", "resize": "resize to 1000 px, JPEG"}
    selected = [wanted[t.strip()] for t in args.tasks.split(",") if t.strip() in wanted]

    rows = []
    for task in selected:
        ours = None
        for name, action in tasks[task]:
            if name.startswith("ImageMagick") and not convert:
                continue
            out = os.path.join(work, "out", task.split()[0] + "-" + name.split()[0].lower() + f"-{len(rows)}")
            os.makedirs(out, exist_ok=True)
            try:
                seconds, cpu, peak = action(out)
            except (RuntimeError, FileNotFoundError) as error:
                print(f"{task:26} {name:26} skipped: {error}", flush=True)
                continue
            if ours is None:
                ours = seconds
            size = folder_size(out)
            row = (task, name, seconds, seconds / len(inputs), cpu, peak / 1e6, size / 1e6, seconds / ours)
            rows.append(row)
            print(f"{row[0]:24} {row[1]:24} {row[2]:8.2f} s  {row[3]:6.3f} s/img  {row[4]:8.2f} s CPU  "
                  f"{row[5]:7.1f} MB peak  {row[6]:7.1f} MB out  ×{row[7]:.2f} of Tolvane", flush=True)
        print(flush=True)

    print("| task | tool | wall s | s per image | CPU s | peak MB | output MB | wall vs Tolvane |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        print(f"| {r[0]} | {r[1]} | {r[2]:.2f} | {r[3]:.3f} | {r[4]:.2f} | {r[5]:.0f} | {r[6]:.1f} | {r[7]:.2f} |")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
