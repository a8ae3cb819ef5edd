#!/bin/bash
# The GUI thread's longest stall (the widest gap between two turns of the event loop, as a 1 ms timer sees it)
# while the window does its heaviest work, measured inside tolvane-dev with the real sheets and pages:
#   - a 500-page PDF opened in the Split PDF sheet (its page grid), then split into 500 parts, ending with the
#     success card that lists every part;
#   - the same file opened in the Rotate Pages sheet's page grid;
#   - a 100-page PDF (every fifth page a scan) compressed through the Compress PDF sheet;
#   - a batch of 20 images converted through the image tool's page.
# Each is measured RUNS times (3 by default) and the median is printed, so one preemption of a busy machine
# does not stand for the code. Goal: each at most 50 ms. Usage: [RUNS=N] bench/app/stalls.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${TOLVANE_BUILD_DIR:-$root/build}}"
dev="$build/tools/tolvane-dev"
[[ -x "$dev" ]] || { echo "stalls: build $dev first" >&2; exit 1; }
command -v qpdf >/dev/null || { echo "stalls: qpdf is missing" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work="${2:-}"
if [[ -z "$work" ]]; then
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/in"

# Inputs, made once per work folder.
in="$work/in"
[[ -f "$in/text-500.pdf" ]] || "$dev" fixtures pdf-grid-bench "$in" >/dev/null 2>&1
[[ -f "$in/mixed-100.pdf" ]] || qpdf "$in/mixed-500.pdf" --pages . 1-100 -- "$in/mixed-100.pdf"
if [[ ! -f "$in/images/photo-20.jpg" ]]; then
    "$dev" fixtures images "$in/images-src" >/dev/null 2>&1
    mkdir -p "$in/images"
    for i in $(seq 1 20); do
        case $((i % 4)) in
            0) cp "$in/images-src/photo.jpg" "$in/images/photo-$i.jpg" ;;
            1) cp "$in/images-src/alpha.png" "$in/images/alpha-$i.png" ;;
            2) cp "$in/images-src/photo.webp" "$in/images/photo-$i.webp" ;;
            3) cp "$in/images-src/photo.tif" "$in/images/photo-$i.tif" ;;
        esac
    done
    cp "$in/images-src/photo.jpg" "$in/images/photo-20.jpg"
fi

# Each measure in a fresh output folder.
runs="${RUNS:-3}"
fresh() { rm -rf "$work/out" && mkdir -p "$work/out" && echo "$work/out"; }
log="$work/log"
declare -A samples=()
order=()
sample() { # LABEL MS
    [[ -n "${samples[$1]+set}" ]] || order+=("$1")
    samples[$1]+="$2 "
}
ms_after() { sed -n "s/^$1 *\([0-9.]*\).*/\1/p" <"$log" | tail -n1; }
need() { grep -q "$1" "$log" || { echo "stalls: $2; log:" >&2; cat "$log" >&2; exit 1; }; }

for _ in $(seq "$runs"); do
    "$dev" probe pdf-split "$in/text-500.pdf" --folder "$(fresh)" --every 1 --sheet >"$log" 2>&1 || true
    need '^phase: success' "the split did not succeed"
    sample "split: open 500 pages in the sheet (page grid)" "$(ms_after 'longest GUI stall ms while the file opens:')"
    sample "split: 500 parts, ending with the success card" "$(ms_after 'longest GUI stall ms:')"

    "$dev" probe pdf-tool --tool rotatePages --input "$in/text-500.pdf" --folder "$(fresh)" --show 500 --stall \
        >"$log" 2>&1 || true
    sample "rotate: make the sheet, open 500 pages in its grid" "$(ms_after 'longest GUI stall:')"

    "$dev" probe pdf-tool --tool compress --input "$in/mixed-100.pdf" --folder "$(fresh)" --stall >"$log" 2>&1 || true
    need '^phase: success' "the compress did not succeed"
    sample "compress: 100 pages (20 scans)" "$(ms_after 'longest GUI stall:')"

    "$dev" probe zuzeda-page --format webp --out "$(fresh)" "$in"/images/* >"$log" 2>&1 || true
    need '^processed in' "the image batch did not finish"
    sample "images: add 20" "$(sed -n 's/^added .*longest main-thread stall \([0-9]*\) ms/\1/p' "$log")"
    sample "images: convert 20 to WebP" "$(sed -n 's/^processed in .*longest main-thread stall \([0-9]*\) ms/\1/p' "$log")"
done

worst=0
printf '%-52s %10s   %s\n' "longest GUI stall" "median ms" "runs"
for label in "${order[@]}"; do
    median="$(printf '%s\n' ${samples[$label]} | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')"
    printf '%-52s %10s   %s\n' "$label" "$median" "${samples[$label]}"
    worst="$(awk -v a="$worst" -v b="$median" 'BEGIN{print (b > a) ? b : a}')"
done
echo "longest median: $worst ms (goal: at most 50 ms)"
