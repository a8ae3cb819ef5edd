#!/bin/sh
# The page grid's thumbnails beside pdftoppm, in one run. By hand only.
#   bench/pdf/thumbnails_side_by_side.sh BUILD_DIR [WORK_DIR]
# Needs tolvane-dev built in BUILD_DIR, and Xvfb, pdftoppm and GNU time installed. The real FMWVisualPageGrid
# and FMWThumbnailStore run at 1100 × 760 in an Xvfb window on a 500-page text PDF and a 500-page mixed PDF
# (every fifth page a scan). Goals: first thumbnails faster than pdftoppm for the same pages; while
# scrolling no frame over 33 ms and p99 under 20 ms; thumbnails per second at least twice pdftoppm's pages
# per second; after the scroll the visible cells faster than pdftoppm renders them; one 1600 × 2000 preview
# within 1.2 × pdftoppm at that size.
set -eu
build=${1:?build folder}
work=${2:-$(mktemp -d /tmp/TolvaneThumbBench-XXXXXX)}
dev="$build/tools/tolvane-dev"
[ -x "$dev" ] || { echo "build tolvane-dev first ($dev)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "install xvfb" >&2; exit 1; }
mkdir -p "$work"
. "$(dirname "$0")/timing.sh" # measure, best, ratio

QT_QPA_PLATFORM=offscreen "$dev" fixtures pdf-grid-bench "$work" >/dev/null

# Xvfb picks a free display and writes its number to the file.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null' EXIT INT TERM
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")

value() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print }' "$work/grid.txt"; }
pdftoppm_pages() { # FILE FIRST LAST → seconds
    rm -rf "$work/ppm"; mkdir -p "$work/ppm"
    set -- $(measure pdftoppm -scale-to-x 220 -scale-to-y 280 -f "$2" -l "$3" -png "$1" "$work/ppm/p")
    echo "$1"
}
row() { printf "%-44s %12s %12s %10s\n" "$@"; }

for doc in text-500 mixed-500; do
    scan=0; [ "$doc" = mixed-500 ] && scan=5
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$dev" probe pdf-grid-bench "$work/$doc.pdf" --scan-every "$scan" \
        >"$work/grid.txt"
    set -- $(value first_visible_pages); first=$1; last=$2
    visible=$(( last - first + 1 ))
    ppm_first=$(pdftoppm_pages "$work/$doc.pdf" "$first" "$last")
    set -- $(value last_visible_pages); tail_first=$1; tail_last=$2
    ppm_tail=$(pdftoppm_pages "$work/$doc.pdf" "$tail_first" "$tail_last")
    ppm_all=$(pdftoppm_pages "$work/$doc.pdf" 1 100)
    ppm_rate=$(echo "scale=1; 100 / $ppm_all" | bc)
    rm -rf "$work/ppm"; mkdir -p "$work/ppm"
    set -- $(measure pdftoppm -scale-to-x 1600 -scale-to-y 2000 -f 1 -l 1 -png "$work/$doc.pdf" "$work/ppm/big")
    ppm_big=$1

    echo "== $doc: the grid at 1100×760, $(nproc) cores"
    row what ours pdftoppm "÷ theirs"
    ours=$(echo "scale=3; $(value first_text_ms) / 1000" | bc)
    row "first thumbnails, $visible cells (s)" "$ours" "$ppm_first" "$(ratio "$ours" "$ppm_first")"
    if [ "$scan" != 0 ]; then
        ours=$(echo "scale=3; $(value first_all_ms) / 1000" | bc)
        row "  with the scanned pages among them (s)" "$ours" "$ppm_first" "$(ratio "$ours" "$ppm_first")"
    fi
    row "scroll frames p50 / p99 / max (ms)" "$(value frame_p50_ms)/$(value frame_p99_ms)/$(value frame_max_ms)" \
        "goal <20 p99" ""
    row "frames over 33 ms" "$(value stalls_over_33ms)" "goal 0" ""
    row "thumbnails per second while scrolling" "$(value thumbnails_per_s)" "$ppm_rate" \
        "$(ratio "$(value thumbnails_per_s)" "$ppm_rate")"
    ours=$(echo "scale=3; $(value settle_ms) / 1000" | bc)
    row "visible cells after the scroll stops (s)" "$ours" "$ppm_tail" "$(ratio "$ours" "$ppm_tail")"
    ours=$(echo "scale=3; $(value preview_ms) / 1000" | bc)
    row "one 1600×2000 preview (s)" "$ours" "$ppm_big" "$(ratio "$ours" "$ppm_big")"
    echo
done
