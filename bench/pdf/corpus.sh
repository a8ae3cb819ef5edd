#!/bin/bash
# Runs every `tolvane-dev probe pdf` tool on every PDF of a folder and prints what happened. By hand only.
#   bench/pdf/corpus.sh DIR [BUILD_DIR] [WORK_DIR]
# Needs tolvane-dev built in BUILD_DIR (./build by default), and qpdf, pdftotext and GNU time installed.
# Per tool: runs, successes, clear errors (the tool said why), crashes, hangs (over $TIMEOUT seconds, 120
# by default), wrong successes (an output qpdf --check finds broken, or with the wrong page count), runs
# that lost text (the output's text shorter than the text of the pages it should hold; for page numbers,
# than qpdf's own drawing of the form fields into the pages), bookmarks, form
# fields, metadata and page labels kept (outputs that have them / inputs that had them), peak memory, and
# failures where `qpdf --pages` (the anchor) makes the same pages. Ends with the worst cases.
set -u
corpus=${1:?folder of PDF files}
build=${2:-build}
work=${3:-$(mktemp -d /tmp/TolvaneCorpus-XXXXXX)}
dev="$build/tools/tolvane-dev"
timeout=${TIMEOUT:-120}
[ -x "$dev" ] || { echo "build tolvane-dev first ($dev)" >&2; exit 1; }
for tool in qpdf pdftotext /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work"
rows="$work/rows.tsv" # file verb outcome peakKiB seconds textLost bookmarks forms metadata labels anchorOk
: >"$rows"

# Characters of text (no white space) of PDF $1, pages $2…$3 (all when empty), with password $4.
text_size() {
    local range=() secret=()
    [ -n "${2:-}" ] && range=(-f "$2" -l "$3")
    [ -n "${4:-}" ] && secret=(-upw "$4")
    timeout 60 pdftotext -q "${range[@]}" "${secret[@]}" "$1" - 2>/dev/null | tr -d ' \t\r\n\f' | wc -c
}
# "outlines fields metadata labels" of PDF $1 (password $2): 1 where it has them, else 0.
holdings() {
    local secret=() json catalog
    [ -n "${2:-}" ] && secret=(--password="$2")
    json=$(timeout 60 qpdf "${secret[@]}" --json=2 --json-key=outlines --json-key=acroform --json-key=pagelabels "$1" 2>/dev/null)
    catalog=$(timeout 60 qpdf "${secret[@]}" --show-object=trailer "$1" 2>/dev/null)
    local root=${catalog#*/Root }
    root=${root%% 0 R*}
    catalog="$catalog $(timeout 60 qpdf "${secret[@]}" --show-object="$root" "$1" 2>/dev/null)"
    local o=0 f=0 m=0 l=0
    grep -q '"title"' <<<"$json" && o=1
    grep -q '"fullname"' <<<"$json" && f=1
    grep -qE '/Metadata|/Info' <<<"$catalog" && m=1
    grep -q '"label": {' <<<"$json" && l=1
    echo "$o $f $m $l"
}
pages_of() {
    local n
    n=$(timeout 60 qpdf --show-npages "$@" 2>/dev/null | head -1)
    echo "${n:-0}"
}

find "$corpus" -type f -iname '*.pdf' | sort | while IFS= read -r input; do
    name=$(basename "$input")
    case=$work/case
    rm -rf "$case"
    mkdir -p "$case"
    cp "$input" "$case/in.pdf" 2>/dev/null || continue
    in="$case/in.pdf"
    pages=$(pages_of "$in")
    [ "$pages" -gt 0 ] 2>/dev/null || pages=0
    read -r had_o had_f had_m had_l <<<"$(holdings "$in")"
    last=$((pages > 0 ? pages : 1))
    reverse=$(seq "$last" -1 1 | paste -sd, -)
    half=$(((last + 1) / 2))
    whole=$(text_size "$in")
    first=$(text_size "$in" 1 1)
    for verb in extract remove reorder rotate crop merge split compress pdf-to-images page-numbers protect; do
        out="$case/$verb"
        rm -rf "$out"
        mkdir -p "$out"
        args=("$in" "$out")
        expect_pages=$pages
        expect_text=$whole
        anchor=(qpdf --empty --pages "$in" -- "$out/anchor.pdf")
        case $verb in
        extract) args+=(--pages 1); expect_pages=1; expect_text=$first
            anchor=(qpdf --empty --pages "$in" 1 -- "$out/anchor.pdf") ;;
        remove) args+=(--pages 1); expect_pages=$((pages - 1)); expect_text=$((whole - first))
            anchor=(qpdf "$in" --pages . 2-z -- "$out/anchor.pdf") ;;
        reorder) args+=(--order "$reverse")
            anchor=(qpdf "$in" --pages . z-1 -- "$out/anchor.pdf") ;;
        rotate) args+=(--pages 1 --degrees 90)
            anchor=(qpdf "$in" --rotate=+90:1 -- "$out/anchor.pdf") ;;
        crop) args+=(--pages 1 --rect 0,0,100,100); expect_text=0 ;; # the crop hides text; not compared
        merge) args=("$in" "$in" "$out"); expect_pages=$((pages * 2)); expect_text=$((whole * 2))
            anchor=(qpdf --empty --pages "$in" "$in" -- "$out/anchor.pdf") ;;
        split) args+=(--every "$half"); expect_text=0 ;;
        compress) args+=(--level light); expect_text=0 ;; # pages become pictures
        pdf-to-images) args+=(--pages 1 --dpi 36); expect_pages=0; expect_text=0 ;;
        page-numbers) # fields are drawn into the pages: compare with qpdf's own drawing of them
            timeout 120 qpdf --generate-appearances --flatten-annotations=all "$in" "$out/flat.pdf" >/dev/null 2>&1
            [ -s "$out/flat.pdf" ] && expect_text=$(text_size "$out/flat.pdf") ;;
        protect) args+=(--new-password corpus)
            anchor=(qpdf --encrypt corpus corpus 256 -- "$in" "$out/anchor.pdf") ;;
        esac
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o "$out/time.txt" timeout -s KILL "$timeout" \
            "$dev" probe pdf "$verb" "${args[@]}" >"$out/stdout.txt" 2>"$out/stderr.txt"
        rc=$?
        seconds=$(echo "$(date +%s.%N) - $start" | bc)
        peak=$(grep -E '^[0-9]+$' "$out/time.txt" | tail -1)
        peak=${peak:-0}
        lost=0
        kept="- - - -"
        if [ "$rc" -eq 0 ]; then
            outcome=ok
            output=$(grep -m1 -E '\.pdf	' "$out/stdout.txt" | cut -f1)
            secret=""
            [ "$verb" = protect ] && secret=corpus
            if [ -n "$output" ]; then
                check_args=()
                [ -n "$secret" ] && check_args=(--password="$secret")
                timeout 120 qpdf "${check_args[@]}" --check "$output" >/dev/null 2>&1
                [ $? -eq 2 ] && outcome=wrong
                got=$(pages_of "${check_args[@]}" "$output")
                [ "$expect_pages" -gt 0 ] && [ "$got" != "$expect_pages" ] && outcome=wrong
                if [ "$expect_text" -gt 0 ]; then
                    now=$(text_size "$output" "" "" "$secret")
                    [ "$now" -lt "$expect_text" ] && lost=1
                fi
                kept=$(holdings "$output" "$secret")
            elif [ "$verb" != split ] && [ "$verb" != pdf-to-images ]; then
                outcome=wrong
            fi
        elif [ "$rc" -eq 1 ] && grep -q '^failed: ' "$out/stderr.txt"; then
            outcome=error
        elif [ "$rc" -eq 137 ] || [ "$rc" -eq 124 ]; then
            outcome=hang
        else
            outcome=crash
        fi
        anchor_ok=-
        if [ "$outcome" = error ] && [ "$verb" != crop ] && [ "$verb" != split ]; then
            # qpdf made a file that qpdf itself reads without finding errors
            timeout 120 "${anchor[@]}" >/dev/null 2>&1
            [ $? -ne 2 ] && [ -s "$out/anchor.pdf" ] &&
                timeout 120 qpdf --password=corpus --check "$out/anchor.pdf" >/dev/null 2>&1
            [ $? -eq 0 ] && anchor_ok=1
        fi
        printf '%s\t%s\t%s\t%s\t%.1f\t%s\t%s %s %s %s\t%s\t%s\n' "$name" "$verb" "$outcome" "$peak" "$seconds" "$lost" \
            "$had_o" "$had_f" "$had_m" "$had_l" "$kept" "$anchor_ok" >>"$rows"
    done
    rm -rf "$case"
