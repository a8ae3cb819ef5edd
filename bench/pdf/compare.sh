#!/bin/sh
# Side-by-side timings of the PDF tools core (pdf_bench) and the commands users would otherwise run.
#   bench/pdf/compare.sh BUILD_DIR [WORK_DIR]
# Merge 2 × 500 pages and split 500 pages against qpdf (goal: within 1.3×); compress a 100-page
# scanned PDF at each level against Ghostscript's /ebook (pages per second and output size).
set -eu
build=${1:?build folder}
work=${2:-$(mktemp -d /tmp/TolvanePdfBench-XXXXXX)}
bench="$build/bench/pdf/pdf_bench"
[ -x "$bench" ] || { echo "build pdf_bench first ($bench)" >&2; exit 1; }
mkdir -p "$work"
"$bench" make "$work/in"
a="$work/in/pages-500-a.pdf"; b="$work/in/pages-500-b.pdf"; scan="$work/in/scanned-100.pdf"

seconds() { # command… → the best wall time of three runs, in seconds
    best=""
    for run in 1 2 3; do
        start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
        [ -n "${CLEAN:-}" ] && eval "$CLEAN"
    done
    echo "$best"
}
once() { # command… → wall seconds of one run (the long compression runs)
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    echo "$end - $start" | bc
}
ratio() { echo "scale=2; $1 / $2" | bc; }
fresh() { rm -rf "$1"; mkdir -p "$1"; }

echo "== merge 500 + 500 pages"
fresh "$work/m"
ours=$(CLEAN='rm -f "$work/m/ours.pdf"' seconds "$bench" merge "$a" "$b" "$work/m/ours.pdf")
theirs=$(seconds qpdf --empty --pages "$a" "$b" -- "$work/m/qpdf.pdf")
echo "tolvane ${ours}s  qpdf ${theirs}s  ratio $(ratio "$ours" "$theirs")"

echo "== split 500 pages into 500 files"
fresh "$work/s1"; fresh "$work/s2"
ours=$(CLEAN='rm -f "$work"/s1/*' seconds "$bench" split "$a" "$work/s1")
"$bench" split "$a" "$work/s1" >/dev/null 2>&1
theirs=$(seconds qpdf --split-pages "$a" "$work/s2/part-%d.pdf")
echo "tolvane ${ours}s ($(ls "$work/s1" | wc -l) files)  qpdf ${theirs}s ($(ls "$work/s2" | wc -l) files)  ratio $(ratio "$ours" "$theirs")"

echo "== compress 100 scanned pages ($(stat -c %s "$scan") bytes)"
fresh "$work/c"
if command -v gs >/dev/null; then
    t=$(once gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile="$work/c/gs.pdf" "$scan")
    echo "ghostscript /ebook: ${t}s  $(ratio 100 "$t") pages/s  $(stat -c %s "$work/c/gs.pdf") bytes"
    # /ebook leaves images below 1.5 × 150 dpi alone; with a threshold of 1 it resamples them to 150 dpi.
    t=$(once gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -dColorImageDownsampleThreshold=1.0 \
        -dGrayImageDownsampleThreshold=1.0 -sOutputFile="$work/c/gs-150.pdf" "$scan")
    echo "ghostscript /ebook resampled: ${t}s  $(ratio 100 "$t") pages/s  $(stat -c %s "$work/c/gs-150.pdf") bytes"
fi
for level in light balanced strong; do
    t=$(once "$bench" compress "$scan" "$work/c/$level.pdf" "$level")
    echo "tolvane $level: ${t}s  $(ratio 100 "$t") pages/s  $(stat -c %s "$work/c/$level.pdf") bytes"
done
echo "work folder: $work"
