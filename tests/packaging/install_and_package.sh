#!/bin/bash
# install_and_package.sh BUILD_DIR
# 1. `cmake --install` into a temporary root: the desktop entry passes desktop-file-validate, the metadata passes
#    appstreamcli validate, the icons are there in every size, the daemon's unit and bus policy are installed.
# 2. `cpack -G DEB`: the package holds the programs and those files, and its control file names its dependencies.
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install"; }
share="$root/usr/local/share"

entry="$share/applications/com.tolvane.Tolvane.desktop"
[[ -f "$entry" ]] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx 'Exec=tolvane' "$entry" || fail "the entry does not start tolvane"
grep -qx 'StartupWMClass=Tolvane' "$entry" || fail "the entry's StartupWMClass is not the window's class"

metainfo="$share/metainfo/com.tolvane.Tolvane.metainfo.xml"
[[ -f "$metainfo" ]] || fail "no metainfo at $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"

[[ -f "$share/icons/hicolor/scalable/apps/tolvane.svg" ]] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256 512; do
    png="$share/icons/hicolor/${size}x${size}/apps/tolvane.png"
    [[ -f "$png" ]] || fail "no ${size}px icon"
    read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$png")
    [[ "$w" == "$size" && "$h" == "$size" ]] || fail "the ${size}px icon is ${w}x${h}"
done

for program in tolvane tolvane-helper; do
    [[ -x "$root/usr/local/bin/$program" ]] || fail "$program not installed"
done
[[ -f "$root/usr/local/lib/systemd/system/com.tolvane.helper.service" ]] || fail "no systemd unit"
[[ -f "$root/usr/share/dbus-1/system.d/com.tolvane.helper.conf" ]] || fail "no bus policy where the system bus reads it"
[[ -f "$share/dbus-1/system-services/com.tolvane.helper.service" ]] || fail "no bus activation file"

# The package, from the same build.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$(ls "$work"/pkg/*.deb | head -n1)"
[[ -f "$deb" ]] || fail "cpack wrote no .deb"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for needed in ffmpeg yt-dlp python3 bubblewrap libqt6widgets6 libqpdf; do
    grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed"
done
contents="$(dpkg-deb -c "$deb")"
for path in ./usr/local/bin/tolvane ./usr/local/bin/tolvane-helper \
    ./usr/local/lib/systemd/system/com.tolvane.helper.service ./usr/share/dbus-1/system.d/com.tolvane.helper.conf \
    ./usr/local/share/applications/com.tolvane.Tolvane.desktop \
    ./usr/local/share/metainfo/com.tolvane.Tolvane.metainfo.xml; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
