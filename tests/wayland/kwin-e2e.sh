#!/usr/bin/env bash
# mareto-wayland on KWin's virtual backend at a fractional scale: one 1280x720 logical output
# at scale 1.5 (1920x1080 pixels), OpenGL through Mesa's software rasteriser, a second judge
# of the layer-shell path beside sway and the one with a real wp_fractional_scale_v1. KWin's
# own screenshot at the output's pixels (ScreenShot2, permission checks off for tests) must
# show trains whose bands are whole sprites at k = 2: at most 104 rows, every sprite pixel a
# 2x2 block; and a later one must show them moved, as at every cover below.
# Then the idle program (-idle 3) on the same session, driven by KWin's fake input: no surface
# while the session is active, and not one wake-up of the program then; trains once it has
# been idle 3 s, with a key held from before (in the keyboard focus's array) and its release
# not ending them; a pointer move lifts the cover, the program stays; trains again after the
# next 3 idle seconds although the pointer now enters elsewhere (a new first position); a key
# lifts that cover; a second idle program ends at once with status 0; KWin gone, the idle
# program ends with status 0.
# Then a second KWin session with its lock-screen integration, which serves
# org.freedesktop.ScreenSaver and passes inhibitions on to Plasma's power management
# (PowerDevil, run in the session): a layer surface KWin closes while its output stays (a
# KWin script closing the window) ends a saver with status 0, and ends an idle round, after
# which the next comes; an engine that cannot run ends its idle round with one line and the
# next round comes; a player's org.freedesktop.ScreenSaver.Inhibit (python3-dbus) holds the
# trains off, and once it is released they come.
# Two things of the test machine are worked around: Debian installs kwin_wayland with a file
# capability, which a container's bounding set makes unrunnable, so a copy without it runs;
# and KWin's platform plugin loads only in a program named kwin_wayland, so the copy keeps
# the name. KWin runs as an ordinary user the test makes, on a session bus of its own.
# Then two outputs of 1920x1080 pixels at scales 1 and 2 (set through KDE's output management,
# tests/wayland/OutputConfig.cpp): trains on both at k = 1 and k = 2; the first output set to
# 1.25: its trains start afresh at k = 1; the second disabled (to clients, unplugged): its
# surface goes and the trains go on on the first; enabled again: trains on it.
# With MARETO_JUDGE_ROOT naming another Debian's root (tests/wayland/judge-root.sh,
# in-debian13.sh), KWin runs there and the program on the host. KWin 6 there differs in two
# ways, handled where they matter: its --scale sizes the output's pixels but leaves its scale
# to the output configuration (1 for an output without a physical size), so the scale is set
# through the output management; and without a DRM render node (none on a machine without a
# GPU) it composites with QPainter, under which its screenshot effect does not load, so motion
# is judged from the protocol log instead of pictures (tests/wayland/frames-check.py).
#   kwin-e2e.sh MARETO_WAYLAND [FAKE_INPUT [OUTPUT_CONFIG [SCREENSHOT.png]]]
# FAKE_INPUT, OUTPUT_CONFIG: tests/wayland/FakeInput.cpp's and OutputConfig.cpp's programs, by
# default the ones built beside the program. Exit 77 (skipped) without root, KWin,
# python3-dbus, PowerDevil or those programs.
set -euo pipefail
BINARY="$1"
FAKE_INPUT="${2:-$(dirname "$BINARY")/tests/wayland/mareto_fake_input}"
OUTPUT_CONFIG="${3:-$(dirname "$BINARY")/tests/wayland/mareto_output_config}"
SHOT="${4:-}"
HERE="$(cd "$(dirname "$0")" && pwd)"
SKIP=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making the compositor's user needs root"
    exit $SKIP
fi
source "$HERE/judge-root.sh"
judge_root_enter "$@"
for tool in convert identify python3 useradd setpriv; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
for tool in kwin_wayland dbus-run-session setpriv; do
    judge_has "$tool" || { echo "skipped: $tool is not installed${JUDGE_ROOT_DIR:+ in $JUDGE_ROOT_DIR}"; exit $SKIP; }
