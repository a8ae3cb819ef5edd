#!/bin/bash
# Merge over form files beside qpdf: each file merged with itself and with the next one of the list; every
# page of our output must read (pdftotext) at least as many characters as the same page of
# `qpdf --empty --pages A B --`'s output.
# By hand only:  bench/pdf/form_merge_compare.sh LIST [BUILD_DIR]   (LIST: one PDF path a line)
# Prints a line for each pair whose output reads less than qpdf's on some page (or that one of the two
# refused), then the counts.
set -u
list=${1:?file listing the form PDFs, one a line}
build=${2:-build}
dev="$build/tools/tolvane-dev"
[ -x "$dev" ] || { echo "build tolvane-dev first ($dev)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(grep -v '^\s*$' "$list")

# Characters (no white space) pdftotext reads from each page, one count a line.
page_characters() {
    pdftotext -q "$1" - 2>/dev/null | /usr/bin/python3 -c '
import sys
pages = sys.stdin.read().split("\f")
if pages and not pages[-1].strip():
    pages.pop()
for page in pages:
    print(sum(1 for c in page if not c.isspace()))'
}

pairs=0 same=0 less=0 ours_refused=0 theirs_refused=0 both_refused=0
compare() { # A B LABEL
    local a=$1 b=$2 label=$3
    rm -rf "$work/out" "$work/theirs.pdf"
    mkdir -p "$work/out"
    pairs=$((pairs + 1))
    timeout 120 "$dev" probe pdf merge "$a" "$b" "$work/out" >/dev/null 2>&1
    local ours
    ours=$(find "$work/out" -name '*.pdf' | head -1)
    timeout 120 qpdf --empty --warning-exit-0 --pages "$a" "$b" -- "$work/theirs.pdf" >/dev/null 2>&1
    [ -s "$work/theirs.pdf" ] || rm -f "$work/theirs.pdf"
    if [ -z "$ours" ] && [ ! -f "$work/theirs.pdf" ]; then
        both_refused=$((both_refused + 1))
        return
    fi
    if [ -z "$ours" ]; then
        ours_refused=$((ours_refused + 1))
        echo "refused by us only: $label"
        return
    fi
    if [ ! -f "$work/theirs.pdf" ]; then
        theirs_refused=$((theirs_refused + 1))
        return
    fi
    local verdict
    verdict=$(paste -d' ' <(page_characters "$ours") <(page_characters "$work/theirs.pdf") | awk '
        { page++; if ($1 == "") $1 = 0; if ($2 == "") $2 = 0 }
        $1 < $2 { short = short " p" page ":" $1 "<" $2 }
        END { print (short == "" ? "ok" : short) }')
    if [ "$verdict" = ok ]; then
        same=$((same + 1))
    else
        less=$((less + 1))
        echo "less text:$verdict  $label"
    fi
}

for ((i = 0; i < ${#files[@]}; i++)); do
    a=${files[i]}
    compare "$a" "$a" "$(basename "$a") + itself"
    if ((i + 1 < ${#files[@]})); then
        b=${files[i + 1]}
        compare "$a" "$b" "$(basename "$a") + $(basename "$b")"
    fi
done
echo "pairs $pairs: at least qpdf's text on every page $same, less on some page $less," \
    "refused by us only $ours_refused, by qpdf only $theirs_refused, by both $both_refused"
