#!/usr/bin/python3
"""Makes a throwaway Ed25519 key, signed update feeds and releases (good and broken) in DIR.

usage: update_fixtures.py DIR --version V [--display D]

Writes key.pem (private, throwaway), public.txt (base64 of the raw 32-byte key), release.tar.xz (a tree with an
executable bin/tolvane) and, for each case, feed-<case>.json with its detached signature feed-<case>.json.sig:
  good      the release as it is
  tampered  a release with one byte changed (length kept; SHA-256 and signature no longer match)
  length    the good release announced one byte longer
  badsig    the good feed with the signature of another text
  dotdot    a release with a "../escaped" entry
  abspath   a release with an absolute "/tmp/…" entry
  link      a release with a link leading out and a file written through it
Release links are relative, so a server that serves DIR at any address works. cases.json lists each case with
the updater code it must end in (0 = installs).
"""
import argparse
import base64
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile

CASES = {"good": 0, "tampered": 3002, "length": 3002, "badsig": 3001, "dotdot": 3003, "abspath": 3003,
         "link": 3003}


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def sign(key, payload_path, signature_path):
    openssl("pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", payload_path, "-out", signature_path)


def add_file(archive, name, data, mode=0o644):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    archive.addfile(info, io.BytesIO(data))


def add_dir(archive, name):
    info = tarfile.TarInfo(name)
    info.type = tarfile.DIRTYPE
    info.mode = 0o755
    archive.addfile(info)


def make_release(path, version, extra=None):
    with tarfile.open(path, "w:xz") as archive:
        add_dir(archive, "bin")
        add_file(archive, "bin/tolvane", b"#!/bin/sh\necho Tolvane " + version.encode() + b"\n", 0o755)
        add_dir(archive, "share")
        add_file(archive, "share/VERSION", version.encode() + b"\n")
        if extra:
            extra(archive)


def item_for(path, version, display, key, length=None):
    with open(path, "rb") as handle:
        data = handle.read()
    sign(key, path, path + ".sig")
    with open(path + ".sig", "rb") as handle:
        signature = handle.read()
    os.remove(path + ".sig")
    return {"version": version, "displayVersion": display, "notes": "<p>Fixes and <b>improvements</b>.</p>",
            "url": os.path.basename(path), "length": length if length is not None else len(data),
            "sha256": hashlib.sha256(data).hexdigest(), "ed25519": base64.b64encode(signature).decode()}


def write_feed(folder, case, items, key, bad_signature=False):
    path = os.path.join(folder, "feed-%s.json" % case)
    with open(path, "w", encoding="utf-8") as handle:
        json.dump({"items": items}, handle, indent=1)
    if bad_signature:
        other = path + ".other"
        with open(other, "w", encoding="utf-8") as handle:
            handle.write("another text")
        sign(key, other, path + ".sig")
        os.remove(other)
    else:
        sign(key, path, path + ".sig")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--version", required=True)
    parser.add_argument("--display")
    args = parser.parse_args()
    folder = os.path.abspath(args.dir)
    os.makedirs(folder, exist_ok=True)
    version, display = args.version, args.display or args.version
    key = os.path.join(folder, "key.pem")
    openssl("genpkey", "-algorithm", "ed25519", "-out", key)
    der = openssl("pkey", "-in", key, "-pubout", "-outform", "DER")
    with open(os.path.join(folder, "public.txt"), "w", encoding="ascii") as handle:
        handle.write(base64.b64encode(der[-32:]).decode() + "\n")

    release = os.path.join(folder, "release.tar.xz")
    make_release(release, version)
    good = item_for(release, version, display, key)
    write_feed(folder, "good", [good], key)
    write_feed(folder, "badsig", [good], key, bad_signature=True)
    write_feed(folder, "length", [dict(good, length=good["length"] + 1)], key)

    with open(release, "rb") as handle:
        data = bytearray(handle.read())
    data[len(data) // 2] ^= 0xFF
    tampered = os.path.join(folder, "tampered.tar.xz")
    with open(tampered, "wb") as handle:
        handle.write(data)
    write_feed(folder, "tampered", [dict(good, url="tampered.tar.xz")], key)

    def dotdot(archive):
        add_file(archive, "../escaped", b"outside\n")

    def abspath(archive):
        add_file(archive, "/tmp/tolvane-update-escaped", b"outside\n")

    def link(archive):
        info = tarfile.TarInfo("share/out")
        info.type = tarfile.SYMTYPE
        info.linkname = "../../.."
        archive.addfile(info)
        add_file(archive, "share/out/escaped-through-link", b"outside\n")

    for case, extra in (("dotdot", dotdot), ("abspath", abspath), ("link", link)):
        path = os.path.join(folder, "%s.tar.xz" % case)
        make_release(path, version, extra)
        write_feed(folder, case, [item_for(path, version, display, key)], key)

    with open(os.path.join(folder, "cases.json"), "w", encoding="utf-8") as handle:
        json.dump(CASES, handle, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