done
PATH=/usr/bin:/bin python3 -c 'import dbus' 2>/dev/null || { echo "skipped: python3-dbus is not installed"; exit $SKIP; }
# Plasma's power management, for the inhibition row (its Qt needs the Wayland platform plugin).
POWERDEVIL=/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil
[ -x "$POWERDEVIL" ] || { echo "skipped: powerdevil is not installed"; exit $SKIP; }
[ -x "$FAKE_INPUT" ] || { echo "skipped: no fake input program (plasma-wayland-protocols)"; exit $SKIP; }
[ -x "$OUTPUT_CONFIG" ] || { echo "skipped: no output management program (plasma-wayland-protocols)"; exit $SKIP; }

source "$(cd "$(dirname "$0")/../common" && pwd)/test-user.sh"
source "$(cd "$(dirname "$0")/../common" && pwd)/poll.sh"
source "$HERE/watch.sh"
sweep_stale_users mareto-kw
USER_NAME="mareto-kw-$$"
WORK="$(mktemp -d /tmp/mareto-kw.XXXXXX)"
SESSION_PID=""
cleanup() {
    set +e
    exec 4>&- 2>/dev/null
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
    if [ -n "$LOG" ]; then
        echo "--- idle program (tail of its protocol log)"
        grep -a -v -E 'wl_buffer|wl_shm_pool|wl_surface|wl_subsurface|wl_callback|wp_viewport' "$LOG" | tail -15
    fi
    # MARETO_TEST_KEEP=DIR keeps the pictures and logs of a failure for a closer look.
    if [ -n "${MARETO_TEST_KEEP:-}" ]; then
        mkdir -p "$MARETO_TEST_KEEP" && cp -r "$WORK"/*.png* "$WORK"/*.txt "$WORK"/run/*.log "$MARETO_TEST_KEEP"/ 2>/dev/null
        echo "--- kept in $MARETO_TEST_KEEP"
    fi
    exit 1
}

useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
judge_root_mount "$USER_NAME"
chmod 755 "$WORK"
install -d -m 755 "$WORK/bin"
# KWin 6.3 (Debian 13) carries the same file capability: the copy is needed there too.
install -m 755 "$JUDGE_ROOT_DIR$("${JUDGE_RUN[@]}" sh -c 'command -v kwin_wayland')" "$WORK/bin/kwin_wayland"
KWIN_VERSION="$("${JUDGE_RUN[@]}" dpkg-query -W -f '${Version}' kwin-wayland 2>/dev/null | sed 's/^[0-9]*://')" || true
echo "KWin $KWIN_VERSION${JUDGE_ROOT_DIR:+ in $JUDGE_ROOT_DIR}"
install -m 755 "$BINARY" "$WORK/bin/mareto-wayland"
install -m 755 "$FAKE_INPUT" "$WORK/bin/fake-input"
install -m 755 "$OUTPUT_CONFIG" "$WORK/bin/output-config"
LOG=""
install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$WORK/run"

# The session: KWin (its outputs from KWIN_ARGS) on a bus of its own, which ends with it; in the
# judge's root where there is one. The program runs on the host, on KWin's socket.
cat >"$WORK/session" <<'SESSION'
#!/bin/sh
cd "$XDG_RUNTIME_DIR"
KWIN_COMPOSE=O2 LIBGL_ALWAYS_SOFTWARE=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$BIN/kwin_wayland" --virtual $KWIN_ARGS \
    --socket mareto-kwin --no-lockscreen >kwin.log 2>&1 &
echo "$DBUS_SESSION_BUS_ADDRESS" >bus
wait
SESSION
chmod 755 "$WORK/session"

# Starts a session with KWin's arguments "$@".
start_session() {
    rm -f "$WORK/run/bus" "$WORK/run/program.log"
    (exec "${JUDGE_RUN[@]}" setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i \
        HOME="$WORK/home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" BIN="$WORK/bin" KWIN_ARGS="$*" \
        dbus-run-session -- "$WORK/session") &
    SESSION_PID=$!
    poll 60 test -s "$WORK/run/bus" || fail "the session did not start"
    poll 60 test -S "$WORK/run/mareto-kwin" || fail "KWin did not start"
}

# The program -count 2 on the session, its protocol log in WORK/run/program.log.
start_program() {
    (exec setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
        PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" WAYLAND_DISPLAY=mareto-kwin WAYLAND_DEBUG=client \
        "$WORK/bin/mareto-wayland" -count 2 >"$WORK/run/program.log" 2>&1) &
}
# Output $1's scale (or "enable", "disable": $2 alone) through KDE's output management.
output_config() {
    setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i XDG_RUNTIME_DIR="$WORK/run" \
        WAYLAND_DISPLAY=mareto-kwin "$WORK/bin/output-config" "$@" >"$WORK/output-config.out" 2>&1 ||
        fail "output-config $*: $(cat "$WORK/output-config.out")"
}

start_session --width 1280 --height 720 --scale 1.5
[ "${KWIN_VERSION%%.*}" -lt 6 ] || output_config Virtual-0 scale 1.5
start_program
poll 60 grep -a -q 'zwlr_layer_surface_v1@[0-9]*\.configure' "$WORK/run/program.log" 2>/dev/null ||
    fail "the program got no layer surface"

# One picture of the active screen (or of output $1) at its own pixels, as PNG.
capture() {
    setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i \
        DBUS_SESSION_BUS_ADDRESS="$(cat "$WORK/run/bus")" python3 - "$WORK/run/shot.raw" ${1:+"$1"} <<'PY' >"$WORK/meta" || return 1
import dbus, os, sys
bus = dbus.SessionBus()
shots = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
r, w = os.pipe()
options = dbus.Dictionary({"native-resolution": True}, signature="sv")
if len(sys.argv) > 2:
    meta = shots.CaptureScreen(sys.argv[2], options, dbus.types.UnixFd(w))
else:
    meta = shots.CaptureActiveScreen(options, dbus.types.UnixFd(w))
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

# Whether KWin takes screenshots (see above for KWin 6 without a render node).
screenshots_offered() {
    setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i \
        DBUS_SESSION_BUS_ADDRESS="$(cat "$WORK/run/bus")" python3 -c '
import dbus, sys
node = dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
try:
    xml = node.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
except dbus.exceptions.DBusException:
    sys.exit(1)
sys.exit(0 if "org.kde.KWin.ScreenShot2" in xml else 1)
' 2>/dev/null
}
PICTURES=1
if ! poll 10 screenshots_offered; then
    [ "${KWIN_VERSION%%.*}" -ge 6 ] || fail "KWin offers no ScreenShot2"
    PICTURES=""
    echo "KWin $KWIN_VERSION takes no screenshots here (no render node: QPainter): motion judged from the protocol log"
fi

# Trains on output $1 (Virtual-0 by default) at scale $2 with sprites at k = $3, since line
# ${mark:-0} of the log (LOG, else the first program's): in a picture of it, or from the
# protocol log; $4 $5 the logical size the compositor must have configured.
trains_on() {
    local output="${1:-Virtual-0}" scale="${2:-1.5}" k="${3:-2}"
    if [ -z "$PICTURES" ]; then
        python3 "$HERE/frames-check.py" "${LOG:-$WORK/run/program.log}" "${mark:-0}" "$output" "$scale" \
            "${4:-1280}" "${5:-720}" >"$WORK/check.txt" 2>&1
        return
    fi
    capture "$output" && python3 "$HERE/shot-check.py" "$WORK/shot.png" "$k" trains >"$WORK/check.txt" 2>&1
}

trains_at_k2() {
    [ -n "$PICTURES" ] || { trains_on; return; }
    capture && python3 "$HERE/shot-check.py" "$WORK/shot.png" 2 trains >"$WORK/check.txt" 2>&1
}

# A later picture than the one just judged shows the trains moved (and still crisp). From the
# protocol log, the frames answered with a change already showed it.
trains_move() {
    [ -n "$PICTURES" ] || return 0
    moves "$WORK/shot.png" trains_at_k2 || { cat "$WORK/moving.txt" "$WORK/check.txt" 2>/dev/null; return 1; }
    cat "$WORK/moving.txt"
}

echo "== a 1280x720 output at scale 1.5: trains as whole sprites at k = 2, every pixel a 2x2 block"
poll 60 trains_at_k2 || { cat "$WORK/check.txt" 2>/dev/null; fail "no crisp trains at scale 1.5"; }
cat "$WORK/check.txt"
trains_move || fail "the trains do not move at scale 1.5"
[ -z "$PICTURES" ] || [ "$(identify -format '%w %h' "$WORK/shot.png")" = "1920 1080" ] || fail "the screenshot is not at the output's pixels"
[ -z "$PICTURES" ] || [ -z "$SHOT" ] || cp "$WORK/shot.png" "$SHOT"

as_user() {
    setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
        PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" WAYLAND_DISPLAY=mareto-kwin "$@"
}

ended() {
    ! kill -0 "$1" 2>/dev/null
}

# KWin's fake input, resident: one command a line on descriptor 4.
mkfifo "$WORK/devices.in"
chmod 666 "$WORK/devices.in"
as_user "$WORK/bin/fake-input" <"$WORK/devices.in" >"$WORK/devices.out" 2>&1 &
exec 4>"$WORK/devices.in"
poll 30 grep -q ready "$WORK/devices.out" || fail "the fake input did not come up: $(cat "$WORK/devices.out")"

readonly KEY_A=30 KEY_LEFTSHIFT=42
first="$(pgrep -u "$USER_NAME" -x mareto-wayland)" || fail "the first program is gone"
device key $KEY_A
poll 20 ended "$first" || fail "a key did not end the first program"

log_has() {
    grep -a -E -q -e "$1" "$LOG" 2>/dev/null
}

# Lines of the protocol log that match $1 after line $2; received events only with $3 = events.
count_after() {
    tail -n +"$(($2 + 1))" "$LOG" | { [ "${3:-}" = events ] && grep -a -v -- ' -> ' || cat; } |
        grep -a -E -c -- "$1" || true
}

# Whether such a line has come after line $2 (as count_after).
has_after() {
    [ "$(count_after "$@")" -ge 1 ]
}

line_count() {
    wc -l <"$LOG"
}


# Keeps the session active for $1 seconds (a Shift tap every second) and counts the program's
# wake-ups meanwhile; no surface of its may come.
active_for() {
    local mark before k
    mark="$(line_count)"
    before="$(wakeups "$IDLE_PID")"
    for ((k = 0; k < $1; k++)); do
        device key $KEY_LEFTSHIFT
        sleep 1
    done
    ACTIVE_WAKEUPS=$(($(wakeups "$IDLE_PID") - before))
    [ "$(count_after 'get_layer_surface' "$mark")" -eq 0 ] || fail "a surface came while the session was active"
}

# Since line $1: idled, then layer surfaces, then trains on the screen; prints the idle time.
covers_after_idle() {
    local mark="$1" start="$2"
    poll 30 has_after 'ext_idle_notification_v1@[0-9]+\.idled' "$mark" events ||
        fail "no idled event"
    local idle_ms=$(($(date +%s%3N) - start))
    echo "idled ${idle_ms} ms after the last input (asked: 3000)"
    [ "$idle_ms" -ge 2500 ] || fail "idled after ${idle_ms} ms of 3000"
    poll 30 has_after 'get_layer_surface' "$mark" || fail "no layer surface after idled"
    poll 60 trains_at_k2 || { cat "$WORK/check.txt" 2>/dev/null; fail "no trains after idled"; }
    trains_move || fail "the trains after idled do not move"
}

# The program went on past the last line of its log that matches $1 (a strip moved later).
handled_after() {
    local line
    line="$(grep -a -n -E "$1" "$LOG" | tail -1 | cut -d: -f1)"
    [ -n "$line" ] || return 1
    has_after '-> wl_subsurface@[0-9]+\.set_position|-> wl_surface@[0-9]+\.attach' "$line"
}

uncovered_since() {
    has_after '-> zwlr_layer_surface_v1@[0-9]+\.destroy' "$1"
}

echo "== -idle 3: nothing while the session is active, and no wake-up"
LOG="$WORK/run/idle.log"
(exec setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
    PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" WAYLAND_DISPLAY=mareto-kwin WAYLAND_DEBUG=client \
    "$WORK/bin/mareto-wayland" -idle 3 -count 2 >"$LOG" 2>&1) &
IDLE_PID=$!
poll 20 log_has '-> ext_idle_notifier_v1@[0-9]+\.get_idle_notification\(new id [^,]*, 3000,' ||
    fail "the program asked for no idle notification"
device key $KEY_LEFTSHIFT
poll 10 quiet_second "$IDLE_PID" 0 || fail "the program does not settle ($(wakeups "$IDLE_PID") wake-ups)"
active_for 6
echo "wake-ups in 6 s of an active session: $ACTIVE_WAKEUPS"
[ "$ACTIVE_WAKEUPS" -eq 0 ] || fail "$ACTIVE_WAKEUPS wake-ups while waiting for idleness"

echo "== idle 3 s with Shift held: trains; Shift's release does not end them"
mark="$(line_count)"
device press $KEY_LEFTSHIFT
covers_after_idle "$mark" "$(date +%s%3N)"
has_after 'wl_keyboard@[0-9]+\.enter\(.*array\[[1-9]' "$mark" events ||
    fail "the cover's keyboard focus did not come with the held key"
device release $KEY_LEFTSHIFT
poll 20 log_has "wl_keyboard@[0-9]+\.key\([0-9]+, [0-9]+, $KEY_LEFTSHIFT, 0\)" || fail "the release did not reach the cover"
poll 20 handled_after "wl_keyboard@[0-9]+\.key\([0-9]+, [0-9]+, $KEY_LEFTSHIFT, 0\)" ||
    fail "the trains stopped after the release"
uncovered_since "$mark" && fail "a key held from before, or its release, ended the cover"

echo "== a pointer move lifts the cover; the program stays"
mark="$(line_count)"
log_has 'wl_pointer@[0-9]+\.enter' || device move 0 0
device move 40 30
poll 20 uncovered_since "$mark" || fail "a move did not lift the cover"
ended "$IDLE_PID" && fail "the program ended with the cover"
poll 10 has_after '-> ext_idle_notifier_v1@[0-9]+\.get_idle_notification' "$mark" ||
    fail "no new idle notification after the cover"

echo "== idle 3 s again: trains, the pointer's new place a first position; a key lifts them"
mark="$(line_count)"
device move 25 -20
covers_after_idle "$mark" "$(date +%s%3N)"
poll 20 handled_after 'wl_pointer@[0-9]+\.enter' || fail "the trains stopped after the pointer entered"
uncovered_since "$mark" && fail "the pointer entering at a new place ended the cover"
mark="$(line_count)"
device key $KEY_A
poll 20 uncovered_since "$mark" || fail "a key did not lift the cover"
ended "$IDLE_PID" && fail "the program ended with the cover"

echo "== a second idle program ends at once with status 0"
rc=0
timeout 20 setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
    PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" WAYLAND_DISPLAY=mareto-kwin \
    "$WORK/bin/mareto-wayland" -idle 3 >"$WORK/second.out" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "the second idle program: status $rc $(cat "$WORK/second.out")"
ended "$IDLE_PID" && fail "the first idle program ended"

echo "== KWin gone: the idle program ends with status 0"
kill "$(pgrep -u "$USER_NAME" -x kwin_wayland)" || fail "no KWin to end"
poll 30 ended "$IDLE_PID" || fail "the idle program outlives KWin"
rc=0
wait "$IDLE_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "the idle program ended with status $rc after KWin"

# Trains on output $1 at scale $2, k = $3, logical size $4 x $5, since line $mark of LOG: the
# compositor's scale and size and frames answered with a change in the protocol log and, in
# pictures, trains at k that a later picture shows moved.
trains_moving_on() {
    local picture="$PICTURES"
    PICTURES="" poll 60 trains_on "$@" || { cat "$WORK/check.txt" 2>/dev/null; fail "no frames drawn on $1 at scale $2"; }
    cat "$WORK/check.txt"
    PICTURES="$picture"
    poll 60 trains_on "$@" || { cat "$WORK/check.txt" 2>/dev/null; fail "no trains on $1 at scale $2"; }
    [ -z "$PICTURES" ] || cat "$WORK/check.txt"
    [ -z "$PICTURES" ] || moves "$WORK/shot.png" trains_on "$@" ||
        { cat "$WORK/moving.txt" "$WORK/check.txt" 2>/dev/null; fail "the trains on $1 do not move"; }
    [ -z "$PICTURES" ] || cat "$WORK/moving.txt"
}

echo "== two outputs of 1920x1080 pixels at scales 1 and 2: trains on both, k = 1 and k = 2"
poll 30 ended "$SESSION_PID" || fail "the session outlives KWin"
start_session --width 1920 --height 1080 --output-count 2
# KWin 6 keeps the outputs' settings of the session before (the first output's 1.5).
output_config Virtual-0 scale 1
output_config Virtual-1 scale 2
LOG="$WORK/run/program.log"
mark=0
start_program
PROGRAM_PID=$!
trains_moving_on Virtual-0 1 1 1920 1080
trains_moving_on Virtual-1 2 2 960 540

echo "== the first output set to 1.25: its trains start afresh at k = 1"
mark="$(line_count)"
output_config Virtual-0 scale 1.25
trains_moving_on Virtual-0 1.25 1 1536 864

echo "== the second output disabled: its surface goes, the trains go on on the first; enabled again: trains on it"
mark="$(line_count)"
output_config Virtual-1 disable
poll 30 has_after 'wl_registry@[0-9]+\.global_remove' "$mark" events || fail "the output's wl_output stayed"
poll 30 has_after '-> zwlr_layer_surface_v1@[0-9]+\.destroy' "$mark" || fail "the surface on the disabled output stayed"
ended "$PROGRAM_PID" && fail "the program ended with the output"
mark="$(line_count)"
trains_moving_on Virtual-0 1.25 1 1536 864
output_config Virtual-1 enable
poll 30 has_after 'wl_registry@[0-9]+\.global\([0-9]+, "wl_output"' "$mark" events || fail "no wl_output for the enabled output"
trains_moving_on Virtual-1 2 2 960 540

echo "== KWin gone: the program ends with status 0"
kill "$(pgrep -u "$USER_NAME" -x kwin_wayland)" || fail "no KWin to end"
poll 30 ended "$PROGRAM_PID" || fail "the program outlives KWin"
rc=0
wait "$PROGRAM_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "the program ended with status $rc after KWin"

# The Debian 13 root carries no PowerDevil: Plasma's inhibitions, the closed surfaces and the
# idle round's engine failure are judged on Debian 12's KWin and PowerDevil only.
if [ -n "$JUDGE_ROOT_DIR" ]; then
    echo "PASS"
    exit 0
fi

# ---- the second session: KWin's lock-screen integration and PowerDevil ----
exec 4>&-
rm -f "$WORK/run/bus"
# The lock screen never comes by itself here: the rows below wait for idleness.
install -d -o "$USER_NAME" -g "$USER_NAME" "$WORK/home/.config"
printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$WORK/home/.config/kscreenlockerrc"
chown "$USER_NAME:" "$WORK/home/.config/kscreenlockerrc"
cat >"$WORK/session2" <<'SESSION'
#!/bin/sh
cd "$XDG_RUNTIME_DIR"
KWIN_COMPOSE=O2 LIBGL_ALWAYS_SOFTWARE=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$BIN/kwin_wayland" --virtual --width 1280 --height 720 \
    --socket mareto-kwin2 >kwin2.log 2>&1 &
while [ ! -S mareto-kwin2 ]; do sleep 0.1; done
WAYLAND_DISPLAY=mareto-kwin2 QT_QPA_PLATFORM=wayland "$POWERDEVIL" >powerdevil.log 2>&1 &
echo "$DBUS_SESSION_BUS_ADDRESS" >bus
wait
SESSION
chmod 755 "$WORK/session2"
(exec setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
    PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" BIN="$WORK/bin" POWERDEVIL="$POWERDEVIL" \
    dbus-run-session -- "$WORK/session2") &
SESSION_PID=$!
poll 60 test -s "$WORK/run/bus" || fail "the second session did not start"

# IN_SESSION_EXEC=1 in a subshell: the subshell becomes the command, so that its id is the command's.
in_session() {
    ${IN_SESSION_EXEC:+exec} setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
        PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" WAYLAND_DISPLAY=mareto-kwin2 \
        DBUS_SESSION_BUS_ADDRESS="$(cat "$WORK/run/bus")" "$@"
}
bus_has() {
    in_session python3 -c 'import dbus, sys; sys.exit(0 if dbus.SessionBus().name_has_owner(sys.argv[1]) else 1)' "$1"
}
poll 60 bus_has org.freedesktop.ScreenSaver || fail "KWin does not serve org.freedesktop.ScreenSaver"
poll 60 bus_has org.kde.Solid.PowerManagement.PolicyAgent ||
    fail "PowerDevil did not come up: $(tail -5 "$WORK/run/powerdevil.log")"

mkfifo "$WORK/devices2.in"
chmod 666 "$WORK/devices2.in"
in_session "$WORK/bin/fake-input" <"$WORK/devices2.in" >>"$WORK/devices.out" 2>&1 &
exec 4>"$WORK/devices2.in"
poll 30 eval '[ "$(grep -c ready "$WORK/devices.out")" -ge 2 ]' || fail "the second fake input did not come up"

# KWin closes the program's layer windows, as its window management may (a script run over
# its D-Bus interface): the compositor's "closed" with the output still there.
CLOSINGS=0
close_cover() {
    CLOSINGS=$((CLOSINGS + 1))
    local script="$WORK/close-$CLOSINGS.js"
    cat >"$script" <<'JS'
var windows = workspace.clientList();
for (var i = 0; i < windows.length; i++) {
    if (windows[i].resourceClass == "mareto-wayland") windows[i].closeWindow();
}
JS
    chmod 644 "$script"
    in_session python3 - "$script" <<'PY'
import dbus, sys
scripting = dbus.Interface(dbus.SessionBus().get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
if scripting.loadScript(sys.argv[1], signature="s") < 0:
    sys.exit("the script was not loaded")
scripting.start()
PY
}

# Starts the idle program of the second session with its protocol log in $LOG.
start_idle2() {
    LOG="$WORK/run/$1.log"
    shift
    (exec setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
        PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" WAYLAND_DISPLAY=mareto-kwin2 \
        DBUS_SESSION_BUS_ADDRESS="$(cat "$WORK/run/bus")" WAYLAND_DEBUG=client \
        "$WORK/bin/mareto-wayland" "$@" >"$LOG" 2>&1) &
    IDLE_PID=$!
    poll 20 log_has '-> ext_idle_notifier_v1@[0-9]+\.get_idle_notification' || fail "$LOG: no idle notification asked"
}

stop_idle2() {
    kill "$IDLE_PID" 2>/dev/null || true
    wait "$IDLE_PID" 2>/dev/null || true
}

# At least $2 strips moved after line $1: the trains move.
moving_after() {
    [ "$(count_after '-> wl_subsurface@[0-9]+\.set_position' "$1")" -ge "$2" ]
}

# This session's output is at scale 1: trains in sprite pixels.
trains_at_k1() {
    capture && python3 "$HERE/shot-check.py" "$WORK/shot.png" 1 trains >"$WORK/check.txt" 2>&1
}

echo "== KWin closes the saver's only surface: it ends with status 0"
LOG="$WORK/run/closed.log"
(exec setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
    PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" WAYLAND_DISPLAY=mareto-kwin2 WAYLAND_DEBUG=client \
    "$WORK/bin/mareto-wayland" -count 2 >"$LOG" 2>&1) &
CLOSED_PID=$!
poll 60 trains_at_k1 || { cat "$WORK/check.txt" 2>/dev/null; fail "closed: no trains first"; }
close_cover || fail "closed: the KWin script did not run"
poll 20 log_has 'zwlr_layer_surface_v1@[0-9]+\.closed' || fail "closed: KWin sent no closed"
poll 20 ended "$CLOSED_PID" || fail "closed: the saver goes on with nothing shown"
rc=0
wait "$CLOSED_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "closed: status $rc"

echo "== KWin closes the idle cover: the round ends, the next one comes with trains"
start_idle2 idle-closed -idle 3 -count 2
mark="$(line_count)"
poll 30 has_after 'get_layer_surface' "$mark" || fail "idle closed: no cover"
poll 60 trains_at_k1 || { cat "$WORK/check.txt" 2>/dev/null; fail "idle closed: no trains first"; }
close_cover || fail "idle closed: the KWin script did not run"
poll 20 log_has 'zwlr_layer_surface_v1@[0-9]+\.closed' || fail "idle closed: KWin sent no closed"
closed_at="$(grep -a -n -E 'zwlr_layer_surface_v1@[0-9]+\.closed' "$LOG" | tail -1 | cut -d: -f1)"
poll 20 has_after '-> ext_idle_notifier_v1@[0-9]+\.get_idle_notification' "$closed_at" ||
    fail "idle closed: the round did not end (no new idle notification)"
poll 30 has_after 'get_layer_surface' "$closed_at" || fail "idle closed: no next round"
mark="$(line_count)"
poll 60 trains_at_k1 || { cat "$WORK/check.txt" 2>/dev/null; fail "idle closed: no trains in the next round"; }
poll 20 moving_after "$mark" 3 || fail "idle closed: the next round's trains do not move"
ended "$IDLE_PID" && fail "idle closed: the program ended"
stop_idle2

echo "== an idle round whose engine cannot run ends with one line; the next round comes"
# As in the sway test: files may not grow beyond 512 bytes, so no train's buffer can be sized.
(trap '' XFSZ; ulimit -f 1; exec setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i \
    HOME="$WORK/home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/run" WAYLAND_DISPLAY=mareto-kwin2 \
    "$WORK/bin/mareto-wayland" -idle 3 -count 1 >"$WORK/run/idle-fault.out" 2>&1) &
IDLE_PID=$!
fault_lines() {
    grep -c '^mareto-wayland: .*shared memory' "$WORK/run/idle-fault.out" || true
}
poll 30 above 0 fault_lines || fail "idle fault: no line for the first round: $(cat "$WORK/run/idle-fault.out")"
ended "$IDLE_PID" && fail "idle fault: the program ended with the round: $(cat "$WORK/run/idle-fault.out")"
poll 30 above 1 fault_lines || fail "idle fault: no second round: $(cat "$WORK/run/idle-fault.out")"
ended "$IDLE_PID" && fail "idle fault: the program ended"
[ "$(wc -l <"$WORK/run/idle-fault.out")" -eq "$(fault_lines)" ] || fail "idle fault: more than its lines: $(cat "$WORK/run/idle-fault.out")"
cat "$WORK/run/idle-fault.out"
stop_idle2

echo "== a player's org.freedesktop.ScreenSaver inhibition holds the trains off; released, they come"
screen_inhibited() {
    in_session python3 -c '
import dbus, sys
agent = dbus.Interface(dbus.SessionBus().get_object("org.kde.Solid.PowerManagement.PolicyAgent",
    "/org/kde/Solid/PowerManagement/PolicyAgent"), "org.kde.Solid.PowerManagement.PolicyAgent")
sys.exit(0 if agent.HasInhibition(dbus.UInt32(4)) else 1)'
}
# Holds the inhibition until told to stop (SIGTERM), as a player does while the film plays.
(IN_SESSION_EXEC=1 in_session python3 -c '
import dbus, signal
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
saver = dbus.Interface(dbus.SessionBus().get_object("org.freedesktop.ScreenSaver", "/ScreenSaver"),
    "org.freedesktop.ScreenSaver")
cookie = saver.Inhibit("mareto-test-player", "playing a film")
print("inhibited", cookie, flush=True)
signal.sigwait({signal.SIGTERM})
saver.UnInhibit(cookie)
print("released", flush=True)' >"$WORK/player.out" 2>&1) &
PLAYER_PID=$!
# PowerDevil makes an inhibition its own some seconds after it is asked.
poll 30 screen_inhibited || fail "inhibited: PowerDevil never held the screen: $(cat "$WORK/player.out")"
start_idle2 idle-inhibited -idle 3 -count 2
idled_count() {
    count_after 'ext_idle_notification_v1@[0-9]+\.idled' 0 events
}
poll 30 above 1 idled_count || fail "inhibited: not idle twice"
[ "$(count_after 'get_layer_surface' 0)" -eq 0 ] || fail "inhibited: a cover came while the player held the screen"
[ "$(count_after '-> ext_idle_notifier_v1@[0-9]+\.get_idle_notification' 0)" -ge 3 ] ||
    fail "inhibited: no new idle time asked after an inhibited one"
echo "idle $(idled_count) times while inhibited, no cover"
kill "$PLAYER_PID"
poll 20 ended "$PLAYER_PID" || fail "the player did not release"
grep -q released "$WORK/player.out" || fail "the player did not release: $(cat "$WORK/player.out")"
poll 30 eval '! screen_inhibited' || fail "released: PowerDevil still holds the screen"
mark="$(line_count)"
poll 30 has_after 'get_layer_surface' "$mark" || fail "released: no cover"
poll 60 trains_at_k1 || { cat "$WORK/check.txt" 2>/dev/null; fail "released: no trains"; }
mark="$(line_count)"
poll 20 moving_after "$mark" 3 || fail "released: the trains do not move"
stop_idle2
echo "PASS"
