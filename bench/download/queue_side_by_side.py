#!/usr/bin/python3
"""Times the download queue against yt-dlp itself on the loopback clip, side by side in one run.

Starts tests/download/engine/media_server.py (port 0), then, for each task, runs the queue's probe and the
command-line equivalent REPEAT times each (alternating, so both see the same machine state) and prints the
median wall time and the ratio queue / command line:

  fetch       tolvane-dev probe queue --fetch-only        vs  yt-dlp -j URL
  mp3 record  tolvane-dev probe queue --mode audio        vs  yt-dlp -x --audio-format mp3, then ffprobe
  mp4 record  tolvane-dev probe queue (video, MP4)        vs  yt-dlp (MP4), then ffprobe

Every probe run gets its own data folder, so no history record of an earlier run raises the duplicate question.

    bench/download/queue_side_by_side.py --dev build/tools/tolvane-dev [--repeat 5]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "tests", "download", "engine", "media_server.py")


def timed(argv, env=None):
    start = time.monotonic()
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s %s" % (argv[0], result.returncode, result.stdout.decode()[-400:],
                                                      result.stderr.decode()[-400:]))
    return elapsed


def fresh_env(base):
    folder = tempfile.mkdtemp(prefix="tolvane-bench-data-", dir=base)
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = os.path.join(folder, "data")
    env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def ffprobe_newest(folder):
    files = [os.path.join(folder, name) for name in os.listdir(folder)]
    newest = max(files, key=os.path.getmtime)
    subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams", newest],
                   stdout=subprocess.DEVNULL, check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dev", required=True, help="path of tolvane-dev")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    for tool in ("yt-dlp", "ffprobe", "ffmpeg"):
        if not shutil.which(tool):
            sys.exit("needs " + tool)

    work = tempfile.mkdtemp(prefix="tolvane-queue-bench-")
    server = subprocess.Popen([sys.executable, SERVER, "--folder", os.path.join(work, "media")],
                              stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        if not line.startswith("PORT "):
            sys.exit("the media server did not start")
        url = "http://127.0.0.1:%d/clip.mp4" % int(line.split()[1])

        def probe(extra):
            out = tempfile.mkdtemp(prefix="probe-", dir=work)
            return timed([args.dev, "probe", "queue", "--url", url, "--out", out, "--allow-loopback"] + extra,
                         fresh_env(work))

        def ytdlp(extra, then_probe):
            out = tempfile.mkdtemp(prefix="ytdlp-", dir=work)
            start = time.monotonic()
            timed(["yt-dlp", "--no-progress", "-q", "-o", os.path.join(out, "%(title).180B [%(id)s].%(ext)s")]
                  + extra + [url])
            if then_probe:
                ffprobe_newest(out)
            return time.monotonic() - start

        tasks = [
            ("fetch", lambda: probe(["--fetch-only"]),
             lambda: timed(["yt-dlp", "-j", url], None)),
            ("mp3 record", lambda: probe(["--mode", "audio"]),
             lambda: ytdlp(["-x", "--audio-format", "mp3"], True)),
            ("mp4 record", lambda: probe([]),
             lambda: ytdlp(["-f", "bv*+ba/b", "--remux-video", "mp4"], True)),
        ]
        print("%-11s %10s %10s %7s" % ("task", "queue s", "yt-dlp s", "ratio"))
        for name, ours, theirs in tasks:
            mine, reference = [], []
            for _ in range(args.repeat):
                mine.append(ours())
                reference.append(theirs())
            a, b = statistics.median(mine), statistics.median(reference)
            print("%-11s %10.3f %10.3f %7.2f" % (name, a, b, a / b))
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
