#!/bin/sh
# Opening a PDF in the single-PDF picker, side by side with `pdfinfo` on the same file. By hand only.
#   bench/pdf/open.sh BUILD_DIR [WORK_DIR]
# Needs pdf_bench and tolvane-dev built in BUILD_DIR, and pdfinfo (poppler-utils).
# Inputs: a 500-page text PDF, a 100-page scan (2550×3300 JPEG pages) and that scan cut off at 30 MB (a
# damaged file qpdf has to reconstruct). For each: pdfinfo's wall time (best of three runs), the time from
# `load` to the picker's final look measured inside `tolvane-dev probe pdf-open` (best of three), their
# ratio (goal: at most 1.2), and the GUI thread's longest stall over the three opens (goal: under 16 ms).
set -eu
build=${1:?build folder}
work=${2:-$(mktemp -d /tmp/TolvaneOpenBench-XXXXXX)}
bench="$build/bench/pdf/pdf_bench"
dev="$build/tools/tolvane-dev"
[ -x "$bench" ] || { echo "build pdf_bench first ($bench)" >&2; exit 1; }
[ -x "$dev" ] || { echo "build tolvane-dev first ($dev)" >&2; exit 1; }
command -v pdfinfo >/dev/null || { echo "pdfinfo is missing (poppler-utils)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work"
"$bench" make "$work/in" >/dev/null
in="$work/in"
if [ ! -f "$in/scan-truncated.pdf" ]; then
    head -c 30000000 "$in/scanned-100.pdf" >"$in/scan-truncated.pdf"
fi

# wall milliseconds of one run of COMMAND…
wall_ms() {
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
smaller() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
larger() { if [ -z "$1" ] || [ "$(echo "$2 > $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

printf "%-34s %10s %12s %8s %12s  %s\n" file "pdfinfo ms" "picker ms" ratio "stall ms" "final state"
for name in pages-500-a.pdf scanned-100.pdf scan-truncated.pdf; do
    file="$in/$name"
    theirs=""
    ours=""
    stall=""
    state=""
    for run in 1 2 3; do
        theirs=$(smaller "$theirs" "$(wall_ms pdfinfo "$file")")
        report=$("$dev" probe pdf-open "$file" 2>/dev/null || true)
        ms=$(echo "$report" | sed -n 's/^open ms: //p')
        [ -n "$ms" ] || { echo "probe pdf-open failed on $file" >&2; echo "$report" >&2; exit 1; }
        ours=$(smaller "$ours" "$ms")
        stall=$(larger "$stall" "$(echo "$report" | sed -n 's/^longest GUI stall ms: //p')")
        state=$(echo "$report" | sed -n 's/^state: //p')
    done
    [ "$theirs" = 0 ] && theirs=1
    printf "%-34s %10s %12s %8s %12s  %s\n" "$name ($(($(stat -c %s "$file") / 1048576)) MiB)" "$theirs" "$ours" \
        "$(echo "scale=2; $ours / $theirs" | bc)" "$stall" "$state"
done
echo "(pdfinfo: whole command; picker: load to final look inside one process; stall: the longest gap of all three runs)"
