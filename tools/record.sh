#!/usr/bin/env bash
# Records the running saver for the README: four trains on a 1280x720 virtual screen,
# written to docs/saver.png (a still) and docs/saver.gif (a few seconds, half size).
source "$(dirname "$0")/common.sh"
mareto_build_saver >/dev/null
WORK="$(mktemp -d)"
trap 'mareto_xvfb_stop; rm -rf "$WORK"' EXIT
cp build/win64/src/app/Mareto64.scr "$WORK/"
printf '[Scrsrv_Main]\r\nFormation=4\r\nAddition=120\r\n' >"$WORK/Mareto64.ini"
mareto_wine_prefix
mareto_xvfb_start 1280x720x24
"$WINE64" "$WORK/Mareto64.scr" /s &
# Wait for the first trains rather than for a fixed time.
for _ in $(seq 1 300); do
    import -window root "$WORK/probe.png" 2>/dev/null || true
    [ "$(convert "$WORK/probe.png" -format '%[fx:maxima]' info: 2>/dev/null || echo 0)" = "1" ] && break
    sleep 0.1
done
for i in $(seq -w 1 32); do
    import -window root "$WORK/frame-$i.png"
    sleep 0.2
done
xdotool key space
mkdir -p docs
best=$(for f in "$WORK"/frame-*.png; do
    echo "$(convert "$f" -fill white +opaque black -format '%[fx:mean]' info:) $f"
done | sort -rn | head -1 | cut -d' ' -f2)
cp "$best" docs/saver.png
convert -delay 20 -loop 0 "$WORK"/frame-*.png -resize 50% -layers Optimize docs/saver.gif
echo "Wrote docs/saver.png and docs/saver.gif"
