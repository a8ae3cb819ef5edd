#!/bin/sh
# Side-by-side timings of the visual tools' two caches and the commands that do the same work. By hand only.
#   bench/pdf/caches_side_by_side.sh BUILD_DIR [WORK_DIR]
# Needs tolvane-dev built in BUILD_DIR, and qpdf, pdftoppm, vipsthumbnail and GNU time installed.
#   1. 200 page thumbnails (160 px) of a 500-page PDF through FMWThumbnailStore, against
#      `pdftoppm -scale-to 160 -png` of the same pages (goal: within 1.5×), then the same 200 keys again,
#      which must all be cache hits (nothing started, the revision unchanged).
#   2. Previews (longer side 1200 px) of 50 12-megapixel JPEGs through FMWImagePreviewStore, against
#      `vipsthumbnail -s 1200` (goal: within 1.3×), with the peak memory of each.
# Each side is a whole command timed by GNU time, the best of three runs. The goal compares the caches' own
# time (the probes print it; tolvane-dev's start-up, about a second of loading every library of the
# application, is shown beside it) with the whole commands. pdftoppm and vipsthumbnail also write their
# images to disk, the caches keep them in memory.
set -eu
build=${1:?build folder}
work=${2:-$(mktemp -d /tmp/TolvaneCachesBench-XXXXXX)}
dev="$build/tools/tolvane-dev"
[ -x "$dev" ] || { echo "build tolvane-dev first ($dev)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work"

# measure COMMAND… → "seconds peak-MiB" of one run (GNU time: wall seconds, maximum resident KiB)
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || {
        echo "FAILED: $*" >&2; cat "$work/err.txt" >&2; }
    awk '{ printf "%.2f %.0f", $1, $2 / 1024 }' "$work/time.txt"
}
best() {
    result=""
    for run in 1 2 3; do
        m=$(measure "$@")
        [ -n "${CLEAN:-}" ] && eval "$CLEAN"
        if [ -z "$result" ] || [ "$(echo "${m% *} < ${result% *}" | bc)" = 1 ]; then result=$m; fi
    done
    echo "$result"
}
ratio() { echo "scale=2; $1 / $2" | bc; }
# inner COMMAND… → "seconds peak-MiB whole-seconds": the shortest "seconds=" a probe printed in three runs
inner() {
    result=""
    for run in 1 2 3; do
        m=$(measure "$@")
        s=$(sed -n 's/.*(seconds=\([0-9.]*\)).*/\1/p' "$work/out.txt" | tail -1)
        [ -n "$s" ] || s=${m% *}
        if [ -z "$result" ] || [ "$(echo "$s < ${result%% *}" | bc)" = 1 ]; then result="$s ${m#* } ${m% *}"; fi
    done
    echo "$result"
}
row() { printf "%-44s %8s %10s %16s\n" "$@"; }

# Inputs: a 500-page document from the 120-page fixture, and 50 12-megapixel JPEGs.
"$dev" fixtures pdf "$work/pdf" >/dev/null
qpdf --empty --pages "$work/pdf/numbered-120.pdf" "$work/pdf/numbered-120.pdf" "$work/pdf/numbered-120.pdf" \
    "$work/pdf/numbered-120.pdf" "$work/pdf/numbered-120.pdf" -- "$work/600.pdf"
qpdf "$work/600.pdf" --pages . 1-500 -- "$work/500.pdf"
"$dev" fixtures images "$work/images" --large 50 >/dev/null

echo "== 200 thumbnails (160 px) of a 500-page PDF, $(nproc) cores"
row what seconds "peak MiB" "whole command s"
mkdir -p "$work/ppm"
CLEAN='rm -f "$work"/ppm/*'
set -- $(best pdftoppm -scale-to 160 -png -f 1 -l 200 "$work/500.pdf" "$work/ppm/p")
ppm=$1
row "pdftoppm -scale-to 160 -png" "$1" "$2" "$1"
CLEAN=''
set -- $(inner "$dev" probe pdf-thumbnails --pdf "$work/500.pdf" --pages 200 --size 160x160)
row "FMWThumbnailStore (ours ÷ pdftoppm $(ratio "$1" "$ppm")×)" "$1" "$2" "$3"
echo "   probe: $(cat "$work/out.txt")"

echo
jpegs=$(ls "$work"/images/large-*.jpg)
count=$(echo "$jpegs" | wc -l)
echo "== previews (1200 px) of $count JPEGs of 12 megapixels"
row what seconds "peak MiB" "whole command s"
mkdir -p "$work/thumbs"
CLEAN='rm -f "$work"/thumbs/*'
# shellcheck disable=SC2086
set -- $(best vipsthumbnail -s 1200 -o "$work/thumbs/%s.jpg" $jpegs)
vt=$1
row "vipsthumbnail -s 1200" "$1" "$2" "$1"
CLEAN=''
# shellcheck disable=SC2086
set -- $(inner "$dev" probe image-preview $jpegs)
row "FMWImagePreviewStore (ours ÷ vipsthumbnail $(ratio "$1" "$vt")×)" "$1" "$2" "$3"
echo "   probe: $(tail -1 "$work/out.txt")"
