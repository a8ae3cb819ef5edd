#!/bin/bash
# Peak memory and seconds of the PDF tools on hostile inputs, against the goals (1.5 GB peak whatever the
# page count; a result or a refusal within 30 s for each bomb): a page of 2 GiB of content, a few KB of
# doubly deflated image (16 GiB decoded), 200,000 pages and 1,000 photo pages.
# By hand only:  bench/pdf/hostile.sh DIR [BUILD_DIR]   (DIR keeps the inputs, made on the first run)
# LIMIT=SECONDS sets the kill limit (900); TOOLS="numbers watermark" runs only the lines of those tools.
# Prints one line per run: tool, input, seconds, peak MiB, and "ok" or the refusal.
set -u
dir=${1:?folder for the hostile inputs}
build=${2:-build}
bench="$build/bench/pdf/pdf_bench"
[ -x "$bench" ] || { echo "build pdf_bench first ($bench)" >&2; exit 1; }
failure_text() { echo "refused: $(grep -m1 '^failed' "$work/stderr" | cut -c9-)"; }
source "$(dirname "$0")/../lib/peak_runs.sh"
run() { # TOOL INPUT PDF_BENCH-ARGS…
    local tool=$1 input=$2
    shift 2
    peak_run "$tool" "$input" "$bench" "$@"
}

for tool in numbers watermark; do
    run "$tool" content-2g "$tool" "$dir/content-2g.pdf" "$work/out/out.pdf"
done
for tool in rotate extract protect numbers watermark; do
    run "$tool" double-flate "$tool" "$dir/double-flate.pdf" "$work/out/out.pdf"
done
run merge double-flate merge "$dir/double-flate.pdf" "$dir/double-flate.pdf" "$work/out/out.pdf"
run split double-flate split "$dir/double-flate.pdf" "$work/out"
run compress double-flate compress "$dir/double-flate.pdf" "$work/out/out.pdf" light
run merge pages-200000 merge "$dir/pages-200000.pdf" "$dir/double-flate.pdf" "$work/out/out.pdf"
run split pages-200000 split "$dir/pages-200000.pdf" "$work/out" 1000
run numbers pages-200000 numbers "$dir/pages-200000.pdf" "$work/out/out.pdf"
run watermark pages-200000 watermark "$dir/pages-200000.pdf" "$work/out/out.pdf"
run compress pages-200000 compress "$dir/pages-200000.pdf" "$work/out/out.pdf" strong
run compress photos-1000 compress "$dir/photos-1000.pdf" "$work/out/out.pdf" light
