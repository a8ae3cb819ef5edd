#!/usr/bin/python3
"""Loopback media server for the downloader tests: makes its media with ffmpeg, then serves it on port 0.

Prints "PORT <n>" once listening (the routes server of tests/support does the serving). Routes:
  /clip.mp4      a 3-second H.264/AAC MP4          /audio.m4a   a 3-second AAC audio file
  /playlist.html a page with two <video> elements  /missing     404
  /forbidden     403                               /busy        429
  /slow.mp4      the clip, 8 KiB every 0.5 s (for cancelling)
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "..", "support")


def make_media(folder):
    clip = os.path.join(folder, "clip.mp4")
    audio = os.path.join(folder, "audio.m4a")
    if not os.path.exists(clip):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "3",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                        "-movflags", "+faststart", "-shortest", clip], check=True)
    if not os.path.exists(audio):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100",
                        "-t", "3", "-c:a", "aac", audio], check=True)
    return clip, audio


def routes_for(clip, audio):
    page = ("<!DOCTYPE html><html><head><title>Two clips</title></head><body>"
            "<video src=\"/clip.mp4\"></video><video src=\"/audio.m4a\"></video></body></html>")
    return {
        "/clip.mp4": {"body_file": clip, "content_type": "video/mp4"},
        "/audio.m4a": {"body_file": audio, "content_type": "audio/mp4"},
        "/playlist.html": {"body": page, "content_type": "text/html; charset=utf-8"},
        "/missing": {"status": 404, "body": "not here", "content_type": "text/plain"},
        "/forbidden": {"status": 403, "body": "forbidden", "content_type": "text/plain"},
        "/busy": {"status": 429, "body": "slow down", "content_type": "text/plain"},
        "/slow.mp4": {"body_file": clip, "content_type": "video/mp4", "chunk_size": 8192, "chunk_delay": 0.5},
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", help="where the media is made (a temporary folder by default)")
    parser.add_argument("--log")
    args = parser.parse_args()
    folder = args.folder or tempfile.mkdtemp(prefix="tolvane-media-")
    os.makedirs(folder, exist_ok=True)
    clip, audio = make_media(folder)
    routes = os.path.join(folder, "routes.json")
    with open(routes, "w", encoding="utf-8") as handle:
        json.dump(routes_for(clip, audio), handle)
    command = [sys.executable, os.path.join(SUPPORT, "http_server.py"), "--routes", routes]
    if args.log:
        command += ["--log", args.log]
    os.execv(sys.executable, command)


if __name__ == "__main__":
    main()
