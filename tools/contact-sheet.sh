#!/bin/sh
# Builds the sprite generator if needed, regenerates the sprites into a scratch folder and
# lays them out on one black sheet at 1:1, labelled, with a 3x strip of cab ends below:
# docs/contact-sheet.png. Usage: tools/contact-sheet.sh [build-dir] [output.png]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/art-native"}
out=${2:-"$root/docs/contact-sheet.png"}

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake --preset native -S "$root" -B "$build" -DMARETO_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target spritegen >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/spritegen/spritegen" "$work/sprites"

font=$(fc-match -f '%{file}' 'DejaVu Sans Mono' 2>/dev/null || true)
fontopt=""
[ -n "$font" ] && fontopt="-font $font"

# One labelled tile per sprite, in catalogue order.
tiles=""
for bmp in "$work"/sprites/M*.bmp; do
    name=$(basename "$bmp" .bmp)
    # shellcheck disable=SC2086
    convert -background black -fill '#c8c8c8' $fontopt -pointsize 13 "label:$name" \
        "$bmp" -gravity west -background black -splice 0x4 -append \
        -bordercolor black -border 8x6 "$work/$name.png"
    tiles="$tiles $work/$name.png"
done
# shellcheck disable=SC2086
convert -background black $tiles -gravity west -append "$work/sheet.png"

# 3x close-ups of the left cab end of one sprite per series.
crops=""
for name in M00_00 M01_00 M02_00 M03_00 M05_00 M06_00 M07_00 M08_00 M09_00 M10_00 M11_00 M12_00 \
            M13_00 M14_00 M15_00 M16_00; do
    # shellcheck disable=SC2086
    convert "$work/sprites/$name.bmp" -crop 240x52+0+0 +repage -scale 300% \
        -background black -fill '#c8c8c8' $fontopt -pointsize 13 "label:$name" +swap -gravity west \
        -append -bordercolor black -border 6x6 "$work/crop-$name.png"
    crops="$crops $work/crop-$name.png"
done
rows=""
# shellcheck disable=SC2086
set -- $crops
while [ $# -gt 0 ]; do
    row="$work/row-$#.png"
    group="$1"; shift
    for _ in 1 2 3; do
        [ $# -gt 0 ] && { group="$group $1"; shift; }
    done
    # shellcheck disable=SC2086
    convert -background black $group -gravity north +append "$row"
    rows="$rows $row"
done
# shellcheck disable=SC2086
convert -background black $rows -gravity west -append "$work/crops.png"

mkdir -p "$(dirname "$out")"
convert -background black "$work/sheet.png" "$work/crops.png" -gravity west -append \
    -define png:exclude-chunks=date,time -strip "$out"
echo "$out"
