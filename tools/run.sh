#!/usr/bin/env bash
# Builds the saver and runs it under Wine. Arguments pass through to the saver ("/s" when
# none: saver mode; "/c" for the settings dialog). With $DISPLAY set it runs there until you
# end it; without one it runs on a virtual X server for a few seconds and leaves a
# recording in build/recording/.
MARETO_DEPS=run source "$(dirname "$0")/common.sh"
mareto_build_saver
SCR="$ROOT/build/win64/src/app/Mareto64.scr"
ARGS=("$@")
[ ${#ARGS[@]} -eq 0 ] && ARGS=(/s)
mareto_wine_prefix

if [ -n "${DISPLAY:-}" ]; then
    exec "$WINE64" "$SCR" "${ARGS[@]}"
fi

SECONDS_TO_RUN="${MARETO_RUN_SECONDS:-6}"
OUT="$ROOT/build/recording"
rm -rf "$OUT"
mkdir -p "$OUT"
mareto_xvfb_start 1280x720x24
trap mareto_xvfb_stop EXIT
"$WINE64" "$SCR" "${ARGS[@]}" &
PID=$!
sleep 2
frames=$((SECONDS_TO_RUN * 4))
for i in $(seq -w 1 "$frames"); do
    import -window root "$OUT/frame-$i.png" 2>/dev/null || true
    sleep 0.25
done
kill "$PID" 2>/dev/null || true
convert -delay 25 -loop 0 "$OUT"/frame-*.png -resize 50% "$OUT/saver.gif" 2>/dev/null || true
echo "Recording: $OUT/saver.gif (frames: $OUT/frame-*.png)"
