#!/usr/bin/python3
"""Mutation run: damaged copies of the fixture PDFs and images through every PDF tool and the image tool.

Writes the fixtures (tolvane-dev fixtures DIR --only pdf / images), makes COUNT mutants of each kind by bit flips
and deletions (seeded, so a run can be repeated), runs every `tolvane-dev probe pdf` verb on each PDF
mutant and `probe image` (plus `probe pdf images-to-pdf`) on each image mutant, and reports:

  crash           the probe died from a signal or ended with a status it never uses
  hang            it ran longer than --timeout seconds (then it is killed)
  wrong success   it succeeded although an output is broken: `qpdf --check` rejects an output PDF whose
                  input passed it, or `vips avg` cannot decode an output image
  peak memory     the largest resident set of one probe, per verb, and every run above --memory-limit

Mutants behind a finding are kept in the findings folder with a line to reproduce it. Exit status 1
when anything was found.

    tools/mutate.py --dev build/tools/tolvane-dev [--count 300] [--jobs 3] [--seed 1] [--timeout 60]
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Every verb of `probe pdf`, with arguments that suit any input of a few pages.
PDF_VERBS = {
    "extract": ["--pages", "1"],
    "remove": ["--pages", "1"],
    "reorder": ["--order", "2,1"],
    "rotate": ["--pages", "1", "--degrees", "90"],
    "crop": ["--pages", "1", "--rect", "20,20,300,300"],
    "merge": [],  # the input twice
    "compress": ["--level", "strong"],
    "pdf-to-images": ["--pages", "1-2", "--dpi", "40"],
    "page-numbers": [],
    "protect": ["--new-password", "mutant"],
    "unlock": [],  # with the fixture's password
}
IMAGE_RUNS = {
    "image-webp": ["--format", "webp"],
    "image-avif": ["--format", "avif", "--resize", "percent:25"],
    "image-jpg-target": ["--format", "jpg", "--target", "50KB"],
    "image-png-resize": ["--format", "png", "--resize", "width:300"],
}
PROBE_STATUSES = {0, 1, 2}  # success, failure the tool reported, usage


def run(argv, timeout, cwd=None):
    """Runs one command in its own process group. Returns (status or None on time-out, peak RSS bytes, output)."""
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen(argv, stdout=output, stderr=subprocess.STDOUT, cwd=cwd, start_new_session=True)
        deadline = time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                os.killpg(process.pid, signal.SIGKILL)
                _, status, usage = os.wait4(process.pid, 0)
                process.returncode = None
                output.seek(0)
                return None, usage.ru_maxrss * 1024, output.read().decode(errors="replace")
            time.sleep(0.01)
        process.returncode = os.waitstatus_to_exitcode(status)
        output.seek(0)
        return process.returncode, usage.ru_maxrss * 1024, output.read().decode(errors="replace")


def qpdf_passes(path, password=None):
    argv = ["qpdf", "--check"]
    if password:
        argv.append(f"--password={password}")
    argv.append(path)
    status, _, _ = run(argv, 120)
    return status in (0, 3)  # 3: warnings only


def image_decodes(path):
    status, _, _ = run(["vips", "avg", path], 120)
    return status == 0


def mutate(data, rng):
    """One mutant: a few bit flips, a deletion, or both."""
    data = bytearray(data)
    kind = rng.choice(["flip", "delete", "both"])
    if kind in ("flip", "both"):
        for _ in range(rng.randint(1, 8)):
            position = rng.randrange(len(data))
            data[position] ^= 1 << rng.randrange(8)
    if kind in ("delete", "both") and len(data) > 16:
        start = rng.randrange(len(data))
        del data[start:start + rng.randint(1, max(1, min(4096, len(data) // 20)))]
    return bytes(data), kind


class Tally:
    def __init__(self):
        self.rows = {}
        self.findings = []

    def add(self, name, outcome, rss):
        row = self.rows.setdefault(name, {"runs": 0, "ok": 0, "refused": 0, "crash": 0, "hang": 0, "wrong": 0,
                                          "peak": 0, "seconds": 0.0})
        row["runs"] += 1
        row[outcome] += 1
        row["peak"] = max(row["peak"], rss)


def mib(value):
    return f"{value / (1 << 20):.0f} MiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dev", default="build/tools/tolvane-dev", help="path of tolvane-dev")
    parser.add_argument("--count", type=int, default=300, help="mutants of each kind (PDF, image)")
    parser.add_argument("--jobs", type=int, default=3, help="probes run at once")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60, help="seconds before a probe counts as hung")
    parser.add_argument("--memory-limit", type=float, default=1536, help="MiB above which a run is listed")
    parser.add_argument("--verbs", help="comma-separated subset of the PDF verbs and image runs")
    parser.add_argument("--work", help="working folder (default: a temporary folder, removed afterwards)")
    parser.add_argument("--findings", default="mutation-findings", help="folder for the mutants behind findings")
    args = parser.parse_args()

    dev = os.path.abspath(args.dev)
    if not os.access(dev, os.X_OK):
        sys.exit(f"no tolvane-dev at {dev}: build it first")
    for tool in ("qpdf", "vips"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed (packages qpdf, libvips-tools)")
    chosen = set(args.verbs.split(",")) if args.verbs else None
    pdf_verbs = {v: a for v, a in PDF_VERBS.items() if not chosen or v in chosen}
    image_runs = {v: a for v, a in IMAGE_RUNS.items() if not chosen or v in chosen}
    images_to_pdf = not chosen or "images-to-pdf" in chosen

    work = args.work or tempfile.mkdtemp(prefix="tolvane-mutate-")
    os.makedirs(work, exist_ok=True)
    # A copy of its own, so a rebuild during the run does not pull the program away.
    shutil.copy2(dev, os.path.join(work, "tolvane-dev"))
    dev = os.path.join(work, "tolvane-dev")
    findings_dir = os.path.abspath(args.findings)
    env_note = f"seed {args.seed}, {args.count} mutants of each kind, timeout {args.timeout:g} s, {args.jobs} jobs"
    print(f"mutation run: {env_note}\nwork folder: {work}", flush=True)
    try:
        fixtures = os.path.join(work, "fixtures")
        password = "mutant-pw"
        for kind, extra in (("pdf", ["--password", password]), ("images", [])):
            status, _, text = run([dev, "fixtures", fixtures, "--only", kind] + extra, 600)
            if status != 0:
                sys.exit(f"fixtures {kind} failed: {text.strip()[:400]}")
        names = sorted(os.listdir(fixtures))
        pdfs = [n for n in names if n.endswith(".pdf") and n != "damaged.pdf"]
        images = [n for n in names if n.rsplit(".", 1)[-1] in ("jpg", "png", "webp", "avif", "heic", "tif")
                  and n != "damaged.jpg"]

        rng = random.Random(args.seed)
        mutants = os.path.join(work, "mutants")
        os.makedirs(mutants)
        jobs = []  # (name, argv head, argv tail, input path, kind, password)

        def write_mutant(kind, index, sources):
            source = rng.choice(sources)
            with open(os.path.join(fixtures, source), "rb") as f:
                data, how = mutate(f.read(), rng)
            path = os.path.join(mutants, f"{kind}-{index:04d}-{how}-{source}")
            with open(path, "wb") as f:
                f.write(data)
            return path, source

        for index in range(args.count):
            if pdfs and pdf_verbs:
                path, source = write_mutant("pdf", index, pdfs)
                secret = password if source.startswith("encrypted") else None
                for verb, extra in pdf_verbs.items():
                    inputs = [path, path] if verb == "merge" else [path]
                    options = list(extra)
                    if secret:
                        options += ["--password", secret]
                    elif verb == "unlock":
                        options += ["--password", "wrong"]
                    jobs.append((verb, ["probe", "pdf", verb] + inputs, options, path, "pdf", secret))
            if images and (image_runs or images_to_pdf):
                path, _ = write_mutant("image", index, images)
                for name, extra in image_runs.items():
                    jobs.append((name, ["probe", "image"] + extra, [path], path, "image", None))
                if images_to_pdf:
                    jobs.append(("images-to-pdf", ["probe", "pdf", "images-to-pdf", path], [], path, "pdf-from-image",
                                 None))

        input_passes = {}

        def passes(path, secret):
            if path not in input_passes:
                input_passes[path] = qpdf_passes(path, secret)
            return input_passes[path]

        tally = Tally()
        started = time.monotonic()

        def one(job_index, job):
            name, head, tail, path, kind, secret = job
            out_dir = os.path.join(work, "out", str(job_index))
            os.makedirs(out_dir)
            if kind == "image":
                argv = [dev] + head + ["--out", out_dir] + tail
            else:
                argv = [dev] + head + [out_dir] + tail
            begin = time.monotonic()
            status, rss, text = run(argv, args.timeout)
            seconds = time.monotonic() - begin
            outcome, detail = "refused", ""
            if status is None:
                outcome, detail = "hang", f"no end after {args.timeout:g} s"
            elif status < 0 or status not in PROBE_STATUSES:
                outcome, detail = "crash", f"status {status}: {text.strip()[-300:]}"
            elif status == 0 or kind == "image":
                # The image probe reports per item; look at whatever it wrote either way.
                outputs = [os.path.join(out_dir, n) for n in sorted(os.listdir(out_dir))]
                broken = []
                for output in outputs:
                    if output.endswith(".pdf"):
                        if not qpdf_passes(output, "mutant" if name == "protect" else None):
                            if kind == "pdf-from-image" or passes(path, secret):
                                broken.append(os.path.basename(output))
                    elif not image_decodes(output):
                        broken.append(os.path.basename(output))
                if broken:
                    outcome, detail = "wrong", "broken output " + ", ".join(broken)
                elif status == 0:
                    outcome = "ok"
            shutil.rmtree(out_dir, ignore_errors=True)
            return name, outcome, rss, seconds, detail, argv, path

        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(one, i, job) for i, job in enumerate(jobs)]
            done = 0
            for future in concurrent.futures.as_completed(futures):
                name, outcome, rss, seconds, detail, argv, path = future.result()
                tally.add(name, outcome, rss)
                tally.rows[name]["seconds"] += seconds
                if outcome in ("crash", "hang", "wrong") or rss > args.memory_limit * (1 << 20):
                    what = outcome if outcome in ("crash", "hang", "wrong") else "memory"
                    os.makedirs(findings_dir, exist_ok=True)
                    kept = os.path.join(findings_dir, os.path.basename(path))
                    shutil.copyfile(path, kept)
                    tally.findings.append(f"{what}: {name} on {kept} ({mib(rss)}) {detail}\n"
                                          f"    {' '.join(a if a != path else kept for a in argv)}")
                done += 1
                if done % 200 == 0:
                    print(f"  {done}/{len(jobs)} runs, {time.monotonic() - started:.0f} s", flush=True)

        print(f"\n{len(jobs)} runs in {time.monotonic() - started:.0f} s ({env_note})")
        header = f"{'run':<18}{'runs':>6}{'ok':>6}{'refused':>9}{'crash':>7}{'hang':>6}{'wrong':>7}{'peak RSS':>11}" \
                 f"{'mean s':>8}"
        print(header)
        print("-" * len(header))
        totals = {"runs": 0, "ok": 0, "refused": 0, "crash": 0, "hang": 0, "wrong": 0, "peak": 0}
        for name in sorted(tally.rows):
            row = tally.rows[name]
            for key in totals:
                totals[key] = max(totals[key], row[key]) if key == "peak" else totals[key] + row[key]
            print(f"{name:<18}{row['runs']:>6}{row['ok']:>6}{row['refused']:>9}{row['crash']:>7}{row['hang']:>6}"
                  f"{row['wrong']:>7}{mib(row['peak']):>11}{row['seconds'] / row['runs']:>8.2f}")
        print(f"{'all':<18}{totals['runs']:>6}{totals['ok']:>6}{totals['refused']:>9}{totals['crash']:>7}"
              f"{totals['hang']:>6}{totals['wrong']:>7}{mib(totals['peak']):>11}")
        if tally.findings:
            print(f"\n{len(tally.findings)} findings (mutants kept in {findings_dir}):")
            for line in tally.findings:
                print("  " + line)
            return 1
        print("\nno crash, hang, wrong success or run above the memory limit")
        return 0
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
