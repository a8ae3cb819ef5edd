# Page tools (sourced by compare.sh): the sheet models through `probe pdf-tool` against qpdf doing the
# same, on a 500-page PDF; goal: within 1.3× of qpdf (best of three). tolvane-dev-full loads the whole
# application's libraries before it starts: "work ÷ qpdf" takes its start-up (measured alone) out.
full="$build/tools/tolvane-dev-full"
src="$in/pages-500-a.pdf"
echo "== page tools on 500 pages (best of three; goal ≤ 1.3× qpdf)"
set -- $(best sh -c "\"$full\" probe pdf-tool >/dev/null 2>&1; exit 0")
startup=$1
row what seconds "÷ qpdf" "peak MiB" "work ÷ qpdf"
row "tolvane-dev-full start-up" "$startup" "" "$2" ""
fresh "$work/t"
evens=$(seq -s, 2 2 500)
tool_row() { # LABEL QPDF-ARGS… :: TOOL-ARGS…
    label=$1; shift
    qargs=""
    while [ "$1" != "::" ]; do qargs="$qargs '$1'"; shift; done
    shift
    ours=$(CLEAN='rm -rf "$work"/t/*' best "$full" probe pdf-tool --folder "$work/t" "$@")
    set -- $(CLEAN='rm -rf "$work"/t/*' best sh -c "qpdf $qargs \"$work/t/qpdf.pdf\"")
    theirs=$1
    row "qpdf $label" "$1" "1.00" "$2" ""
    set -- $ours
    row "tolvane $label" "$1" "$(ratio "$1" "$theirs")" "$2" "$(printf %.2f "$(ratio "$(echo "$1 - $startup" | bc)" "$theirs")")"
}
tool_row "extract odd pages" "$src" --pages "$src" 1-z:odd -- \
    :: --tool extractPages --input "$src" --do "odd"
tool_row "remove 250 pages" "$src" --pages "$src" 1-z:odd -- \
    :: --tool removePages --input "$src" --do "mark $evens"
tool_row "reverse the order" "$src" --pages "$src" z-1 -- \
    :: --tool reorderPages --input "$src" --do "reverse"
tool_row "rotate every page" "$src" --rotate=+90 \
    :: --tool rotatePages --input "$src" --do "turn right"
tool_row "protect (AES-256)" "$src" --encrypt bench-pass bench-pass 256 -- \
    :: --tool password --input "$src" --do "passwords bench-pass"
qpdf --encrypt bench-pass bench-pass 256 -- "$src" "$work/locked-500.pdf"
tool_row "unlock" --password=bench-pass --decrypt "$work/locked-500.pdf" \
    :: --tool password --input "$work/locked-500.pdf" --password bench-pass --do "mode remove"
