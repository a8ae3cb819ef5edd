#!/usr/bin/python3
"""A stand-in driver for the runner's edge cases: the request's "scenario" says what it does."""
import json
import os
import signal
import subprocess
import sys
import time


def out(text):
    sys.stdout.write(text)
    sys.stdout.flush()


def main():
    with open(sys.argv[2] if len(sys.argv) > 2 else sys.argv[1], "rb") as handle:
        request = json.load(handle)
    scenario = request.get("scenario")
    if scenario == "split":
        out('{"type":"progress","downloaded_bytes":1}\n{"type":"progress","downloaded_bytes":2}\n{"type":"pro')
        time.sleep(0.3)
        out('gress","downloaded_bytes":3}\n')
        out("\n")
        return 0
    if scenario == "last_line":
        out('not json\n[1,2]\n{}\n{"type":"nope"}\n{"type":7}\n{"type":"postprocessing"}\n')
        out('{"type":"done","filepath":"/tmp/x.mp4"}')
        return 0
    if scenario == "dies":
        out('{"type":"progress","downloaded_bytes":5}\n')
        sys.stderr.write("e" * 1000)
        return 2
    if scenario == "stderr_only":
        sys.stderr.write("boom\n")
        return 1
    if scenario == "silent":
        return 0
    if scenario == "killed":
        out('{"type":"progress","downloaded_bytes":7}\n')
        os.kill(os.getpid(), signal.SIGKILL)
    if scenario == "environment":
        info = {"type": "info", "id": os.environ.get("ZIV_ARCH_RUNTIME_DIR", ""),
                "title": os.environ.get("PYTHONDONTWRITEBYTECODE", ""),
                "uploader": json.dumps(sys.argv[1:]), "webpage_url": request.get("url", "")}
        out(json.dumps(info) + "\n")
        return 0
    if scenario == "sleep":
        # A child in the same process group stands in for the engine's ffmpeg.
        child = subprocess.Popen(["sleep", "30"])
        out(json.dumps({"type": "info", "id": str(child.pid)}) + "\n")
        time.sleep(30)
        return 0
    if scenario == "long_line":
        out("{" + " " * (9 * 1024 * 1024) + "}\n")
        out('{"type":"done"}\n')
        return 0
    if scenario == "flood":
        line = '{"type":"progress","downloaded_bytes":%d,"total_bytes":100000000,"speed":1000.5,"tmpfilename":"/tmp/x.part"}\n'
        count = int(request.get("count", 1000))
        chunk = []
        for index in range(count):
            chunk.append(line % index)
            if len(chunk) == 256:
                out("".join(chunk))
                chunk = []
        out("".join(chunk))
        out('{"type":"done","filepath":"/tmp/x"}\n')
        return 0
    if scenario == "lines":
        for line in request.get("lines", []):
            out(line + "\n")
        return int(request.get("exit", 0))
    sys.stderr.write("unknown scenario\n")
    return 3


if __name__ == "__main__":
    sys.exit(main())
