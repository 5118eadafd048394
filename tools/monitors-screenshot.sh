#!/usr/bin/env bash
# Takes a picture of the saver on two monitors for the README: the test desktop "right" of
# tools/desktop.sh (1920x1080 primary, 2560x1440 to its right), four trains, written to
# docs/saver-two-monitors.png at a quarter of the size, the part of the X screen that no
# monitor shows in grey. Needs root, as the desktop does.
source "$(dirname "$0")/common.sh"
source tools/desktop.sh
[ -f build/win64/src/app/Mareto64.scr ] || mareto_build_saver >/dev/null
WORK="$(mktemp -d)"
trap 'mareto_desktop_stop; rm -rf "$WORK"' EXIT
cp build/win64/src/app/Mareto64.scr "$WORK/"
printf '[Scrsrv_Main]\r\nFormation=4\r\nAddition=200\r\n' >"$WORK/Mareto64.ini"
mareto_desktop_start right
"$WINE64" "$WORK/Mareto64.scr" /s &
# Pictures until one shows trains on both monitors, the one with the most train pixels kept.
best=0
for i in $(seq 1 120); do
    import -window root "$WORK/frame.png"
    left=$(convert "$WORK/frame.png" -crop 1920x1080+0+0 -fill white +opaque black -format '%[fx:mean]' info:)
    right=$(convert "$WORK/frame.png" -crop 2560x1440+1920+0 -fill white +opaque black -format '%[fx:mean]' info:)
    score=$(awk -v l="$left" -v r="$right" 'BEGIN { print (l > 0 && r > 0) ? int((l + r) * 1e6) : 0 }')
    if [ "$score" -gt "$best" ]; then
        best=$score
        cp "$WORK/frame.png" "$WORK/best.png"
    fi
    [ "$best" -gt 0 ] && [ "$i" -ge 20 ] && break
    sleep 0.3
done
xdotool key space
[ "$best" -gt 0 ] || {
    echo "no picture with trains on both monitors" >&2
    exit 1
}
mkdir -p docs
convert "$WORK/best.png" -fill '#404040' -draw 'rectangle 0,1080 1919,1439' \
    -fill '#808080' -draw 'rectangle 1918,0 1921,1439' -resize 25% docs/saver-two-monitors.png
echo "wrote docs/saver-two-monitors.png"
