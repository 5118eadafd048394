#!/usr/bin/env bash
# mareto-wayland on GNOME Shell, headless with one 1280x720 virtual monitor (gnome-shell.sh).
# The shell has no layer shell: the program covers the output with a fullscreen
# xdg_toplevel. The shell's own surfaces are marked so that any of them showing is seen: the
# desktop magenta, the top bar green. Rows:
#   trains: bands of at most 52 rows, and neither the desktop nor the top bar shows; a later
#   picture shows them moved (as at every cover below);
#   the program's fullscreen window has the keyboard focus and its wl_keyboard entered;
#   a key ends it with status 0 and the desktop shows again;
#   -idle (GNOME's idle monitor on the session bus, the shell offering no idle protocol): no
#   wake-up while it waits, trains no sooner than the idle time after the last key, the window
#   focused; a key takes the trains away and the program waits for the next round, which
#   comes the same way; the shell gone, the program ends with status 0;
#   a shell with two monitors of 1920x1080 pixels (mutter's DisplayConfig, fractional scales
#   on through its experimental setting) at scales 1 and 2: the program's surface on each at
#   that scale and size and its frames answered with a change (frames-check.py), nothing of
#   the desktop anywhere and the trains moving; the second off (its wl_output gone): its
#   window goes and the trains go on; on again: trains there; a key ends it; the same with
#   the first at 1.25, and at 1.5 (a program started on each setting).
# With MARETO_JUDGE_ROOT naming another Debian's root (tests/wayland/judge-root.sh,
# in-debian13.sh) the shell runs there, the program on the host.
# The shell runs as an ordinary user the test makes, as a desktop user's would (so the test
# needs root).
#   gnome-e2e.sh MARETO_WAYLAND [SCREENSHOT.png]
# Exit 77 (skipped) without root, GNOME Shell, python3-dbus or ImageMagick.
set -euo pipefail
BINARY="$1"
SHOT="${2:-}"
HERE="$(cd "$(dirname "$0")" && pwd)"
SKIP=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making the shell's user needs root"
    exit $SKIP
fi
source "$HERE/judge-root.sh"
judge_root_enter "$@"
source "$HERE/gnome-shell.sh"
if missing="$(gnome_missing_tool)"; then
    echo "skipped: $missing is not installed"
    exit $SKIP
fi
for tool in convert identify useradd python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $SKIP; }
done

