#!/bin/sh
# Side-by-side timings of the watermark and signature writers against `qpdf --overlay`. By hand only.
#   bench/pdf/stamp_compare.sh BUILD_DIR [WORK_DIR]
# Needs pdf_bench and tolvane-dev (with tolvane-dev-full) built in BUILD_DIR, and qpdf and GNU time.
# On 500 letter pages: a tiled text watermark (3 × 4 tiles) and 3 signatures per page, each against qpdf
# laying one stamp page over every page. The goal is within 2× of qpdf (the ÷ qpdf column).
set -eu
build=${1:?build folder}
work=${2:-$(mktemp -d /tmp/TolvaneStampBench-XXXXXX)}
bench="$build/bench/pdf/pdf_bench"
dev="$build/tools/tolvane-dev"
[ -x "$bench" ] || { echo "build pdf_bench first ($bench)" >&2; exit 1; }
[ -x "$dev" ] || { echo "build tolvane-dev first ($dev)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work/in" "$work/out"
"$bench" make "$work/in" >/dev/null
"$dev" fixtures pdf "$work/in" >/dev/null
in="$work/in/pages-500-a.pdf"
signature="$work/in/logo.png"
rects="72,72,144,48;300,72,144,48;72,600,120,120"

. "$(dirname "$0")/timing.sh" # measure, best (CLEAN runs after each run), ratio
row() { printf "%-40s %8s %8s %10s\n" "$@"; }

# The stamp pages qpdf lays over every page: the same drawing on one page.
qpdf --empty --pages "$in" 1 -- "$work/one.pdf"
"$dev" probe pdf watermark "$work/one.pdf" "$work" --text DRAFT --mode tiled --rotation 30 >/dev/null
mv "$work/one-watermarked.pdf" "$work/stamp-text.pdf"
"$dev" probe pdf sign "$work/one.pdf" "$work/stamp-sign.pdf" --image "$signature" --page 1 --rect "$rects" >/dev/null

echo "== 500 letter pages ($(stat -c %s "$in") bytes), $(nproc) cores, best of three"
row what seconds "÷ qpdf" "peak MiB"
set -- $(CLEAN='rm -f "$work"/out/*' best qpdf "$in" --overlay "$work/stamp-text.pdf" --repeat=1 -- "$work/out/qpdf.pdf")
theirs=$1
row "qpdf --overlay (tiled text stamp)" "$1" "1.00" "$2"
set -- $(CLEAN='rm -f "$work"/out/*' best "$dev" probe pdf watermark "$in" "$work/out" --text DRAFT --mode tiled --rotation 30)
row "tolvane-dev probe pdf watermark --tiled" "$1" "$(ratio "$1" "$theirs")" "$2"

set -- $(CLEAN='rm -f "$work"/out/*' best qpdf "$in" --overlay "$work/stamp-sign.pdf" --repeat=1 -- "$work/out/qpdf.pdf")
theirs=$1
row "qpdf --overlay (3-signature stamp)" "$1" "1.00" "$2"
set -- $(CLEAN='rm -f "$work"/out/*' best "$dev" probe pdf sign "$in" "$work/out/signed.pdf" --image "$signature" --page all --rect "$rects")
row "tolvane-dev probe pdf sign (3 per page)" "$1" "$(ratio "$1" "$theirs")" "$2"
"$dev" probe pdf sign "$in" "$work/signed.pdf" --image "$signature" --page all --rect "$rects" >/dev/null
echo "signed copy: $(stat -c %s "$work/signed.pdf") bytes (the signature image is stored once)"