done

echo "== $(cut -f1 "$rows" | sort -u | wc -l) files, $(wc -l <"$rows") runs (rows in $rows)"
awk -F'\t' '
{
    v = $2; runs[v]++; n[v, $3]++
    if ($4 / 1024 > peak[v]) peak[v] = $4 / 1024
    if ($6 == 1) lost[v]++
    if ($9 == 1) anchor[v]++
    split($7, had, " "); split($8, kept, " ")
    for (i = 1; i <= 4; i++) if ($3 == "ok" && had[i] == 1 && kept[i] != "-") { hadn[v, i]++; if (kept[i] == 1) keptn[v, i]++ }
}
END {
    printf "%-14s %5s %5s %5s %5s %5s %6s %5s %9s %9s %9s %9s %8s %8s\n", "tool", "runs", "ok", "error", "crash", "hang",
        "wrong", "lost", "bookmarks", "forms", "metadata", "labels", "peakMiB", "qpdf-ok"
    for (v in runs) {
        line = sprintf("%-14s %5d %5d %5d %5d %5d %6d %5d", v, runs[v], n[v, "ok"], n[v, "error"], n[v, "crash"],
            n[v, "hang"], n[v, "wrong"], lost[v])
        for (i = 1; i <= 4; i++) line = line sprintf(" %9s", (keptn[v, i] + 0) "/" (hadn[v, i] + 0))
        print line sprintf(" %8.0f %8d", peak[v], anchor[v]) | "sort"
    }
}' "$rows"
echo
echo "== not ok (crash, hang, wrong success, lost text, or an error where qpdf made the pages)"
awk -F'\t' '$3 == "crash" || $3 == "hang" || $3 == "wrong" || $6 == 1 || $9 == 1 { print $2 "\t" $3 "\t" $1 }' "$rows" | head -40
echo
echo "== largest peak memory"
sort -t"$(printf '\t')" -k4,4nr "$rows" | head -5 | awk -F'\t' '{ printf "%-14s %6.0f MiB %6.1f s  %s\n", $2, $4 / 1024, $5, $1 }'
