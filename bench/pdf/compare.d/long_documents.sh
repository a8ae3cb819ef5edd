# Split, merge and the page tools on long real documents with deep outlines, named destinations and links,
# as whole commands against qpdf doing the same (sourced by compare.sh; best of three). Goals: split and merge
# ≤ 1.0× qpdf, extract, remove, reorder and rotate ≤ 1.1× (the read-back of the verified write counted on our
# side). Inputs: TeX Live's LuaTeX reference manual (texlive-base), it merged with itself, a LibreOffice export
# of a generated 40-chapter report (when soffice is installed) and about 2,000 pages merged from TeX Live's
# manuals and that export. A missing input leaves its rows out. The inputs are made once and kept in the work
# folder, so builds compared in one folder work on the same files.
echo "== long documents with deep outlines (best of three; goals: split, merge ≤ 1.0×, page tools ≤ 1.1× qpdf)"
long="$work/long"
mkdir -p "$long"
texdocs=/usr/share/doc/texlive-doc

# The number of bookmarks of a PDF (every level).
outline_count() {
    qpdf --json --json-key=outlines "$1" | /usr/bin/python3 -c '
import json, sys
def count(items):
    return sum(1 + count(item["kids"]) for item in items)
print(count(json.load(sys.stdin)["outlines"]))'
}

# A report of 40 chapters, each with 5 sections of 3 parts and a link to another chapter, exported by LibreOffice.
office_export() {
    command -v soffice >/dev/null || return 0
    [ -s "$long/office.pdf" ] && return 0
    /usr/bin/python3 - "$long/office.fodt" <<'EOF'
import random, sys
random.seed(7)
words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et "
         "dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris nisi aliquip").split()
def para(n=90):
    return " ".join(random.choice(words) for _ in range(n))
out = ['<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
       'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
       'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
       'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
       'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
       'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2" '
       'office:mimetype="application/vnd.oasis.opendocument.text">'
       '<office:automatic-styles><style:style style:name="Break" style:family="paragraph" '
       'style:parent-style-name="Heading_20_1"><style:paragraph-properties fo:break-before="page"/></style:style>'
       '</office:automatic-styles><office:body><office:text>']
for c in range(1, 41):
    out.append(f'<text:h text:style-name="Break" text:outline-level="1">Chapter {c}</text:h><text:p>{para()}</text:p>')
    for s in range(1, 6):
        out.append(f'<text:h text:outline-level="2">Section {c}.{s}</text:h><text:p>{para()} <text:a '
                   f'xlink:type="simple" xlink:href="#Chapter {random.randint(1, 40)}|outline">see chapter</text:a> '
                   f'{para(200)}</text:p>')
        for t in range(1, 4):
            out.append(f'<text:h text:outline-level="3">Part {c}.{s}.{t}</text:h><text:p>{para(250)}</text:p>')
out.append('</office:text></office:body></office:document>')
open(sys.argv[1], "w").write("\n".join(out))
EOF
    (cd "$long" && soffice -env:UserInstallation=file://"$long/office-profile" --headless --convert-to \
        'pdf:writer_pdf_Export:{"ExportBookmarks":{"type":"boolean","value":"true"}}' office.fodt >/dev/null 2>&1)
}

inputs=""
if [ -s "$texdocs/luatex/base/luatex.pdf" ]; then
    cp "$texdocs/luatex/base/luatex.pdf" "$long/luatex.pdf"
    if [ ! -s "$long/luatex-twice.pdf" ]; then
        "$dev" probe pdf merge "$long/luatex.pdf" "$long/luatex.pdf" "$long" >/dev/null
        mv "$long/luatex-merged.pdf" "$long/luatex-twice.pdf"
    fi
    inputs="luatex luatex-twice"
