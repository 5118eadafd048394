#!/usr/bin/env bash
# Takes a screenshot of the settings dialog with its Japanese text and writes docs/dialog.png,
# or docs/dialog-<dpi>dpi.png at another DPI. Runs the built 64-bit saver with /c inside a Wine
# virtual desktop (so that Wine draws the caption bar itself) on a private Xvfb, then trims the
# picture to the dialog's frame.
#
#   tools/dialog-screenshot.sh [--dpi 144|192] [path/to/Mareto64.scr]
source "$(dirname "$0")/common.sh"
source tools/desktop.sh

DPI=96
if [ "${1:-}" = "--dpi" ]; then
    DPI="$2"
    shift 2
fi
SCR="${1:-build/win64/src/app/Mareto64.scr}"
OUT=docs/dialog.png
[ "$DPI" = 96 ] || OUT="docs/dialog-${DPI}dpi.png"
[ -f "$SCR" ] || { echo "no saver at $SCR (build the win64 preset first)" >&2; exit 1; }

WORK="$(mktemp -d)"
SAVER_PID=
cleanup() {
    [ -n "$SAVER_PID" ] && kill "$SAVER_PID" 2>/dev/null || true
    [ -n "${MARETO_XVFB_PID:-}" ] && kill "$MARETO_XVFB_PID" 2>/dev/null || true
    [ "$DPI" = 96 ] || /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# A copy of its own: no settings file beside it, so the dialog shows the defaults.
cp "$SCR" "$WORK/Mareto64.scr"
mareto_wine_prefix
# The desktops of tools/desktop.sh have prefixes of their own with another LogPixels.
[ "$DPI" = 96 ] || mareto_desktop_prefix "dpi$DPI"
# Tahoma must link to the CJK font or the Japanese text shows as boxes; the prefix set-up
# stores that link garbled, so put it right (idempotent).
DISPLAY= "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f >/dev/null 2>&1
W=1024 H=768
[ "$DPI" = 96 ] || W=1280 H=1024
mareto_xvfb_start "${W}x${H}x24"

# A desktop name of its own: a desktop left from an earlier run may still be tied to its
# (gone) display.
DESKTOP="MaretoShot$$"
"$WINE64" explorer /desktop="$DESKTOP","${W}x${H}" "$WORK/Mareto64.scr" /c >"$WORK/wine.log" 2>&1 &
SAVER_PID=$!

# The dialog lives inside the desktop window: wait for the desktop, then for the dialog to
# have drawn (the picture stops changing).
for _ in $(seq 1 300); do
    xdotool search --name "$DESKTOP" >/dev/null 2>&1 && break
    sleep 0.1
done
prev=
for i in $(seq 1 200); do
    # Keep the pointer in a corner, off the dialog, so no control shows its hover look; it
    # has to move for the desktop to notice.
    xdotool mousemove $((W - 24 + i % 2)) $((H - 18))
    sleep 0.3
    import -window root "$WORK/root.png"
    sum=$(md5sum <"$WORK/root.png")
    if [ "$sum" = "$prev" ] && [ "$(convert "$WORK/root.png" -format '%k' info:)" -gt 8 ]; then break; fi
    prev=$sum
done

# Everything but the dialog is the desktop's plain background: trim it away.
if [ "$(convert "$WORK/root.png" -format '%k' info:)" -le 8 ]; then
    echo "the dialog did not appear; Wine said:" >&2
    cat "$WORK/wine.log" >&2
    exit 1
fi
convert "$WORK/root.png" -fuzz 2% -trim +repage "$OUT"
echo "wrote $OUT ($(identify -format '%wx%h' "$OUT"))"
