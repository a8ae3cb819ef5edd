#!/bin/sh
# HTML and SVG conversion side by side, in one run:
#  - a 30-page article with a local stylesheet, images and a canvas (the web path) against the bare print of
#    the same file (chromium --headless when installed, else build/bench/conversion/html/html_print_baseline);
#    the goal is within 2x of the bare print plus the quiet-wait floor, which is reported apart;
#  - the same text as plain HTML (the native path): at least 3x faster than the web path;
#  - a detailed SVG against rsvg-convert -f pdf (librsvg2-bin) when installed: within 1.5x.
# usage: bench/conversion/html_side_by_side.sh BUILD_DIR [RUNS]
set -eu
build=$(cd "${1:?usage: html_side_by_side.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
dev="$build/tools/tolvane-dev"
baseline="$build/bench/conversion/html/html_print_baseline"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

python3 - "$work" <<'PY'
import base64, struct, sys, zlib
work = sys.argv[1]
def png(w, h, rgb):
    raw = b''.join(b'\x00' + bytes(rgb) * w for _ in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
for i, c in enumerate([(42, 122, 176), (240, 160, 48), (80, 160, 90)]):
    open(f'{work}/img{i}.png', 'wb').write(png(400, 240, c))
open(f'{work}/style.css', 'w').write('body{font-family:serif;margin:40px} h2{color:#2a7ab0} img{width:300px}')
words = ('lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore '
         'et dolore magna aliqua ').split()
paragraphs = []
for s in range(60):
    text = ' '.join(words[(s * 7 + k) % len(words)] for k in range(160))
    paragraphs.append(f'<h2>Section {s + 1}</h2><p>{text}</p>')
body = ''.join(paragraphs)
web = ('<link rel=stylesheet href=style.css>' + body.replace('</p><h2>Section 20<', '</p><img src=img0.png><h2>Section 20<')
       .replace('</p><h2>Section 40<', '</p><img src=img1.png><h2>Section 40<') +
       '<img src=img2.png><canvas id=c width=400 height=200></canvas><script>var g=document.getElementById("c")'
       '.getContext("2d");g.fillStyle="#2a7ab0";g.fillRect(0,0,400,200);</script>')
open(f'{work}/article-web.html', 'w').write(web)
open(f'{work}/article-native.html', 'w').write(body)
svg = ['<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="800">']
for i in range(6000):
    x, y = (i * 37) % 1200, (i * 53) % 800
    svg.append(f'<path d="M{x} {y} q 20 -30 40 0 t 40 0" fill="none" stroke="#{(i * 2654435761) % 0xffffff:06x}" '
               f'stroke-width="{1 + i % 4}"/>')
svg.append('</svg>')
open(f'{work}/detailed.svg', 'w').write(''.join(svg))
PY

# median seconds of RUNS runs of a command
measure() {
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
    done | sort -n | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }

web=$(measure "$dev" probe convert "$work/article-web.html" "$work/web.pdf")
native=$(measure "$dev" probe convert "$work/article-native.html" "$work/native.pdf")
pages=$(pdfinfo "$work/web.pdf" | awk '/^Pages:/ { print $2 }')
height=$(awk -v p="$pages" 'BEGIN { print p * 792 * 0.75 }')
if command -v chromium >/dev/null 2>&1; then
    bare=$(measure chromium --headless --disable-gpu --print-to-pdf="$work/bare.pdf" "file://$work/article-web.html")
    bare_name="chromium --headless"
else
    bare=$(measure "$baseline" "$work/article-web.html" "$work/bare.pdf" 459 "$height")
    bare_name="Qt WebEngine printToPdf"
fi
floor=0.650
printf '%-44s %8s s  (%s pages)\n' "web path (Convert to PDF)" "$web" "$pages"
printf '%-44s %8s s\n' "bare print ($bare_name)" "$bare"
printf '%-44s %8s s  (the quiet wait: 500 ms of no change + one 150 ms probe)\n' "quiet-wait floor" "$floor"
printf '%-44s %8s x  (goal <= 2)\n' "web / (bare + floor)" "$(ratio "$web" "$(sum "$bare" "$floor")")"
printf '%-44s %8s s\n' "native path (same text, plain HTML)" "$native"
printf '%-44s %8s x  (goal >= 3)\n' "web / native" "$(ratio "$web" "$native")"

svg=$(measure "$dev" probe convert "$work/detailed.svg" "$work/svg.pdf")
printf '%-44s %8s s\n' "detailed SVG (Convert to PDF)" "$svg"
if command -v rsvg-convert >/dev/null 2>&1; then
    rsvg=$(measure rsvg-convert -f pdf -o "$work/rsvg.pdf" "$work/detailed.svg")
    printf '%-44s %8s s\n' "rsvg-convert -f pdf" "$rsvg"
    printf '%-44s %8s x  (goal <= 1.5)\n' "SVG / rsvg-convert" "$(ratio "$svg" "$rsvg")"
else
    echo "rsvg-convert not installed (librsvg2-bin): SVG row without its reference"
fi
