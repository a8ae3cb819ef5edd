#!/bin/bash
# install_and_package.sh BUILD_DIR
# 1. `cmake --install --prefix` into a temporary folder: every file of the install manifest lies inside it; the
#    desktop entry passes desktop-file-validate, the metadata appstreamcli validate, the icons are there in every
#    size; the daemon's unit names the daemon under that prefix; the runtime's links reach the system's programs.
# 2. `cpack -G DEB` (skipped, exit 77, without cpack or dpkg-deb): every path of the package lies under /usr (or
#    /etc), the maintainer scripts are there and executable, the copyright file is machine-readable, the
#    changelog names the package's version, links are relative, run bits sit where they belong, and lintian
#    (when installed) reports no error.
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- 1. An install into a prefix of its own ---------------------------------------------------------------
prefix="$work/prefix"
manifest="$build/install_manifest.txt"
rm -f "$manifest"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install"; }
[[ -s "$manifest" ]] || fail "cmake --install wrote no install manifest"
outside="$(grep -v "^$prefix/" "$manifest" || true)"
[[ -z "$outside" ]] || fail "the install wrote outside its prefix:"$'\n'"$outside"
while IFS= read -r path; do
    [[ -e "$path" || -L "$path" ]] || fail "the manifest lists $path, which is not there"
done <"$manifest"
# Nothing but the manifest's files (and their folders) appeared in the prefix.
listed="$(sort -u "$manifest")"
present="$(find "$prefix" ! -type d | sort -u)"
[[ "$listed" == "$present" ]] || fail "the prefix holds files the manifest does not list:"$'\n'"$(comm -13 <(echo "$listed") <(echo "$present"))"

share="$prefix/share"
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
    [[ -x "$prefix/bin/$program" ]] || fail "$program not installed"
done
unit="$prefix/lib/systemd/system/com.tolvane.helper.service"
[[ -f "$unit" ]] || fail "no systemd unit"
grep -qx "ExecStart=$prefix/bin/tolvane-helper --bus system --allowed-exe $prefix/bin/tolvane \$TOLVANE_HELPER_OPTIONS" \
    "$unit" || fail "the unit does not start the daemon of this prefix: $(grep ExecStart "$unit")"
[[ -f "$share/dbus-1/system.d/com.tolvane.helper.conf" ]] || fail "no bus policy"
[[ -f "$share/dbus-1/system-services/com.tolvane.helper.service" ]] || fail "no bus activation file"

# The daemon is installed as built: the application's installer checks it against the digest of the build.
cmp -s "$prefix/bin/tolvane-helper" "$build/src/helper/tolvane-helper" \
    || fail "the installed daemon differs from the built one (the installer's digest check would refuse it)"
digest="$(sha256sum "$prefix/bin/tolvane-helper" | cut -c1-64)"
grep -q "TOLVANE_HELPER_SHA256 \"$digest\"" "$build/generated/system/HelperDigest.h" \
    || fail "the installed daemon's SHA-256 is not the one the application recorded"

