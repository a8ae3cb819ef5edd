# Layout tools through their sheet models (tolvane-dev probe pdf-tool), beside the core and the usual
# commands. Sourced by bench/pdf/compare.sh (uses $work, $in, $dev, $bench and its helpers). Each sheet row
# also gives the GUI thread's longest stall during the run (goal: at most 16 ms).
stall() { sed -n 's/^longest GUI stall: \([0-9]*\) ms$/\1/p' "$work/sheet.txt"; }
sheet() { # sheet TOOL ARGS… → "seconds peak-MiB", the probe's lines in $work/sheet.txt
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$dev" probe pdf-tool --timeout 600000 --tool "$@" >"$work/sheet.txt" 2>"$work/err.txt" || {
        echo "FAILED: sheet $*" >&2; cat "$work/err.txt" >&2; }
    awk '{ printf "%.2f %.0f", $1, $2 / 1024 }' "$work/time.txt"
}

echo "== layout sheets: compress 100 scanned pages (goal: sheet within 5 % of the core)"
row what seconds "÷ core" "peak MiB" "stall ms"
for level in light balanced strong; do
    fresh "$work/lc"
    set -- $(measure "$dev" probe pdf compress "$in/scanned-100.pdf" "$work/lc" --level "$level")
    core=$1
    row "probe pdf compress $level" "$1" "1.00" "$2" ""
    fresh "$work/lc"
    set -- $(sheet compress --input "$in/scanned-100.pdf" --folder "$work/lc" --do "level $level")
    row "Compress sheet $level" "$1" "$(ratio "$1" "$core")" "$2" "$(stall)"
done
fresh "$work/lc"
set -- $(measure gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile="$work/lc/gs.pdf" "$in/scanned-100.pdf")
row "gs /ebook" "$1" "" "$2" ""

echo
echo "== layout sheets: PDF to Images, 100 scanned pages at 150 dpi (goal: within 1.5× of pdftoppm)"
row what seconds "÷ pdftoppm" "peak MiB" "stall ms"
for format in png jpg; do
    fresh "$work/li"
    if [ "$format" = png ]; then
        set -- $(measure pdftoppm -r 150 -png "$in/scanned-100.pdf" "$work/li/page")
    else
        set -- $(measure pdftoppm -r 150 -jpeg -jpegopt quality=90 "$in/scanned-100.pdf" "$work/li/page")
    fi
    theirs=$1
    row "pdftoppm $format" "$1" "1.00" "$2" ""
    fresh "$work/li"
    set -- $(sheet pdfToImages --input "$in/scanned-100.pdf" --folder "$work/li" --do "format $format")
    row "PDF to Images sheet $format" "$1" "$(ratio "$1" "$theirs")" "$2" "$(stall)"
done
rm -rf "$work/li"

echo
echo "== layout sheets: Images to PDF, 50 12-MP JPEGs and 10 PNGs (goal: within 1.5× of img2pdf)"
row what seconds "÷ img2pdf" "peak MiB" "stall ms"
fresh "$work/lp"
mkdir -p "$work/lp/in"
convert -size 4000x3000 plasma:fractal -quality 90 "$work/lp/in/photo-00.jpg"
convert -size 1600x1200 gradient:navy-gold "$work/lp/in/shot-00.png"
for n in $(seq -w 1 49); do ln -f "$work/lp/in/photo-00.jpg" "$work/lp/in/photo-$n.jpg"; done
for n in $(seq -w 1 9); do ln -f "$work/lp/in/shot-00.png" "$work/lp/in/shot-$n.png"; done
inputs=$(ls "$work/lp/in"/* | tr '\n' ',' | sed 's/,$//')
if command -v img2pdf >/dev/null; then
    set -- $(measure sh -c "img2pdf \"$work\"/lp/in/* -o \"$work/lp/img2pdf.pdf\"")
    theirs=$1
    row "img2pdf" "$1" "1.00" "$2" ""
else
    theirs=""
    echo "(img2pdf is not installed: apt-get install img2pdf)"
fi
set -- $(measure sh -c "convert \"$work\"/lp/in/* \"$work/lp/convert.pdf\"")
row "ImageMagick convert" "$1" "$([ -n "$theirs" ] && ratio "$1" "$theirs")" "$2" ""
mkdir -p "$work/lp/out"
set -- $(sheet imagesToPDF --input "$inputs" --folder "$work/lp/out" --no-previews)
row "Images to PDF sheet" "$1" "$([ -n "$theirs" ] && ratio "$1" "$theirs")" "$2" "$(stall)"
rm -rf "$work/lp"
