#!/bin/sh
# Side-by-side timings of the PDF tools core and the commands users would otherwise run. By hand only.
#   bench/pdf/compare.sh BUILD_DIR [WORK_DIR]
# Needs pdf_bench and tolvane-dev built in BUILD_DIR, and qpdf, gs, pdftoppm and GNU time installed.
# Prints tables: compression against Ghostscript /ebook, PDF→images against pdftoppm, merge and split as
# whole commands against qpdf (and tolvane-dev's start-up alone), compression on 1/2/4/8 workers, and the
# peak memory of the hostile inputs (a 14400-pt page, a flate bomb) against the 1.5 GB goal.
set -eu
build=${1:?build folder}
work=${2:-$(mktemp -d /tmp/TolvanePdfBench-XXXXXX)}
bench="$build/bench/pdf/pdf_bench"
dev="$build/tools/tolvane-dev"
[ -x "$bench" ] || { echo "build pdf_bench first ($bench)" >&2; exit 1; }
[ -x "$dev" ] || { echo "build tolvane-dev first ($dev)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work"
"$bench" make "$work/in" >/dev/null
in="$work/in"

. "$(dirname "$0")/timing.sh" # measure, best, ratio
fresh() { rm -rf "$1"; mkdir -p "$1"; }
row() { printf "%-34s %8s %8s %10s %12s\n" "$@"; }

echo "== compress 100 scanned pages (2550×3300 JPEG each, $(stat -c %s "$in/scanned-100.pdf") bytes), $(nproc) cores"
row what seconds pages/s "peak MiB" bytes
fresh "$work/c"
set -- $(measure gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile="$work/c/gs.pdf" "$in/scanned-100.pdf")
gs_time=$1
row "gs /ebook" "$1" "$(ratio 100 "$1")" "$2" "$(stat -c %s "$work/c/gs.pdf")"
for level in light balanced strong; do
    set -- $(measure "$bench" compress "$in/scanned-100.pdf" "$work/c/$level.pdf" "$level")
    row "tolvane $level (gs ÷ ours $(ratio "$gs_time" "$1")×)" "$1" "$(ratio 100 "$1")" "$2" "$(stat -c %s "$work/c/$level.pdf")"
done

echo
echo "== compress scaling (balanced, 100 scanned pages)"
row workers seconds "÷ 1 worker" "peak MiB" ""
one=""
for workers in 1 2 4 8; do
    rm -f "$work/c/scale.pdf"
    set -- $(measure "$bench" compress "$in/scanned-100.pdf" "$work/c/scale.pdf" balanced "$workers")
    [ -z "$one" ] && one=$1
    row "$workers" "$1" "$(ratio "$1" "$one")" "$2" ""
done

echo
echo "== PDF → images at 150 dpi"
row what seconds "÷ pdftoppm" "peak MiB" ""
for doc in text-200 scanned-100; do
    for format in png jpg; do
        flag=-png; [ "$format" = jpg ] && flag=-jpeg
        fresh "$work/p"
        set -- $(measure pdftoppm -r 150 $flag "$in/$doc.pdf" "$work/p/page")
        theirs=$1
        row "pdftoppm $doc $format" "$1" "1.00" "$2" ""
        for workers in 1 0; do
            fresh "$work/p"
            set -- $(measure "$bench" images "$in/$doc.pdf" "$work/p" "$format" 150 "$workers")
            label="tolvane $doc $format ($workers workers)"; [ "$workers" = 0 ] && label="tolvane $doc $format (pool)"
            row "$label" "$1" "$(ratio "$1" "$theirs")" "$2" ""
        done
    done
done

echo
echo "== merge and split as whole commands (best of three)"
row what seconds "÷ qpdf" "peak MiB" ""
fresh "$work/m"
set -- $(CLEAN='rm -f "$work"/m/*' best qpdf --empty --pages "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" -- "$work/m/qpdf.pdf")
theirs=$1
row "qpdf merge 500+500" "$1" "1.00" "$2" ""
set -- $(CLEAN='rm -f "$work"/m/*' best "$dev" probe pdf merge "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" "$work/m")
row "tolvane-dev probe pdf merge" "$1" "$(ratio "$1" "$theirs")" "$2" ""
set -- $(CLEAN='rm -f "$work"/m/*' best "$bench" merge "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" "$work/m/ours.pdf")
row "pdf_bench merge" "$1" "$(ratio "$1" "$theirs")" "$2" ""
fresh "$work/s"
set -- $(CLEAN='rm -f "$work"/s/*' best qpdf --split-pages=2 "$in/pages-1000.pdf" "$work/s/part-%d.pdf")
theirs=$1
row "qpdf split 1000 → 500" "$1" "1.00" "$2" ""
set -- $(CLEAN='rm -f "$work"/s/*' best "$dev" probe pdf split "$in/pages-1000.pdf" "$work/s" --every 2)
row "tolvane-dev probe pdf split" "$1" "$(ratio "$1" "$theirs")" "$2" ""
set -- $(CLEAN='rm -f "$work"/s/*' best "$bench" split "$in/pages-1000.pdf" "$work/s" 2)
row "pdf_bench split" "$1" "$(ratio "$1" "$theirs")" "$2" ""
# Without arguments the verb prints its usage and exits 1: the start-up alone, whatever it answers.
set -- $(best sh -c "\"$dev\" probe pdf >/dev/null 2>&1; exit 0")
row "tolvane-dev probe pdf (start-up)" "$1" "" "$2" ""

echo
echo "== hostile inputs (goal: peak ≤ 1536 MiB)"
row what seconds "" "peak MiB" ""
for doc in bomb-page-14400 bomb-flate; do
    fresh "$work/b"
    set -- $(measure "$bench" images "$in/$doc.pdf" "$work/b" png 150)
    row "$doc → png 150 dpi" "$1" "" "$2" ""
    set -- $(measure "$bench" compress "$in/$doc.pdf" "$work/b/c.pdf" balanced)
    row "$doc compress balanced" "$1" "" "$2" ""
done

# The tool sheets' rows (each file one section, run in the same folder with the same helpers).
for section in "$(dirname "$0")"/compare.d/*.sh; do
    [ -e "$section" ] || continue
    echo
    . "$section"
done
echo "work folder: $work"