runtime="$share/tolvane/DidoduzeViriruroRuntime"
[[ -x "$runtime/driver/zodizeveza_driver.py" ]] || fail "the downloader's driver is not executable"
for link in python/bin/python3 bin/ffmpeg bin/ffprobe; do
    path="$(ls -d "$runtime"/runtime-*/"$link")"
    [[ -L "$path" ]] || fail "$path is not a link"
    [[ "$(readlink -f "$path")" == "$(readlink -f "/usr/bin/${link##*/}")" ]] || fail "$path does not reach /usr/bin"
done

# --- 2. The Debian package --------------------------------------------------------------------------------
if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
    echo "SKIP: cpack or dpkg-deb is missing"
    exit 77
fi
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$(ls "$work"/pkg/*.deb | head -n1)"
[[ -f "$deb" ]] || fail "cpack wrote no .deb"

depends="$(dpkg-deb -f "$deb" Depends)"
for needed in ffmpeg yt-dlp python3 bubblewrap libqt6widgets6 libqpdf; do
    grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed"
done
maintainer="$(dpkg-deb -f "$deb" Maintainer)"
[[ "$maintainer" =~ ^[A-Za-z][^\<]*\ \<[^@\>]+@[^\>]+\>$ ]] || fail "the maintainer has no name: $maintainer"

# Every path under /usr (configuration may go to /etc), none under /usr/local.
dpkg-deb --fsys-tarfile "$deb" | tar -tvf - >"$work/contents"
paths="$(dpkg-deb --fsys-tarfile "$deb" | tar -tf -)"
stray="$(grep -vE '^\./$|^\./(usr|etc)/' <<<"$paths" || true)"
[[ -z "$stray" ]] || fail "the package holds paths outside /usr and /etc:"$'\n'"$stray"
! grep -q '^\./usr/local' <<<"$paths" || fail "the package installs under /usr/local"
for path in ./usr/bin/tolvane ./usr/bin/tolvane-helper \
    ./usr/lib/systemd/system/com.tolvane.helper.service ./usr/share/dbus-1/system.d/com.tolvane.helper.conf \
    ./usr/share/dbus-1/system-services/com.tolvane.helper.service \
    ./usr/share/applications/com.tolvane.Tolvane.desktop ./usr/share/metainfo/com.tolvane.Tolvane.metainfo.xml \
    ./usr/share/doc/tolvane/copyright ./usr/share/doc/tolvane/changelog.Debian.gz; do
    grep -qx -- "$path" <<<"$paths" || fail "the package lacks $path"
done

# Links are relative within /usr; the driver and the programs carry their run bits.
absolute="$(awk '$1 ~ /^l/ && $8 ~ /^\// {print $6 " -> " $8}' "$work/contents")"
[[ -z "$absolute" ]] || fail "absolute links:"$'\n'"$absolute"
for path in ./usr/bin/tolvane ./usr/bin/tolvane-helper \
    ./usr/share/tolvane/DidoduzeViriruroRuntime/driver/zodizeveza_driver.py; do
    grep -qE "^-rwxr-xr-x .* $path\$" "$work/contents" || fail "$path is not executable"
done

# The files as the system will see them: the unit starts /usr/bin/tolvane-helper, the docs are well-formed.
dpkg-deb -x "$deb" "$work/root"
grep -q '^ExecStart=/usr/bin/tolvane-helper ' "$work/root/usr/lib/systemd/system/com.tolvane.helper.service" \
    || fail "the packaged unit does not start /usr/bin/tolvane-helper"
doc="$work/root/usr/share/doc/tolvane"
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not machine-readable"
for files in '\*' 'resources/symbols/\*' 'resources/sounds/\*' 'resources/fonts/Inter-\*.otf'; do
    grep -qx "Files: $files" "$doc/copyright" || fail "the copyright file does not cover $files"
done
# Each licence a Files paragraph names has a paragraph of its own with its text.
named="$(awk 'BEGIN { RS = ""; FS = "\n" } $1 ~ /^Files:/ { for (i = 2; i <= NF; i++) if ($i ~ /^License: /) print substr($i, 10) }' \
    "$doc/copyright" | sort -u)"
texts="$(awk 'BEGIN { RS = ""; FS = "\n" } $1 ~ /^License: / && NF > 1 { print substr($1, 10) }' "$doc/copyright")"
for licence in $named; do
    grep -qx -- "$licence" <<<"$texts" || fail "no licence text for $licence"
done
version="$(dpkg-deb -f "$deb" Version)"
gzip -dc "$doc/changelog.Debian.gz" | head -n1 | grep -q "^tolvane ($version) " \
    || fail "the changelog's newest entry is not version $version"

# The maintainer scripts, executable, each a valid shell script.
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
    [[ -f "$work/control/$script" ]] || fail "no $script"
    [[ "$(stat -c %a "$work/control/$script")" == 755 ]] || fail "$script is not 0755"
    sh -n "$work/control/$script" || fail "$script is not a valid shell script"
done
grep -q 'daemon-reload' "$work/control/postinst" || fail "postinst does not reload systemd"
grep -q 'ReloadConfig' "$work/control/postinst" || fail "postinst does not reload the system bus"
grep -q 'stop com.tolvane.helper.service' "$work/control/prerm" || fail "prerm does not stop the daemon"
grep -q 'disable com.tolvane.helper.service' "$work/control/prerm" || fail "prerm does not disable the daemon"
grep -q 'daemon-reload' "$work/control/postrm" || fail "postrm does not reload systemd"

if command -v lintian >/dev/null; then
    lintian --allow-root --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    ! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
else
    echo "lintian is not installed: the package's lint is not checked"
fi
