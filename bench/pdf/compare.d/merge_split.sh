# Merge PDFs and Split PDF through their sheet models (tolvane-dev probe pdf-merge / pdf-split: add, wait for
# the cards, run, verify) against qpdf. Goal: within 1.3× of qpdf (the verification is the extra work), and the
# GUI thread's longest stall under one frame (16 ms) during each run. Sourced by compare.sh.
echo "== Merge PDFs and Split PDF sheets (best of three; goal ≤ 1.3× qpdf, GUI stall < 16 ms)"
row what seconds "÷ qpdf" "peak MiB" "GUI stall ms"
stall_of() { awk -F': ' '/^longest GUI stall ms/ { print $2 }' "$1"; }

fresh "$work/ms"
set -- $(CLEAN='rm -f "$work"/ms/*' best qpdf --empty --pages "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" -- "$work/ms/qpdf.pdf")
theirs=$1
row "qpdf merge 500+500" "$1" "1.00" "$2" ""
set -- $(CLEAN='rm -f "$work"/ms/*' best "$dev" probe pdf-merge "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" --folder "$work/ms")
"$dev" probe pdf-merge "$in/pages-500-a.pdf" "$in/pages-500-b.pdf" --folder "$work/ms" >"$work/ms.txt" 2>&1 || true
rm -f "$work"/ms/*
row "MergeSheetModel 500+500" "$1" "$(ratio "$1" "$theirs")" "$2" "$(stall_of "$work/ms.txt")"

fresh "$work/ss"
set -- $(CLEAN='rm -f "$work"/ss/*' best qpdf --split-pages "$in/pages-500-a.pdf" "$work/ss/part-%d.pdf")
theirs=$1
row "qpdf --split-pages 500 → 500" "$1" "1.00" "$2" ""
set -- $(CLEAN='rm -f "$work"/ss/*' best "$dev" probe pdf-split "$in/pages-500-a.pdf" --folder "$work/ss")
"$dev" probe pdf-split "$in/pages-500-a.pdf" --folder "$work/ss" >"$work/ss.txt" 2>&1 || true
rm -f "$work"/ss/*
row "SplitSheetModel 500 → 500" "$1" "$(ratio "$1" "$theirs")" "$2" "$(stall_of "$work/ss.txt")"
