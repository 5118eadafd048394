#!/usr/bin/env bash
# mareto-wayland on KWin's virtual backend at a fractional scale: one 1280x720 logical output
# at scale 1.5 (1920x1080 pixels), OpenGL through Mesa's software rasteriser, a second judge
# of the layer-shell path beside sway and the one with a real wp_fractional_scale_v1. KWin's
# own screenshot at the output's pixels (ScreenShot2, permission checks off for tests) must
# show trains whose bands are whole sprites at k = 2: at most 104 rows, every sprite pixel a
# 2x2 block.
# Two things of the test machine are worked around: Debian installs kwin_wayland with a file
# capability, which a container's bounding set makes unrunnable, so a copy without it runs;
# and KWin's platform plugin loads only in a program named kwin_wayland, so the copy keeps
# the name. KWin runs as an ordinary user the test makes, on a session bus of its own.
#   kwin-e2e.sh MARETO_WAYLAND [SCREENSHOT.png]
# Exit 77 (skipped) without root, KWin or python3-dbus.
set -euo pipefail
BINARY="$1"
SHOT="${2:-}"
HERE="$(cd "$(dirname "$0")" && pwd)"
SKIP=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making the compositor's user needs root"
    exit $SKIP
fi
for tool in kwin_wayland dbus-run-session convert identify python3 useradd setpriv; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
PATH=/usr/bin:/bin python3 -c 'import dbus' 2>/dev/null || { echo "skipped: python3-dbus is not installed"; exit $SKIP; }

source "$(cd "$(dirname "$0")/../common" && pwd)/test-user.sh"
source "$(cd "$(dirname "$0")/../common" && pwd)/poll.sh"
sweep_stale_users mareto-kw
USER_NAME="mareto-kw-$$"
WORK="$(mktemp -d /tmp/mareto-kw.XXXXXX)"
SESSION_PID=""
cleanup() {
    set +e
    [ -n "$SESSION_PID" ] && kill "$SESSION_PID" 2>/dev/null
    for pid in $(pgrep -u "$USER_NAME" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    [ -n "$SESSION_PID" ] && wait "$SESSION_PID" 2>/dev/null
    id "$USER_NAME" >/dev/null 2>&1 && userdel -r "$USER_NAME" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- kwin log (tail)"
    tail -8 "$WORK/run/kwin.log" 2>/dev/null
    echo "--- program"
    tail -5 "$WORK/run/program.log" 2>/dev/null
    exit 1
}

useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
chmod 755 "$WORK"
install -d -m 755 "$WORK/bin"
install -m 755 "$(command -v kwin_wayland)" "$WORK/bin/kwin_wayland"
install -m 755 "$BINARY" "$WORK/bin/mareto-wayland"
install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$WORK/run"

# The session: KWin, then the program once KWin's socket is there; both end with the bus.
cat >"$WORK/session" <<'SESSION'
#!/bin/sh
cd "$XDG_RUNTIME_DIR"
KWIN_COMPOSE=O2 LIBGL_ALWAYS_SOFTWARE=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$BIN/kwin_wayland" --virtual --width 1280 --height 720 \
    --scale 1.5 --socket mareto-kwin --no-lockscreen >kwin.log 2>&1 &
while [ ! -S mareto-kwin ]; do sleep 0.1; done
WAYLAND_DISPLAY=mareto-kwin WAYLAND_DEBUG=client "$BIN/mareto-wayland" -count 2 >program.log 2>&1 &
echo "$DBUS_SESSION_BUS_ADDRESS" >bus
wait
SESSION
chmod 755 "$WORK/session"
(exec setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
    PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" BIN="$WORK/bin" dbus-run-session -- "$WORK/session") &
SESSION_PID=$!
poll 60 test -s "$WORK/run/bus" || fail "the session did not start"
poll 60 grep -a -q 'zwlr_layer_surface_v1@[0-9]*\.configure' "$WORK/run/program.log" 2>/dev/null ||
    fail "the program got no layer surface"

# One picture of the active screen at its own pixels, as PNG.
capture() {
    setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i \
        DBUS_SESSION_BUS_ADDRESS="$(cat "$WORK/run/bus")" python3 - "$WORK/run/shot.raw" <<'PY' >"$WORK/meta" || return 1
import dbus, os, sys
bus = dbus.SessionBus()
shots = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
r, w = os.pipe()
meta = shots.CaptureActiveScreen(dbus.Dictionary({"native-resolution": True}, signature="sv"), dbus.types.UnixFd(w))
os.close(w)
with open(sys.argv[1], "wb") as out:
    while chunk := os.read(r, 1 << 20):
        out.write(chunk)
print(meta["width"], meta["height"], meta["format"])
PY
    read -r width height format <"$WORK/meta"
    # QImage's ARGB32 (5) and RGB32 (4) are B, G, R, A bytes in memory.
    [ "$format" = 5 ] || [ "$format" = 4 ] || return 1
    convert -size "${width}x${height}" -depth 8 bgra:"$WORK/run/shot.raw" -alpha off "$WORK/shot.png"
}

trains_at_k2() {
    capture && python3 "$HERE/shot-check.py" "$WORK/shot.png" 2 trains >"$WORK/check.txt" 2>&1
}

echo "== a 1280x720 output at scale 1.5: trains as whole sprites at k = 2, every pixel a 2x2 block"
poll 60 trains_at_k2 || { cat "$WORK/check.txt" 2>/dev/null; fail "no crisp trains at scale 1.5"; }
cat "$WORK/check.txt"
[ "$(identify -format '%w %h' "$WORK/shot.png")" = "1920 1080" ] || fail "the screenshot is not at the output's pixels"
[ -n "$SHOT" ] && cp "$WORK/shot.png" "$SHOT"
echo "PASS"
