#!/bin/bash
# Page numbers and watermark keep what every page shows: for each PDF of a folder that `qpdf --check`
# accepts, the text pdftotext reads from the output (white space removed) must hold at least the input's.
# By hand only:  bench/pdf/text_kept.sh DIR [BUILD_DIR]
# Prints one line per file and tool ("kept", "LOST <in> <out>", "refused <reason>", "skipped") and the counts.
set -u
corpus=${1:?folder of PDF files}
build=${2:-build}
dev="$build/tools/tolvane-dev"
[ -x "$dev" ] || { echo "build tolvane-dev first ($dev)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d /tmp/TolvaneTextKept-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Characters of text, without white space and the direction marks pdftotext puts around right-to-left runs.
chars() {
    timeout 60 pdftotext -q "$1" - 2>/dev/null | perl -CS -pe 's/[\s\x{200E}\x{200F}\x{202A}-\x{202E}]//g' | wc -m
}
declare -A count
while IFS= read -r input; do
    timeout 60 qpdf --check "$input" >/dev/null 2>&1
    rc=$?
    if [ $rc -ne 0 ] && [ $rc -ne 3 ]; then
        count[skipped]=$((${count[skipped]:-0} + 1))
        continue
    fi
    before=$(chars "$input")
    for tool in page-numbers watermark; do
        out="$work/$tool"
        rm -rf "$out" && mkdir -p "$out"
        extra=()
        [ "$tool" = watermark ] && extra=(--text DRAFT --opacity 0.3)
        timeout -s KILL 120 "$dev" probe pdf "$tool" "$input" "$out" "${extra[@]}" >"$work/stdout" 2>"$work/stderr"
        result=$(find "$out" -name '*.pdf' | head -1)
        if [ -z "$result" ]; then
            line="refused $(grep -m1 '^failed' "$work/stderr")"
            count[refused]=$((${count[refused]:-0} + 1))
        else
            after=$(chars "$result")
            if [ "$after" -ge "$before" ]; then
                line=kept
                count[kept]=$((${count[kept]:-0} + 1))
            else
                line="LOST $before $after"
                count[lost]=$((${count[lost]:-0} + 1))
            fi
        fi
        printf '%s\t%s\t%s\n' "$tool" "$line" "${input#$corpus/}"
    done
done < <(find "$corpus" -type f -iname '*.pdf' | sort)
echo "kept ${count[kept]:-0}, lost ${count[lost]:-0}, refused ${count[refused]:-0}, files skipped (qpdf --check) ${count[skipped]:-0}"
