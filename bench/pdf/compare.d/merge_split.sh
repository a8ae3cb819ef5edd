# Merge PDFs and Split PDF through their sheet models (tolvane-dev probe pdf-merge / pdf-split: add, wait for
# the cards, run, verify) against qpdf. Goal: within 1.3× of qpdf (the verification is the extra work), and the
# GUI thread's longest stall under one frame (16 ms) during each run. The whole command includes tolvane-dev's
# start-up (its own row); "model only" is the probe's own clock from adding the files to the verified output.
# Sourced by compare.sh.
echo "== Merge PDFs and Split PDF sheets (best of three; goal ≤ 1.3× qpdf, GUI stall < 16 ms)"
row what seconds "÷ qpdf" "peak MiB" "GUI stall ms"
# The longest of the stalls a probe printed, and its own elapsed time in seconds.
stall_of() { awk -F': ' '/^longest GUI stall ms/ { if ($2 + 0 > m) m = $2 + 0 } END { print m }' "$1"; }
model_of() { awk -F': ' '/^elapsed ms/ { printf "%.2f", $2 / 1000 }' "$1"; }

set -- $(best sh -c "\"$dev\" probe pdf-merge >/dev/null 2>&1; exit 0")
row "tolvane-dev start-up (no work)" "$1" "" "$2" ""

fresh "$work/ms"
set -- $(CLEAN='rm -f "$work"/ms/*' best qpdf --empty --pages "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" -- "$work/ms/qpdf.pdf")
theirs=$1
row "qpdf merge 500+500" "$1" "1.00" "$2" ""
set -- $(CLEAN='rm -f "$work"/ms/*' best "$dev" probe pdf-merge "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" --folder "$work/ms")
"$dev" probe pdf-merge "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" --folder "$work/ms" >"$work/ms.txt" 2>&1 || true
rm -f "$work"/ms/*
row "MergeSheetModel 500+500 (command)" "$1" "$(ratio "$1" "$theirs")" "$2" "$(stall_of "$work/ms.txt")"
ours=$(model_of "$work/ms.txt")
row "MergeSheetModel 500+500 (model only)" "$ours" "$(ratio "$ours" "$theirs")" "" ""

fresh "$work/ss"
set -- $(CLEAN='rm -f "$work"/ss/*' best qpdf --split-pages "$in/pages-500-a.pdf" "$work/ss/part-%d.pdf")
theirs=$1
row "qpdf --split-pages 500 → 500" "$1" "1.00" "$2" ""
set -- $(CLEAN='rm -f "$work"/ss/*' best "$dev" probe pdf-split "$in/pages-500-a.pdf" --folder "$work/ss")
"$dev" probe pdf-split "$in/pages-500-a.pdf" --folder "$work/ss" >"$work/ss.txt" 2>&1 || true
rm -f "$work"/ss/*
row "SplitSheetModel 500 → 500 (command)" "$1" "$(ratio "$1" "$theirs")" "$2" "$(stall_of "$work/ss.txt")"
ours=$(model_of "$work/ss.txt")
row "SplitSheetModel 500 → 500 (model only)" "$ours" "$(ratio "$ours" "$theirs")" "" ""
# The whole sheet shown off screen: opening the 500-page editor and running it.
"$dev" probe pdf-split "$in/pages-500-a.pdf" --folder "$work/ss" --sheet >"$work/ss-sheet.txt" 2>&1 || true
rm -f "$work"/ss/*
row "FMWSplitSheet 500 → 500 (sheet)" "$(model_of "$work/ss-sheet.txt")" "" "" "$(stall_of "$work/ss-sheet.txt")"
