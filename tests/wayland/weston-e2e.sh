#!/usr/bin/env bash
# mareto-wayland on a compositor without the layer shell: weston (pixman), one 1280x720
# output, its desktop shell with its panel and background in colours of their own. On the
# headless backend, whose seat has no input device at all, the program refuses to start (one
# line, status 2): nothing could end it. On the X11 backend over Xvfb, whose seat has the X
# server's keyboard and pointer, the program takes a fullscreen toplevel on the output (the
# protocol log shows the request and the compositor's 1280x720 configure), weston's own
# screenshot shows trains on black and nothing of the shell's panel or background, a later
# one shows them moved, and killing the compositor ends the program with status 0, leaving
# no process. Weston offers no virtual input devices, so input is judged on sway only.
# weston runs as an ordinary user the test makes, as the sway test does (so it needs root).
#   weston-e2e.sh MARETO_WAYLAND
# Exit 77 (skipped) without root or without weston.
set -euo pipefail
BINARY="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
SKIP=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making the compositor's user needs root"
    exit $SKIP
fi
for tool in weston weston-screenshooter Xvfb convert identify python3 useradd setpriv; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $SKIP; }
done

source "$(cd "$(dirname "$0")/../common" && pwd)/test-user.sh"
sweep_stale_users mareto-wn
USER_NAME="mareto-wn-$$"
WORK="$(mktemp -d /tmp/mareto-wn.XXXXXX)"
WESTON_PID=""
PROGRAM_PID=""
X_DISPLAY=""
XVFB_PID=""
cleanup() {
    set +e
    [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
    # Ended, not killed: the X server removes its lock and socket, which would keep its
    # display from the next server.
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    for pid in $(pgrep -u "$USER_NAME" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    [ -n "$WESTON_PID" ] && wait "$WESTON_PID" 2>/dev/null
    # So would a keymap it left.
    [ -n "$X_DISPLAY" ] && find /tmp -maxdepth 1 -name "server-$X_DISPLAY.xkm" -user "$USER_NAME" -delete 2>/dev/null
    id "$USER_NAME" >/dev/null 2>&1 && userdel -r "$USER_NAME" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    grep -a -E 'xdg_toplevel|error' "$WORK/program.log" 2>/dev/null | tail -10
    tail -8 "$WORK/weston.log" 2>/dev/null
    exit 1
}

source "$(cd "$(dirname "$0")/../common" && pwd)/poll.sh"
source "$HERE/watch.sh"

useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
chmod 755 "$WORK"
install -m 755 "$BINARY" "$WORK/mareto-wayland"
RUN_DIR="$WORK/run"
install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$RUN_DIR"
SHOTS="$WORK/home/shots"
install -d -o "$USER_NAME" -g "$USER_NAME" "$SHOTS"

as_user() {
    ${AS_USER_EXEC:+exec} setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i \
        HOME="$WORK/home" USER="$USER_NAME" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$RUN_DIR" \
        WAYLAND_DISPLAY=mareto-weston "$@"
}

# The shell's background and panel in the colours that the screenshot check knows as another
# surface's (no background image: it would fall back to the colour).
cat >"$WORK/weston.ini" <<'INI'
[shell]
background-image=/nonexistent
background-color=0xffff00ff
panel-color=0xff00ff00
INI
echo "== a seat without input devices (the headless backend): refused, one line, status 2"
(AS_USER_EXEC=1 as_user weston --backend=headless-backend.so --use-pixman --width=1280 --height=720 \
    --socket=mareto-weston --idle-time=0 --config="$WORK/weston.ini" >"$WORK/weston-headless.log" 2>&1) &
WESTON_PID=$!
poll 60 test -S "$RUN_DIR/mareto-weston" || fail "headless weston did not start"
(AS_USER_EXEC=1 as_user "$WORK/mareto-wayland" -count 1 >"$WORK/no-input.out" 2>&1) &
PROGRAM_PID=$!
poll 20 bash -c "! kill -0 $PROGRAM_PID 2>/dev/null" || fail "no input: the program still runs"
rc=0
wait "$PROGRAM_PID" || rc=$?
PROGRAM_PID=""
[ "$rc" -eq 2 ] || fail "no input: status $rc: $(cat "$WORK/no-input.out")"
[ "$(wc -l <"$WORK/no-input.out")" -eq 1 ] && grep -q '^mareto-wayland: .*no keyboard, pointer or touch' "$WORK/no-input.out" ||
    fail "no input: not the one line: $(cat "$WORK/no-input.out")"
cat "$WORK/no-input.out"
kill "$WESTON_PID"
wait "$WESTON_PID" 2>/dev/null || true
WESTON_PID=""
poll 20 bash -c "! test -e $RUN_DIR/mareto-weston" || fail "headless weston left its socket"

# The X server's keyboard and pointer are the seat's. Its display is one nothing of another
# server's holds: besides the lock and the socket, the keymap it compiles into
# /tmp/server-N.xkm, which another user's server may have left there for good.
X_DISPLAY=""
for n in $(seq 100 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/server-$n.xkm" ] || { X_DISPLAY="$n"; break; }
done
[ -n "$X_DISPLAY" ] || fail "no free X display"
(AS_USER_EXEC=1 as_user Xvfb ":$X_DISPLAY" -screen 0 1280x720x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1) &
XVFB_PID=$!
poll 30 test -S "/tmp/.X11-unix/X$X_DISPLAY" || fail "Xvfb did not start: $(tail -3 "$WORK/xvfb.log")"
# --debug: weston's screenshot protocol for any client.
(AS_USER_EXEC=1 as_user env DISPLAY=":$X_DISPLAY" weston --backend=x11-backend.so --use-pixman \
    --width=1280 --height=720 \
    --socket=mareto-weston --idle-time=0 --debug --config="$WORK/weston.ini" >"$WORK/weston.log" 2>&1) &
WESTON_PID=$!
poll 60 test -S "$RUN_DIR/mareto-weston" || fail "weston did not start"

shot_is() {
    rm -f "$SHOTS"/*.png
    (cd "$SHOTS" && as_user weston-screenshooter >/dev/null 2>&1) || return 1
    local shot
    shot="$(ls "$SHOTS"/*.png 2>/dev/null | head -1)"
    [ -n "$shot" ] || return 1
    cp "$shot" "$WORK/shot.png"
    python3 "$HERE/shot-check.py" "$WORK/shot.png" 1 "$1" >"$WORK/check.txt" 2>&1
}
# The shell drawn first: a cover judged before it would prove nothing.
poll 60 shot_is gone || fail "the shell's background never showed: $(cat "$WORK/check.txt")"

(AS_USER_EXEC=1 as_user env WAYLAND_DEBUG=client "$WORK/mareto-wayland" -count 2 >"$WORK/program.log" 2>&1) &
PROGRAM_PID=$!

echo "== a fullscreen toplevel on the output, configured to its size"
poll 60 grep -a -q -- '-> xdg_toplevel@[0-9]*\.set_fullscreen' "$WORK/program.log" || fail "no fullscreen request"
poll 60 grep -a -q 'xdg_toplevel@[0-9]*\.configure(1280, 720' "$WORK/program.log" || fail "not configured to 1280x720"
grep -a -q 'zwlr_layer_shell' "$WORK/program.log" && fail "weston offered a layer shell: nothing to fall back from"

echo "== weston's screenshot: trains on black, nothing of the shell; they move"
poll 60 shot_is cover || fail "the shell shows on the output: $(cat "$WORK/check.txt")"
poll 60 shot_is trains || fail "no trains on the output: $(cat "$WORK/check.txt")"
moves "$WORK/shot.png" shot_is trains || fail "the trains do not move: $(cat "$WORK/moving.txt" "$WORK/check.txt" 2>/dev/null)"
cat "$WORK/moving.txt"

echo "== the compositor killed: the program ends with status 0"
kill -KILL "$WESTON_PID"
wait "$WESTON_PID" 2>/dev/null || true
WESTON_PID=""
poll 10 bash -c "! kill -0 $PROGRAM_PID 2>/dev/null" || fail "the program outlived the compositor"
rc=0
wait "$PROGRAM_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "status $rc after the compositor went"
poll 10 bash -c "! pgrep -u $USER_NAME -x mareto-wayland >/dev/null" || fail "a program process is left"
echo "PASS"