source "$HERE/../common/test-user.sh"
source "$HERE/../common/poll.sh"
source "$HERE/watch.sh"
sweep_stale_users mareto-gn
USER_NAME="mareto-gn-$$"
WORK="$(mktemp -d /tmp/mareto-gn.XXXXXX)"
cleanup() {
    set +e
    gnome_stop
    id "$USER_NAME" >/dev/null 2>&1 && userdel -r "$USER_NAME" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

PROGRAM_PID=""
LOG=""
fail() {
    echo "FAIL: $*"
    echo "--- last judgement"
    cat "$WORK/check.txt" "$WORK/moving.txt" 2>/dev/null
    echo "--- focus"
    gnome_eval 'const w = global.display.focus_window;
        w ? [w.get_wm_class(), w.get_title(), w.is_fullscreen()].join(" ") : "none"' 2>&1
    echo "--- the user's processes"
    ps -o pid,stat,wchan:32,etime,cmd -u "$USER_NAME" 2>/dev/null
    echo "--- program (tail of its protocol log)"
    [ -n "$LOG" ] && grep -a -v -E 'wl_buffer|wl_shm_pool|wl_surface|wl_subsurface' "$LOG" | tail -15
    echo "--- shell log (tail)"
    tail -8 "$GNOME_RUN/shell.log" 2>/dev/null
    exit 1
}

useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
judge_root_mount "$USER_NAME"
chmod 755 "$WORK"
install -m 755 "$BINARY" "$WORK/mareto-wayland"

# The desktop one flat colour, and no banners: a notification at start would lie over the
# desktop where the judge looks.
GNOME_SETTINGS="org.gnome.desktop.background picture-uri ''
org.gnome.desktop.background picture-uri-dark ''
org.gnome.desktop.background picture-options 'none'
org.gnome.desktop.background color-shading-type 'solid'
org.gnome.desktop.background primary-color '#FF00FF'
org.gnome.desktop.notifications show-banners false"
gnome_start || fail "the shell did not start"
gnome_eval "Main.panel.set_style('background-color: #00FF00'); true" >/dev/null || fail "cannot mark the top bar"

shot_is() {
    gnome_shot "$WORK/shot.png" 2>"$WORK/shot.err" || return 1
    python3 "$HERE/shot-check.py" "$WORK/shot.png" 1 "$1" >"$WORK/check.txt" 2>&1
}

# A later picture than the one just judged shows the trains moved.
trains_move() {
    moves "$WORK/shot.png" shot_is trains || return 1
    cat "$WORK/moving.txt"
}

# Both marks show on the bare desktop: without them, a clean picture would prove nothing.
marks_show() {
    ! shot_is cover && grep -q "'background'" "$WORK/check.txt" && grep -q "'bar'" "$WORK/check.txt"
}

log_has() {
    grep -a -E -q "$1" "$LOG"
}

ended() {
    ! kill -0 "$1" 2>/dev/null
}

echo "== the desktop and the top bar show their marks"
poll 60 marks_show || fail "the desktop or the top bar does not show its colour"
cat "$WORK/check.txt"

echo "== trains on a fullscreen window; neither the desktop nor the top bar shows"
LOG="$WORK/program.log"
# The protocol log is the evidence that the keyboard reached the program before the key.
(GNOME_EXEC=1 gnome_run_as_user env WAYLAND_DEBUG=client "$WORK/mareto-wayland" -count 4 >"$LOG" 2>&1) &
PROGRAM_PID=$!
poll 60 shot_is trains || fail "no trains, or the shell shows around them"
cat "$WORK/check.txt"
trains_move || fail "the trains do not move"
[ -z "$SHOT" ] || cp "$WORK/shot.png" "$SHOT" || fail "cannot write $SHOT"

echo "== its window has the keyboard focus"
poll 30 gnome_true 'const w = global.display.focus_window;
    w !== null && w.get_title() === "mareto-wayland" && w.is_fullscreen()' ||
    fail "the program's fullscreen window does not have the focus"
poll 30 log_has 'wl_keyboard@[0-9]+\.enter' || fail "the keyboard never entered the program's surface"

echo "== a key ends it with status 0; the desktop shows again"
gnome_key a || fail "the key was not sent"
poll 20 ended "$PROGRAM_PID" || fail "key: the program still runs"
rc=0
wait "$PROGRAM_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "key: exit status $rc"
log_has 'wl_keyboard@[0-9]+\.key\(' || fail "key: the program ended without a key event"
poll 30 shot_is gone || fail "key: the trains are still on screen"
cat "$WORK/check.txt"

# The wall clock as libwayland stamps its protocol log: microseconds, kept in 32 bits.
stamp_us() {
    echo $(( $(date +%s%6N) % 4294967296 ))
}

# Microseconds from stamp $1 to the stamp of the first line of the log after line $2 that
# matches $3 (the stamps wrap every 71 minutes).
us_until() {
    local line
    line="$(tail -n +"$(($2 + 1))" "$LOG" | grep -a -m1 -E -- "$3")" || return 1
    [[ "$line" =~ ^\[\ *([0-9]+)\.([0-9]{3})\] ]] || return 1
    echo $(( (BASH_REMATCH[1] * 1000 + 10#${BASH_REMATCH[2]} - $1 + 4294967296) % 4294967296 ))
}

# Long enough that the count of the wait's wake-ups (about 5 s) is over well before the
# trains are due, on a loaded machine too.
IDLE=15
COVER='-> xdg_wm_base@[0-9]+\.get_xdg_surface'
UNCOVER='-> xdg_toplevel@[0-9]+\.destroy'

# One round: idle from a key at $1 (a stamp taken before it), no wake-up while it waits, trains
# no sooner than IDLE seconds after the key.
idle_round() {
    local since="$1" mark="$2" waited woke
    poll 30 quiet_second "$PROGRAM_PID" 1 ||
        fail "idle: the program still wakes up while it waits ($(wakeups "$PROGRAM_PID") so far)"
    woke="$(wakeups_in "$PROGRAM_PID" 3)"
    echo "wake-ups in 3 s while waiting for idle: $woke"
    [ "$woke" -le 2 ] || fail "idle: $woke wake-ups in 3 s while waiting"
    poll 60 shot_is trains || fail "idle: no trains after $IDLE idle seconds"
    trains_move || fail "idle: the trains do not move"
    waited="$(us_until "$since" "$mark" "$COVER")" || fail "idle: trains without a surface in the log"
    echo "trains came $((waited / 1000)) ms after the last key"
    [ "$waited" -ge $((IDLE * 1000000)) ] || fail "idle: trains $((waited / 1000)) ms after the key, before $IDLE s"
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "idle: the program ended"
}

echo "== -idle $IDLE: trains only once the session has been idle $IDLE s, no wake-up while it waits"
LOG="$WORK/program-idle.log"
since="$(stamp_us)"
gnome_key Shift_L || fail "the key was not sent"
(GNOME_EXEC=1 gnome_run_as_user env WAYLAND_DEBUG=client "$WORK/mareto-wayland" -idle "$IDLE" -count 4 >"$LOG" 2>&1) &
PROGRAM_PID=$!
idle_round "$since" 0
poll 30 gnome_true 'const w = global.display.focus_window;
    w !== null && w.get_title() === "mareto-wayland" && w.is_fullscreen()' ||
    fail "idle: the program's fullscreen window does not have the focus"
poll 30 log_has 'wl_keyboard@[0-9]+\.enter' || fail "idle: the keyboard never entered the program's surface"

echo "== a key takes the trains away; the program waits, and after another $IDLE s they come again"
mark="$(wc -l <"$LOG")"
since="$(stamp_us)"
gnome_key a || fail "the key was not sent"
poll 20 eval 'us_until 0 "$mark" "$UNCOVER" >/dev/null' || fail "idle: the key did not take the trains away"
poll 30 shot_is gone || fail "idle: the trains are still on screen after the key"
kill -0 "$PROGRAM_PID" 2>/dev/null || fail "idle: the program ended on the key"
mark="$(wc -l <"$LOG")"
idle_round "$since" "$mark"

echo "== the program ends with the session"
# The shell alone: what is left of the user's afterwards is killed, the program among it.
kill "$GNOME_PID" || fail "the shell is not there to end"
poll 20 ended "$PROGRAM_PID" || fail "the program outlived the shell"
rc=0
wait "$PROGRAM_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "the shell gone: exit status $rc"
gnome_stop || fail "the session did not end"

# The program's surface on monitor $1 at scale $2, logical size $3 x $4: frames answered with
# a change since line $mark of LOG (frames-check.py).
on_monitor() {
    python3 "$HERE/frames-check.py" "$LOG" "$mark" "$@" >"$WORK/check.txt" 2>&1
}

trains_on_monitor() {
    poll 60 on_monitor "$@" || fail "no trains drawn on $1 at scale $2"
    cat "$WORK/check.txt"
}

# Trains everywhere and nothing of the desktop, in a picture of the whole screen; a later one
# shows them moved.
covered_and_moving() {
    poll 60 shot_is cover-trains || fail "the desktop or the top bar shows, or no train: $(cat "$WORK/check.txt")"
    moves "$WORK/shot.png" shot_is cover || fail "the trains do not move: $(cat "$WORK/moving.txt" 2>/dev/null)"
    cat "$WORK/moving.txt"
}

# The program on monitors set as "$@" (gnome_monitors), since its start: its surface on each
# at its scale and size drawn frame by frame, nothing of the desktop anywhere, the trains moving.
on_monitors() {
    gnome_monitors "$@" || fail "the monitors could not be set to $*"
    mark="$(wc -l <"$LOG" 2>/dev/null || echo 0)"
    (GNOME_EXEC=1 gnome_run_as_user env WAYLAND_DEBUG=client "$WORK/mareto-wayland" -count 2 >>"$LOG" 2>&1) &
    PROGRAM_PID=$!
    local monitor connector scale
    for monitor in "$@"; do
        connector="${monitor%=*}" scale="${monitor#*=}"
        trains_on_monitor "$connector" "$scale" "$(awk -v s="$scale" 'BEGIN { print 1920 / s }')" \
            "$(awk -v s="$scale" 'BEGIN { print 1080 / s }')"
    done
    covered_and_moving
}

# The program ends with status 0 on a key.
key_ends() {
    gnome_key a || fail "the key was not sent"
    poll 20 ended "$PROGRAM_PID" || fail "key: the program still runs"
    local rc=0
    wait "$PROGRAM_PID" || rc=$?
    [ "$rc" -eq 0 ] || fail "key: exit status $rc"
}

echo "== two monitors of 1920x1080 pixels at scales 1 and 2: trains on both"
# Fractional scales are an experimental feature of mutter's, off by default.
GNOME_SETTINGS="$GNOME_SETTINGS
org.gnome.mutter experimental-features ['scale-monitor-framebuffer']"
gnome_start 1920x1080 1920x1080 || fail "the shell did not start again"
gnome_eval "Main.panel.set_style('background-color: #00FF00'); true" >/dev/null || fail "cannot mark the top bar"
LOG="$WORK/program-monitors.log"
on_monitors Meta-0=1 Meta-1=2

echo "== the second monitor off: its window goes, the trains go on; on again: trains on it"
mark="$(wc -l <"$LOG")"
gnome_monitors Meta-0=1 || fail "the second monitor could not be turned off"
poll 30 eval 'us_until 0 "$mark" "wl_registry@[0-9]+\.global_remove" >/dev/null' || fail "the monitor's wl_output stayed"
poll 30 eval 'us_until 0 "$mark" "$UNCOVER" >/dev/null' || fail "the window on the monitor turned off stayed"
mark="$(wc -l <"$LOG")"
trains_on_monitor Meta-0 1 1920 1080
ended "$PROGRAM_PID" && fail "the program ended with the monitor"
mark="$(wc -l <"$LOG")"
gnome_monitors Meta-0=1 Meta-1=2 || fail "the second monitor could not be turned on"
trains_on_monitor Meta-1 2 960 540
trains_on_monitor Meta-0 1 1920 1080
covered_and_moving
key_ends

# Last, so that every row before has been judged whatever these find.
for scale in 1.25 1.5; do
    echo "== the first monitor at $scale: trains on both"
    on_monitors Meta-0=$scale Meta-1=2
    key_ends
done

echo "PASS"
