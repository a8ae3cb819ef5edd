#!/bin/bash
# Peak memory and seconds of the PDF tool sheets as the application runs them (the sheet opens the file for its
# card, then runs), on 200,000 pages and 1,000 photo pages, against the goal of 1.5 GB peak whatever the page count.
# hostile.sh measures the writers alone; this adds what the sheet holds beside its run.
# By hand only:  bench/pdf/sheets.sh DIR [BUILD_DIR]   (DIR keeps the inputs, made on the first run)
# LIMIT=SECONDS sets the kill limit (900); TOOLS="rotatePages merge" runs only those lines.
# Prints one line per run: tool, input, seconds, peak MiB, and "ok" or the end of the probe's output.
set -u
dir=${1:?folder for the inputs}
build=${2:-build}
bench="$build/bench/pdf/pdf_bench"
dev="$build/tools/tolvane-dev"
[ -x "$bench" ] && [ -x "$dev" ] || { echo "build pdf_bench and tolvane-dev first ($build)" >&2; exit 1; }
failure_text() { echo "failed: $(tail -1 "$work/stderr")"; }
source "$(dirname "$0")/../lib/peak_runs.sh"
run() { # TOOL INPUT PROBE-ARGS…
    local tool=$1 input=$2
    shift 2
    peak_run "$tool" "$input" "$dev" probe "$@"
}
sheet() { # TOOL INPUT-NAME ACTIONS
    run "$1" "$2" pdf-tool --tool "$1" --input "$dir/$2.pdf" --folder "$work/out" --do "$3" --timeout $((limit * 1000))
}

long=pages-200000
sheet pageNumbers $long ""
sheet watermark $long "text DRAFT"
sheet rotatePages $long "all; turn right"
sheet extractPages $long "odd"
sheet removePages $long "mark 2"
sheet password $long "mode add; passwords bench-password"
sheet compress $long "level balanced"
sheet compress photos-1000 "level balanced"
run merge $long pdf-merge "$dir/$long.pdf" "$dir/double-flate.pdf" --folder "$work/out"
run split $long pdf-split "$dir/$long.pdf" --folder "$work/out" --every 1000
