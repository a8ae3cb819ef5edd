# Sourced by bench/pdf/compare.sh ($work, $in, $dev, best, ratio, row): the annotation sheets on 500 letter
# pages, run as the sheets run (probe pdf-tool), against `qpdf --overlay` with one stamp page repeated and
# against the core's own probes (the sheets should add under 5 % to them).
echo
echo "== annotation sheets on 500 pages (best of three)"
row what seconds "÷ qpdf" "÷ core" "peak MiB"
fresh "$work/a"
"$dev" fixtures pdf "$work/a/fx" >/dev/null
stamp_src="$in/pages-500-a.pdf"
qpdf --empty --pages "$stamp_src" 1 -- "$work/a/one.pdf"
"$dev" probe pdf watermark "$work/a/one.pdf" "$work/a" --text DRAFT --mode tiled --rotation 30 >/dev/null
mv "$work/a/one-watermarked.pdf" "$work/a/stamp.pdf"
set -- $(CLEAN='rm -f "$work"/a/out*.pdf' best qpdf "$stamp_src" --overlay "$work/a/stamp.pdf" --repeat=1 -- "$work/a/out-qpdf.pdf")
theirs=$1
row "qpdf --overlay (one stamp page)" "$1" "1.00" "" "$2"

mkdir -p "$work/a/out"
set -- $(CLEAN='rm -f "$work"/a/out/*' best "$dev" probe pdf watermark "$stamp_src" "$work/a/out" --text DRAFT --mode tiled --rotation 30)
core=$1
row "core probe: tiled watermark" "$1" "$(ratio "$1" "$theirs")" "1.00" "$2"
set -- $(CLEAN='rm -f "$work"/a/out/*' best "$dev" probe pdf-tool --tool watermark --input "$stamp_src" --folder "$work/a/out" --do "text DRAFT; mode tiled; grid 3 4")
row "sheet: tiled watermark 3×4" "$1" "$(ratio "$1" "$theirs")" "$(ratio "$1" "$core")" "$2"
set -- $(CLEAN='rm -f "$work"/a/out/*' best "$dev" probe pdf-tool --tool pageNumbers --input "$stamp_src" --folder "$work/a/out")
row "sheet: page numbers" "$1" "$(ratio "$1" "$theirs")" "" "$2"
set -- $(CLEAN='rm -f "$work"/a/out/*' best "$dev" probe pdf sign "$stamp_src" "$work/a/out/core-signed.pdf" --image "$work/a/fx/logo.png" --page all --rect "72,72,144,48;300,72,144,48;72,600,120,120")
core=$1
row "core probe: 3 signatures a page" "$1" "$(ratio "$1" "$theirs")" "1.00" "$2"
set -- $(CLEAN='rm -f "$work"/a/out/*' best "$dev" probe pdf-tool --tool signature --input "$stamp_src" --folder "$work/a/out" --do "import $work/a/fx/logo.png; add; add")
row "sheet: 3 signatures (one page)" "$1" "$(ratio "$1" "$theirs")" "$(ratio "$1" "$core")" "$2"
