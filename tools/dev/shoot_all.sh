#!/bin/bash
# Renders every scene `tolvane-dev list` names into a folder, each with its default options, and a few more
# states of the scenes that draw many controls; or compares two such folders picture by picture.
#
#   tools/dev/shoot_all.sh BUILD_DIR OUT_DIR        render (OUT_DIR/NAME.png, failures in OUT_DIR/failed.txt)
#   tools/dev/shoot_all.sh --compare DIR_A DIR_B    count differing pixels (ImageMagick's compare -metric AE)
#
# Scenes that need a PDF get sizes.pdf of `tolvane-dev fixtures pdf` (or $SHOOT_PDF). Rendering runs offscreen.
set -u

if [ "${1:-}" = "--compare" ]; then
    [ $# -eq 3 ] || { echo "usage: $0 --compare DIR_A DIR_B" >&2; exit 2; }
    status=0
    for a in "$2"/*.png; do
        name=$(basename "$a")
        b="$3/$name"
        if [ ! -e "$b" ]; then
            echo "missing  $name"
            status=1
            continue
        fi
        if [ "$(identify -format '%wx%h' "$a")" != "$(identify -format '%wx%h' "$b")" ]; then
            echo "size     $name $(identify -format '%wx%h' "$a") $(identify -format '%wx%h' "$b")"
            status=1
            continue
        fi
        pixels=$(compare -metric AE "$a" "$b" null: 2>&1)
        if [ "$pixels" != "0" ]; then
            echo "differs  $name $pixels"
            status=1
        fi
    done
    for b in "$3"/*.png; do
        [ -e "$2/$(basename "$b")" ] || { echo "new      $(basename "$b")"; status=1; }
    done
    [ $status -eq 0 ] && echo "all $(ls "$2"/*.png | wc -l) pictures identical"
    exit $status
fi

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUT_DIR | --compare DIR_A DIR_B" >&2; exit 2; }
dev="$1/tools/tolvane-dev"
[ -x "$dev" ] || dev="$1/tools/tolvane-dev-full" # every scene lives in the full tool
out="$2"
[ -x "$dev" ] || { echo "no tolvane-dev in $1/tools" >&2; exit 2; }
mkdir -p "$out"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen TOLVANE_APPEARANCE=light
# Every shot runs with the same home, temporary and scratch folders under $fixed, a private empty folder of its
# own (bubblewrap), so paths a scene draws are the same in two runs and two runs can go side by side.
fixed=/tmp/tolvane-shots
export HOME="$fixed/home" XDG_CONFIG_HOME="$fixed/home/config" XDG_DATA_HOME="$fixed/home/data"
export XDG_CACHE_HOME="$fixed/home/cache" TMPDIR="$fixed/tmp" TOLVANE_DEV_SCRATCH="$fixed/scratch"
if command -v bwrap >/dev/null && bwrap --dev-bind / / --tmpfs "$fixed" -- true 2>/dev/null; then
    sandbox=(bwrap --dev-bind / / --tmpfs "$fixed" --)
else
    echo "no bubblewrap here: shots run one after another in $fixed, and no other run may use it meanwhile" >&2
    sandbox=()
fi
run() { # COMMAND… in fresh folders
    [ ${#sandbox[@]} -eq 0 ] && rm -rf "$fixed"
    "${sandbox[@]}" /bin/sh -c 'mkdir -p "$HOME" "$TMPDIR" "$TOLVANE_DEV_SCRATCH" && exec "$@"' sh "$@"
}
fixtures=$(mktemp -d -p /tmp)
# SHOOT_PDF names the PDF of the page scenes (the same file for two runs that are compared).
pdf=${SHOOT_PDF:-}
if [ -z "$pdf" ]; then
    run "$dev" fixtures pdf "$fixtures" >/dev/null 2>&1
    pdf="$fixtures/sizes.pdf"
fi
: >"$out/failed.txt"

shoot() { # NAME SCENE [OPTIONS…]
    name=$1
    shift
    if ! run timeout 120 "$dev" shot "$@" --out "$out/$name.png" >/dev/null 2>"$out/.err"; then
        echo "$name: $* ($(head -c 300 "$out/.err" | tr '\n' ' '))" >>"$out/failed.txt"
    fi
}

# Every scene with its defaults.
for scene in $("$dev" list | awk '/^scenes:/ { on = 1; next } /^[a-z]+:/ { on = 0 } on { print $1 }'); do
    case $scene in
    pdf-page-grid | pdf-large-preview | pdf-split | focus-rings) shoot "$scene" "$scene" --file "$pdf" ;;
    pdf-thumbnails) shoot "$scene" "$scene" --pdf "$pdf" ;;
    pdf-page) shoot "$scene" "$scene" --pdf "$pdf" --page 1 ;;
    pdf-tool) ;; # one per tool below
    *) shoot "$scene" "$scene" ;;
    esac
done

# More states of the scenes full of buttons, badges, switches and drop zones.
for tool in convertToPDF merge compress split imagesToPDF pdfToImages extractPages password signature reorderPages \
    rotatePages pageNumbers watermark removePages cropPages; do
    shoot "pdf-sheet--$tool" pdf-sheet --tool "$tool"
    # Merge and Split have sheets of their own (pdf-merge, pdf-split).
    case $tool in merge | split) ;; *) shoot "pdf-tool--$tool" pdf-tool --tool "$tool" --input "$pdf" ;; esac
done
for phase in running:0.4:Working success:Done failure:unknown; do
    shoot "pdf-sheet--compress-$(echo "$phase" | cut -d: -f1)" pdf-sheet --tool compress --phase "$phase"
done
for phase in configuring running success failure; do
    shoot "pdf-visual-container--$phase" pdf-visual-container --tool split --phase "$phase"
done
shoot pdf-ordered-drop--targeted pdf-ordered-drop --targeted
shoot pdf-color-control--open pdf-color-control --panel-open
for page in 0 1 2 3; do shoot "onboarding--$page" onboarding --page "$page"; done
for feature in pdfForge didoduzeViriruro battery macControls pixels knockTheMac; do
    shoot "showcase--$feature" showcase --feature "$feature"
done
shoot permission-gate--granted permission-gate --granted
shoot permission-gate--unsupported permission-gate --unsupported
shoot permission-gate--setting-up permission-gate --setting-up
shoot permission-gate--repair permission-gate --sensor repair
shoot permission-gate--no-x11 permission-gate --no-x11
shoot panel--ready panel --ready
shoot panel--setup panel --setup
shoot settings--needs settings --sensor-needed --accessibility-needed
shoot settings--engine-updating settings --engine updating --checking
for state in sending success cooldown error-invalid; do shoot "feedback--$state" feedback --state "$state"; done
for state in empty checking preview preview-playlist audio signin queue history; do
    shoot "download-page--$state" download-page --state "$state"
done
for items in pending mixed running; do shoot "zuzeda--$items" zuzeda --items "$items"; done
shoot zuzeda--error zuzeda --add-error
shoot knock--first-run knock --state first-run
shoot knock--missing knock --accessibility missing
shoot battery--none battery --no-battery
shoot mac-controls--missing mac-controls --accessibility missing

rm -f "$out/.err"
rm -rf "$fixtures"
echo "$(ls "$out"/*.png | wc -l) pictures in $out; $(wc -l <"$out/failed.txt") failed (see failed.txt)"
