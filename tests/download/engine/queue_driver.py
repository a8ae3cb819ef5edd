#!/usr/bin/python3
"""A stand-in driver for the queue controller's tests: the last path segment of the request's link says what it
does. Nothing connects anywhere.

  silent    ends with status 0 and prints nothing
  hold      reports progress on a partial file named relative to the output folder, then waits to be stopped
  outside   reports "done" with a file outside the output folder
  clip      copies the file named by TOLVANE_QUEUE_CLIP into the output folder and reports it done
"""
import json
import os
import shutil
import signal
import sys
import time


def out(event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def main():
    with open(sys.argv[1], "rb") as handle:
        request = json.load(handle)
    which = (request.get("url") or "").rstrip("/").rsplit("/", 1)[-1]
    folder = request.get("output_dir") or os.getcwd()
    if request.get("action") == "fetch_info":
        if which == "silent":
            return 0
        out({"type": "info", "id": "id-" + which, "title": "Stand-in " + which, "webpage_url": request["url"]})
        return 0
    if which == "silent":
        return 0
    if which == "hold":
        def stop(_signum, _frame):
            out({"type": "error", "code": "cancelled", "message": "Stopped by the application."})
            sys.exit(1)
        signal.signal(signal.SIGTERM, stop)
        with open(os.path.join(folder, "hold.mp4.part"), "wb") as partial:
            partial.write(b"\0" * 1024)
        out({"type": "progress", "downloaded_bytes": 1024, "total_bytes": 4096, "tmpfilename": "hold.mp4.part"})
        time.sleep(30)
        return 0
    if which == "outside":
        out({"type": "done", "filepath": "/etc/hostname", "title": "Outside"})
        return 0
    if which == "clip":
        target = os.path.join(folder, "clip [id-clip].mp4")
        shutil.copyfile(os.environ["TOLVANE_QUEUE_CLIP"], target)
        out({"type": "postprocessing", "postprocessor": "Merger"})
        out({"type": "done", "filepath": target, "title": "Stand-in clip", "id": "id-clip"})
        return 0
    sys.stderr.write("unknown stand-in link\n")
    return 3


if __name__ == "__main__":
    sys.exit(main())
