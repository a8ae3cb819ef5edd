#!/usr/bin/python3
"""A stand-in driver whose engine check always reports Debian's engine, whatever is installed."""
import json
import sys

sys.stdout.write(json.dumps({"type": "engine_status", "yt_dlp_version": "2023.03.04", "source": "bundled",
                             "source_detail": "Python installation", "package_path": "/usr/lib/python3/yt_dlp"})
                 + "\n")
sys.stdout.flush()