fi
office_export
[ -s "$long/office.pdf" ] && inputs="$inputs office"
# About 2,000 pages: the manuals TeX Live installs and the export, merged (bookmarks and names kept).
set --
for doc in luatex/base/luatex pdftex/manual/pdftex-a texlive/tlbuild/tlbuild web2c/web2c dvips/dvips \
    kpathsea/kpathsea texlive/texlive-en/texlive-en dvipdfmx/dvipdfmx fonts/modes/modes luatex/base/luatex; do
    [ -s "$texdocs/$doc.pdf" ] && set -- "$@" "$texdocs/$doc.pdf"
done
[ -s "$long/office.pdf" ] && set -- "$@" "$long/office.pdf" "$long/office.pdf"
if [ $# -ge 2 ]; then
    if [ ! -s "$long/concatenated.pdf" ]; then
        "$dev" probe pdf merge "$@" "$long" >/dev/null
        mv "$long/$(basename "$1" .pdf)-merged.pdf" "$long/concatenated.pdf"
    fi
    inputs="$inputs concatenated"
fi

# Without arguments the verb prints its usage and exits 1: tolvane-dev's start-up alone (loading its libraries),
# which "work ÷ qpdf" takes out of our time.
set -- $(best sh -c "\"$dev\" probe pdf >/dev/null 2>&1; exit 0")
startup=$1
row what seconds "÷ qpdf" "peak MiB" "work ÷ qpdf"
row "tolvane-dev start-up" "$startup" "" "$2" ""
side_by_side() { # LABEL QPDF-COMMAND… :: OUR-COMMAND… (each run in an emptied "$long/out")
    label=$1; shift
    theirs=""
    while [ "$1" != "::" ]; do theirs="$theirs '$1'"; shift; done
    shift
    ours=""
    for word in "$@"; do ours="$ours '$word'"; done
    fresh "$long/out"
    set -- $(CLEAN='rm -rf "$long"/out/*' best sh -c "$theirs")
    qpdf_time=$1
    qpdf_peak=$2
    set -- $(CLEAN='rm -rf "$long"/out/*' best sh -c "$ours")
    row "$label (qpdf $qpdf_time s)" "$1" "$(ratio "$1" "$qpdf_time")" "$2 ($qpdf_peak)" \
        "$(printf %.2f "$(ratio "$(echo "$1 - $startup" | bc)" "$qpdf_time")")"
}
for name in $inputs; do
    doc="$long/$name.pdf"
    pages=$(qpdf --show-npages "$doc")
    echo "-- $name: $pages pages, $(outline_count "$doc") bookmarks (peak MiB: ours (qpdf's))"
    side_by_side "split into 2-page parts" qpdf --split-pages=2 "$doc" "$long/out/part-%d.pdf" \
        :: "$dev" probe pdf split "$doc" "$long/out" --every 2
    # A copy under another name: qpdf reads a file named twice only once.
    cp "$doc" "$long/$name-copy.pdf"
    side_by_side "merge with a copy of itself" qpdf --empty --pages "$doc" "$long/$name-copy.pdf" -- \
        "$long/out/merged.pdf" :: "$dev" probe pdf merge "$doc" "$long/$name-copy.pdf" "$long/out"
    side_by_side "extract every page" qpdf "$doc" --pages . 1-z -- "$long/out/all.pdf" \
        :: "$dev" probe pdf extract "$doc" "$long/out" --pages "1-$pages"
    side_by_side "remove the even pages" qpdf "$doc" --pages . 1-z:odd -- "$long/out/odd.pdf" \
        :: "$dev" probe pdf remove "$doc" "$long/out" --pages "$(seq -s, 2 2 "$pages")"
    side_by_side "reverse the order" qpdf "$doc" --pages . z-1 -- "$long/out/reversed.pdf" \
        :: "$dev" probe pdf reorder "$doc" "$long/out" --order "$(seq -s, "$pages" -1 1)"
    side_by_side "rotate every page" qpdf "$doc" --rotate=+90:1-z "$long/out/rotated.pdf" \
        :: "$dev" probe pdf rotate "$doc" "$long/out" --pages "1-$pages"
done
