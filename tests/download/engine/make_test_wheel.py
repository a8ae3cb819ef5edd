#!/usr/bin/python3
"""Makes a wheel of Debian's yt_dlp package for the engine-update tests.

Usage: make_test_wheel.py OUT.whl VERSION [--omit MEMBER] [--source DIR]
The wheel holds yt_dlp/ (without __pycache__) and a yt_dlp-VERSION.dist-info folder, like the index's wheel.
--omit drops one member of yt_dlp/ (e.g. version.py) to make an incomplete package.
"""
import argparse
import os
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("version")
    parser.add_argument("--omit")
    parser.add_argument("--source")
    args = parser.parse_args()
    source = args.source
    if not source:
        import yt_dlp
        source = os.path.dirname(os.path.abspath(yt_dlp.__file__))
    info = "yt_dlp-%s.dist-info" % args.version
    with zipfile.ZipFile(args.out, "w", zipfile.ZIP_DEFLATED) as wheel:
        for folder, dirs, names in os.walk(source):
            dirs[:] = sorted(d for d in dirs if d != "__pycache__")
            for name in sorted(names):
                if name.endswith(".pyc"):
                    continue
                path = os.path.join(folder, name)
                member = "yt_dlp/" + os.path.relpath(path, source).replace(os.sep, "/")
                if args.omit and member == "yt_dlp/" + args.omit:
                    continue
                wheel.write(path, member)
        wheel.writestr(info + "/METADATA", "Metadata-Version: 2.1\nName: yt-dlp\nVersion: %s\n" % args.version)
        wheel.writestr(info + "/WHEEL", "Wheel-Version: 1.0\nRoot-Is-Purelib: true\nTag: py3-none-any\n")


if __name__ == "__main__":
    main()
