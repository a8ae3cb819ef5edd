#!/bin/sh
# Side-by-side timings of Convert to PDF for text, RTF, Word, OpenDocument, Markdown and presentations
# against the office program and pandoc, with peak memory. By hand only.
#   bench/conversion/text_compare.sh BUILD_DIR [WORK_DIR]
# Needs tolvane-dev built in BUILD_DIR, GNU time and bc; LibreOffice (soffice) and bubblewrap for the
# office rows, pandoc for the Markdown row (else reported skipped).
# Goals: ours at least 5× faster than `soffice --convert-to pdf` on 50-page TXT, RTF, DOCX and ODT; at least
# as fast as pandoc on 100 KB of Markdown; sandboxed PPTX and DOC within 1.15× of the unsandboxed office
# program; refusing a 100 MiB text with a peak below 4× its size.
set -eu
build=${1:?build folder}
work=${2:-$(mktemp -d /tmp/TolvaneConversionBench-XXXXXX)}
dev="$build/tools/tolvane-dev-full"
[ -x "$dev" ] || { echo "build tolvane-dev-full first ($dev)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work"
. "$(dirname "$0")/../pdf/timing.sh" # measure, best, ratio
row() { printf "%-28s %9s %9s %9s %9s %s\n" "$@"; }
"$dev" fixtures "$work" --only documents-bench >/dev/null 2>&1
in="$work/documents-bench"
out="$work/out"
mkdir -p "$out"
# The office program unsandboxed, with a fresh profile each run as the sandboxed run has.
office="$work/office.sh"
cat > "$office" <<'SCRIPT'
#!/bin/sh
profile=$(mktemp -d /tmp/TolvaneOfficeProfile-XXXXXX)
soffice --headless --norestore -env:UserInstallation=file://$profile --convert-to pdf --outdir "$2" "$1"
status=$?
rm -rf "$profile"
exit $status
SCRIPT
chmod +x "$office"

echo "== 50-page documents: ours against soffice --convert-to pdf (goal: at least 5× faster)"
row input "ours s" "ours MiB" "office s" "office MiB" "office ÷ ours"
for kind in txt rtf docx odt; do
    CLEAN="rm -f $out/ours.$kind.pdf"
    set -- $(best "$dev" probe convert "$in/bench.$kind" "$out/ours.$kind.pdf")
    ours=$1 ours_mem=$2
    "$dev" probe convert "$in/bench.$kind" "$out/ours.$kind.pdf" >/dev/null 2>&1
    if command -v soffice >/dev/null; then
        set -- $(measure "$office" "$in/bench.$kind" "$out/office")
        row "$kind ($(pdfinfo "$out/ours.$kind.pdf" 2>/dev/null | awk '/^Pages/{print $2}') pages)" "$ours" "$ours_mem" "$1" "$2" "$(ratio "$1" "$ours")×"
    else
        row "$kind" "$ours" "$ours_mem" skipped "" "no soffice"
    fi
done

echo
echo "== 100 KB Markdown: ours against pandoc (goal: at least as fast)"
CLEAN="rm -f $out/ours.md.pdf"
set -- $(best "$dev" probe convert "$in/bench.md" "$out/ours.md.pdf")
if command -v pandoc >/dev/null; then
    ours=$1
    set -- $(best pandoc "$in/bench.md" -o "$out/pandoc.pdf")
    row markdown "$ours" "" "$1" "$2" "$(ratio "$1" "$ours")×"
else
    row markdown "$1" "$2" skipped "" "pandoc not installed"
fi

echo
echo "== presentations and Word 97-2004: sandboxed (ours) against the unsandboxed office program (goal: within 1.15×)"
row input "sandboxed" "MiB" "unsandboxed" "MiB" "ours ÷ office"
for kind in pptx doc; do
    [ -f "$in/bench.$kind" ] || { row "$kind" skipped "" "" "" "no sample (no office program)"; continue; }
    set -- $(measure "$dev" probe convert "$in/bench.$kind" "$out/ours.$kind.pdf")
    ours=$1 ours_mem=$2
    set -- $(measure "$office" "$in/bench.$kind" "$out/office")
    row "$kind" "$ours" "$ours_mem" "$1" "$2" "$(ratio "$ours" "$1")×"
done

echo
echo "== refusing a 100 MiB text (goal: peak below 4× the input, 400 MiB)"
# The refusal is the expected end: its exit status is not a failure here.
refuse="$work/refuse.sh"
printf '#!/bin/sh\n"$@" >/dev/null 2>&1\nexit 0\n' > "$refuse"
chmod +x "$refuse"
awk 'BEGIN { for (i = 0; i < 1560000; i++) print "Line of the very large text that must be refused at the page cap." }' > "$work/big.txt"
set -- $(measure "$refuse" "$dev" probe convert "$work/big.txt" "$out/big.pdf")
row "$(($(stat -c %s "$work/big.txt") / 1048576)) MiB of lines" "$1" "$2" "" "" "$(ratio "$2" "$(($(stat -c %s "$work/big.txt") / 1048576))")× the input"
awk 'BEGIN { for (i = 0; i < 1560000; i++) printf "Words of one endless paragraph that never ends with a line feed. " }' > "$work/big-line.txt"
set -- $(measure "$refuse" "$dev" probe convert "$work/big-line.txt" "$out/big-line.pdf")
row "one $(($(stat -c %s "$work/big-line.txt") / 1048576)) MiB paragraph" "$1" "$2" "" "" "$(ratio "$2" "$(($(stat -c %s "$work/big-line.txt") / 1048576))")× the input"
rm -f "$work/big.txt" "$work/big-line.txt"
echo "(inputs and outputs in $work)"
