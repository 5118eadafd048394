#!/usr/bin/env bash
# mareto-wayland on a compositor without the layer shell: weston's headless backend (pixman),
# one 1280x720 output, its desktop shell with its panel and background in colours of their
# own. The program takes a fullscreen toplevel on the output (the protocol log shows the
# request and the compositor's 1280x720 configure), weston's own screenshot shows trains on
# black and nothing of the shell's panel or background, a later one shows them moved, and
# killing the compositor ends the program with status 0, leaving no process. Weston's
# headless backend has no input devices and offers no virtual ones, so input is judged on
# sway only.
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
for tool in weston weston-screenshooter convert identify python3 useradd setpriv; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $SKIP; }
done

source "$(cd "$(dirname "$0")/../common" && pwd)/test-user.sh"
sweep_stale_users mareto-wn
USER_NAME="mareto-wn-$$"
WORK="$(mktemp -d /tmp/mareto-wn.XXXXXX)"
WESTON_PID=""
PROGRAM_PID=""
cleanup() {
    set +e
    [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
    for pid in $(pgrep -u "$USER_NAME" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    [ -n "$WESTON_PID" ] && wait "$WESTON_PID" 2>/dev/null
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
# --debug: weston's screenshot protocol for any client.
(AS_USER_EXEC=1 as_user weston --backend=headless-backend.so --use-pixman --width=1280 --height=720 \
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
