#!/usr/bin/env bash
# mareto-wayland on sway's headless backend (pixman renderer), two outputs: 1280x720 at scale 1
# and 1920x1080 at scale 2, a magenta background and a green bar that must never show while it
# runs. Screenshots by grim, keys by wtype, pointer and a resident keyboard from the tests'
# virtual devices. Rows:
#   trains on both outputs: bands of at most 52 rows at scale 1, 2x and crisp at scale 2;
#   a key, a click and a 2-pixel move end it with status 0 and the background back; a 1-pixel
#   move does not (judged once the program has handled later events);
#   a second program in the session ends at once with status 0, also when it names the
#   socket by its path or is handed a connection (WAYLAND_SOCKET): one lock file, named after
#   the socket;
#   a seat without devices (nothing could end the saver): one line, status 2;
#   an engine without shared memory ends the program with status 1 and one line on stderr;
#   an output created while it runs gets trains; one removed (on a sway nested in this one)
#   loses its surface, the rest go on; with every output removed it waits, and an output
#   that comes then gets trains (the pointer put on it is no move of the user's);
#   swayidle's timeout starts it on an idle session and a key ends it;
#   the README's swayidle lines (timeouts shortened): trains, then the lock while they run;
#   -window on a workspace not shown wakes at most twice a second; shown again, the same
#   trains go on;
#   -idle on sway 1.7, which tells no idle time (no ext_idle_notifier_v1, no GNOME): one line
#   naming swayidle, status 2; on newer sway, two rounds of -idle: trains only once the
#   compositor says idle, a key lifts them and the program stays;
#   outputs of 1920x1080 at scales 1.5 and 1.25 (sway 1.7 tells them only through the mode
#   against the xdg-output logical size): trains as whole sprites at k = 2 and k = 1 in the
#   outputs' own pixels;
#   the compositor killed: it ends within two seconds and leaves no process.
#   every row that shows trains shows them moving: a later picture differs from the first
#   where the trains are (shot-check.py moving), or, for the window, the protocol log shows
#   frames answered and the commits that follow them.
# With MARETO_JUDGE_ROOT naming a root of another Debian's (tests/wayland/judge-root.sh,
# tests/wayland/in-debian13.sh) sway and its tools run there, the program on the host. On
# sway 1.10 (Debian 13), which offers ext_idle_notifier_v1, the -idle rows are the idle
# program's rounds instead.
# sway refuses to run as root: the test makes an ordinary user for it (so it needs root).
#   sway-e2e.sh MARETO_WAYLAND SEAT_DEVICES [SCREENSHOT.png [SCALE-1.5-SCREENSHOT.png]]
# Exit 77 (skipped) without root or without sway, grim, wtype, swayidle or swaylock.
set -euo pipefail
BINARY="$1"
DEVICES="$2"
SHOT="${3:-}"
FRACTIONAL_SHOT="${4:-}"
HERE="$(cd "$(dirname "$0")" && pwd)"
SKIP=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making the compositor's user needs root"
    exit $SKIP
fi
source "$HERE/judge-root.sh"
judge_root_enter "$@"
for tool in convert identify useradd setpriv python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $SKIP; }
done
for tool in sway swaymsg swaybg swaybar grim wtype swayidle swaylock setpriv; do
    judge_has "$tool" || { echo "skipped: $tool is not installed${JUDGE_ROOT_DIR:+ in $JUDGE_ROOT_DIR}"; exit $SKIP; }
done

source "$(cd "$(dirname "$0")/../common" && pwd)/test-user.sh"
sweep_stale_users mareto-wl
USER_NAME="mareto-wl-$$"
WORK="$(mktemp -d /tmp/mareto-wl.XXXXXX)"
SWAY_PID=""
DEVICES_PID=""
cleanup() {
    set +e
    exec 4>&- 5>&- 2>/dev/null
    [ -n "$SWAY_PID" ] && kill "$SWAY_PID" 2>/dev/null
    # Whatever the user still runs (program, swayidle, swaybg, swaybar) goes before the user.
    for pid in $(pgrep -u "$USER_NAME" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    [ -n "$SWAY_PID" ] && wait "$SWAY_PID" 2>/dev/null
    id "$USER_NAME" >/dev/null 2>&1 && userdel -r "$USER_NAME" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- the user's processes"
    ps -o pid,stat,wchan:32,etime,cmd -u "$USER_NAME" 2>/dev/null
    echo "--- devices"
    tail -5 "$WORK/devices.out" 2>/dev/null
    echo "--- program (tail of its protocol log)"
    [ -n "$LOG" ] && grep -a -v -E 'wl_buffer|wl_shm_pool|wl_surface|wl_subsurface' "$LOG" | tail -15
    if [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null && command -v gdb >/dev/null; then
        echo "--- the program's threads"
        gdb -p "$PROGRAM_PID" -batch -ex "thread apply all bt 10" 2>/dev/null | grep -E "^#|^Thread" | head -40
    fi
    echo "--- sway log (tail)"
    tail -8 "$WORK/sway.log" 2>/dev/null
    # MARETO_TEST_KEEP=DIR keeps the pictures and logs of a failure for a closer look.
    if [ -n "${MARETO_TEST_KEEP:-}" ]; then
        mkdir -p "$MARETO_TEST_KEEP" && cp -r "$WORK"/*.png "$WORK"/*.log "$WORK"/*.txt "$WORK"/*.json "$MARETO_TEST_KEEP"/ 2>/dev/null
        echo "--- kept in $MARETO_TEST_KEEP"
    fi
    exit 1
}

source "$(cd "$(dirname "$0")/../common" && pwd)/poll.sh"
source "$HERE/watch.sh"

useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
judge_root_mount "$USER_NAME"
chmod 755 "$WORK"
install -m 755 "$BINARY" "$WORK/mareto-wayland"
install -m 755 "$DEVICES" "$WORK/seat-devices"
RUN_DIR="$WORK/run"
install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$RUN_DIR"
cat >"$WORK/config" <<'CONF'
output HEADLESS-1 mode 1280x720 position 0 0 scale 1
output HEADLESS-2 mode 1920x1080 position 1280 0 scale 2
output * bg #FF00FF solid_color
xwayland disable
bar {
    position top
    colors {
        background #00FF00
        statusline #00FF00
    }
}
CONF
chmod 644 "$WORK/config"

WAYLAND_NAME=""
SWAY_SOCK=""
# Runs a command as the test's user in its session (sway takes an empty SWAYSOCK as a path:
# the variables go only once they are known): on the host (the program, the test's devices),
# or with AS_USER_IN_JUDGE set where the compositor runs.
as_user() {
    local vars=(HOME="$WORK/home" USER="$USER_NAME" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$RUN_DIR")
    [ -n "$WAYLAND_NAME" ] && vars+=(WAYLAND_DISPLAY="$WAYLAND_NAME")
    [ -n "$SWAY_SOCK" ] && vars+=(SWAYSOCK="$SWAY_SOCK")
    local where=()
    [ -n "${AS_USER_IN_JUDGE:-}" ] && where=("${JUDGE_RUN[@]}")
    ${AS_USER_EXEC:+exec} "${where[@]}" setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i "${vars[@]}" "$@"
}

# sway and its tools (swaymsg, grim, wtype, swayidle, ...), as the user.
in_judge() {
    AS_USER_IN_JUDGE=1 as_user "$@"
}

start_sway() {
    WAYLAND_NAME=""
    SWAY_SOCK=""
    (AS_USER_EXEC=1 in_judge env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_HEADLESS_OUTPUTS=2 sway -c "$WORK/config" >"$WORK/sway.log" 2>&1) &
    SWAY_PID=$!
    poll 60 compgen -G "$RUN_DIR/wayland-*.lock" >/dev/null || fail "sway did not start"
    WAYLAND_NAME="$(basename "$(compgen -G "$RUN_DIR/wayland-*.lock" | head -1)" .lock)"
    poll 60 compgen -G "$RUN_DIR/sway-ipc.*.sock" >/dev/null || fail "sway's IPC did not come up"
    SWAY_SOCK="$(compgen -G "$RUN_DIR/sway-ipc.*.sock" | head -1)"
    poll 60 outputs_up || fail "sway's outputs did not come up"
    # The resident devices: a pointer and a keyboard for the program from its start.
    rm -f "$WORK/devices.in"
    mkfifo "$WORK/devices.in"
    chmod 666 "$WORK/devices.in"
    as_user "$WORK/seat-devices" <"$WORK/devices.in" >"$WORK/devices.out" 2>&1 &
    DEVICES_PID=$!
    exec 4>"$WORK/devices.in"
    poll 30 grep -q ready "$WORK/devices.out" || fail "the virtual devices did not come up"
}

has_output() {
    in_judge swaymsg -t get_outputs 2>/dev/null | grep -q "\"name\": \"$1\""
}

output_inactive() {
    in_judge swaymsg -t get_outputs 2>/dev/null |
        python3 -c 'import json,sys; sys.exit(0 if any(o["name"]==sys.argv[1] and not o["active"] for o in json.load(sys.stdin)) else 1)' "$1"
}

outputs_up() {
    has_output HEADLESS-2
}

ended() {
    ! kill -0 "$1" 2>/dev/null
}

PROGRAM_PID=""
LOG=""
start_program() {
    LOG="$WORK/program-$1.log"
    shift
    # The protocol log is the evidence that input reached the program before it is judged.
    # exec: the background job is the program itself, so that its id and status are the program's.
    (AS_USER_EXEC=1 as_user env WAYLAND_DEBUG=client "$WORK/mareto-wayland" "$@" >"$LOG" 2>&1) &
    PROGRAM_PID=$!
}

no_program() {
    ! pgrep -u "$USER_NAME" -x mareto-wayland >/dev/null
}

alive() {
    kill -0 "$PROGRAM_PID" 2>/dev/null
}

# Waits for the program to end; fails unless it ended with status 0.
expect_exit_0() {
    poll "$1" ended "$PROGRAM_PID" || fail "$2: the program still runs"
    local rc=0
    wait "$PROGRAM_PID" || rc=$?
    [ "$rc" -eq 0 ] || fail "$2: exit status $rc"
}

shot_is() {
    local output="$1" scale="$2" what="$3" file="$WORK/shot-$1.png"
    # grim draws every output at the largest integer scale unless told: at a fractional
    # scale, the output's own (SHOT_SCALE) gives its pixels.
    in_judge grim ${SHOT_SCALE:+-s "$SHOT_SCALE"} -o "$output" - >"$file.tmp" 2>"$WORK/grim.log" &&
        mv "$file.tmp" "$file" || return 1
    identify -format '%w %h' "$file" >"$WORK/shot-size.txt"
    python3 "$HERE/shot-check.py" "$file" "$scale" "$what" >"$WORK/check.txt" 2>&1
}

trains_on_both() {
    shot_is HEADLESS-1 1 trains && shot_is HEADLESS-2 2 trains
}

# The trains move: the picture FILE that "$@" took and judged a moment ago, and a later one
# it takes, differ where the trains are. A frozen or black output fails within 30 s.
moves_on() {
    local file="$1"
    shift
    cp "$file" "$WORK/still.png"
    poll 30 differs_from_still "$file" "$@" || { cat "$WORK/moving.txt" "$WORK/check.txt" 2>/dev/null; return 1; }
    cat "$WORK/moving.txt"
}

# An output whose size changed meanwhile (a nested output's window tiled anew) starts its
# trains afresh: its new picture is the one to compare with.
differs_from_still() {
    local file="$1" rc=0
    shift
    "$@" || return 1
    python3 "$HERE/shot-check.py" moving "$WORK/still.png" "$file" >"$WORK/moving.txt" 2>&1 || rc=$?
    [ "$rc" -eq 3 ] && cp "$file" "$WORK/still.png"
    return "$rc"
}

# Once trains_on_both held: they move on both.
both_move() {
    moves_on "$WORK/shot-HEADLESS-1.png" shot_is HEADLESS-1 1 trains &&
        moves_on "$WORK/shot-HEADLESS-2.png" shot_is HEADLESS-2 2 trains
}

log_has() {
    grep -a -E -q "$1" "$LOG"
}

layers_destroyed() {
    grep -a -c -- '-> zwlr_layer_surface_v1@[0-9]*\.destroy' "$LOG" || true
}

# Received events only: the protocol log marks requests with "->".
events_matching() {
    grep -a -v -- ' -> ' "$LOG" | grep -a -E -c "$1" || true
}

# Waits until the program's pointer has entered its surface (the first position).
pointer_entered() {
    poll 10 log_has 'wl_pointer@[0-9]+\.enter' && return 0
    # A compositor that rebases the pointer only on motion: a zero move does it.
    device move 0 0
    poll 20 log_has 'wl_pointer@[0-9]+\.enter'
}

# The program went on past the last line of its log that matches $1: a later step (a strip
# drawn or moved, which the output's commit shows) means its loop handled that event.
handled_after() {
    local line
    line="$(grep -a -n -E "$1" "$LOG" | tail -1 | cut -d: -f1)"
    [ -n "$line" ] || return 1
    tail -n +"$((line + 1))" "$LOG" | grep -a -q -E -- '-> wl_subsurface@[0-9]+\.set_position|-> wl_surface@[0-9]+\.attach'
}

start_sway
SWAY_VERSION="$(in_judge sway --version | awk '{ print $3 }')"
echo "sway $SWAY_VERSION"
# Whether the compositor's sway is $1 or newer.
sway_at_least() {
    printf '%s\n%s\n' "$1" "$SWAY_VERSION" | sort -V -C
}

echo "== a seat without devices: refused with one line, status 2"
# The resident devices end with their input; the seat is left with no capabilities.
exec 4>&-
poll 20 ended "$DEVICES_PID" || fail "the virtual devices did not end"
seat_bare() {
    as_user swaymsg -t get_seats 2>/dev/null |
        python3 -c 'import json,sys; sys.exit(0 if all(s["capabilities"] == 0 for s in json.load(sys.stdin)) else 1)'
}
poll 20 seat_bare || fail "the seat still has devices"
(AS_USER_EXEC=1 as_user "$WORK/mareto-wayland" -count 1 >"$WORK/no-input.out" 2>&1) &
PROGRAM_PID=$!
poll 20 ended "$PROGRAM_PID" || { kill "$PROGRAM_PID"; fail "no input: the program still runs"; }
rc=0
wait "$PROGRAM_PID" || rc=$?
[ "$rc" -eq 2 ] || fail "no input: status $rc: $(cat "$WORK/no-input.out")"
[ "$(wc -l <"$WORK/no-input.out")" -eq 1 ] && grep -q '^mareto-wayland: .*no keyboard, pointer or touch' "$WORK/no-input.out" ||
    fail "no input: not the one line: $(cat "$WORK/no-input.out")"
rm -f "$WORK/devices.in"
mkfifo "$WORK/devices.in"
chmod 666 "$WORK/devices.in"
: >"$WORK/devices.out"
as_user "$WORK/seat-devices" <"$WORK/devices.in" >"$WORK/devices.out" 2>&1 &
DEVICES_PID=$!
exec 4>"$WORK/devices.in"
poll 30 grep -q ready "$WORK/devices.out" || fail "the virtual devices did not come back"

echo "== two outputs of different scales: trains on both, nothing else shows"
poll 60 shot_is HEADLESS-1 1 gone || fail "the background did not come up"
start_program trains -count 4 -speed 200
poll 60 trains_on_both || { cat "$WORK/check.txt" "$WORK/grim.log" 2>/dev/null || true; fail "no trains on both outputs"; }
cat "$WORK/check.txt"
both_move || fail "the trains do not move"
if [ -n "$SHOT" ]; then
    # Both outputs side by side, as the user sees them (the scale-2 output at its pixels).
    convert "$WORK/shot-HEADLESS-1.png" -size 16x1080 xc:'#303030' "$WORK/shot-HEADLESS-2.png" \
        -background '#303030' -gravity north +append +repage "$SHOT" || fail "cannot write $SHOT"
fi

# Runs the program to its end (at most $1 seconds) without the protocol log; sets RC.
run_to_end() {
    local seconds="$1" out="$2"
    shift 2
    (AS_USER_EXEC=1 as_user "$WORK/mareto-wayland" "$@" >"$out" 2>&1) &
    local pid=$!
    poll "$seconds" ended "$pid" || { kill "$pid"; fail "$*: still runs after $seconds s"; }
    RC=0
    wait "$pid" || RC=$?
}

echo "== a second program in the session ends at once with status 0; the first goes on"
run_to_end 10 "$WORK/second.out" -count 1
[ "$RC" -eq 0 ] || fail "the second program ended with status $RC: $(cat "$WORK/second.out")"
alive || fail "the first program ended"

echo "== the same socket by its path, or handed over as a connection: the same lock, status 0"
# Ends at once with status 0, or fails naming how it was started ($1) and what it printed.
second_ends() {
    local how="$1" out="$WORK/second-$1.out"
    shift
    (AS_USER_EXEC=1 as_user "$@" >"$out" 2>&1) &
    local pid=$!
    poll 10 ended "$pid" || { kill "$pid"; fail "$how: the second program still runs"; }
    local rc=0
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "$how: status $rc: $(cat "$out")"
}
second_ends path env WAYLAND_DISPLAY="$RUN_DIR/$WAYLAND_NAME" "$WORK/mareto-wayland" -count 1
# A connection made by its starter, as a compositor hands one to a client it starts.
second_ends socket python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
fd = s.detach()
os.set_inheritable(fd, True)
env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
env["WAYLAND_SOCKET"] = str(fd)
os.execve(sys.argv[2], sys.argv[2:], env)
' "$RUN_DIR/$WAYLAND_NAME" "$WORK/mareto-wayland" -count 1
alive || fail "the first program ended"
locks="$(cd "$RUN_DIR" && echo mareto-wayland-*.lock)"
[ "$locks" = "mareto-wayland-$WAYLAND_NAME.lock" ] || fail "lock files: $locks"

echo "== a key ends it (wtype)"
poll 30 log_has 'wl_keyboard@[0-9]+\.enter' || fail "the keyboard never entered the program's surface"
in_judge wtype a
expect_exit_0 20 "key"
poll 30 shot_is HEADLESS-1 1 gone || fail "key: the cover is still on screen"

echo "== a click ends it"
start_program click -count 2
pointer_entered || fail "click: the pointer never entered"
device click
expect_exit_0 20 "click"

echo "== a 1-pixel move does not end it, a 2-pixel move does"
start_program move -count 2
pointer_entered || fail "move: the pointer never entered"
motions="$(events_matching 'wl_pointer@[0-9]+\.motion')"
device move 1 0
poll 30 above "$motions" events_matching 'wl_pointer@[0-9]+\.motion' || fail "the 1-pixel move was not delivered"
poll 30 handled_after 'wl_pointer@[0-9]+\.motion' || fail "no later event handled after the 1-pixel move"
alive || fail "a 1-pixel move ended the program"
device move 1 0  # two pixels from the first position now
expect_exit_0 20 "2-pixel move"

echo "== an engine without shared memory ends the program with status 1 and one line why"
# Files may not grow beyond 512 bytes, and the signal that would kill for it is ignored: the
# first train's buffer cannot be sized.
(trap '' XFSZ; ulimit -f 1; AS_USER_EXEC=1 as_user "$WORK/mareto-wayland" -count 1 >"$WORK/fault.out" 2>&1) &
PROGRAM_PID=$!
poll 30 ended "$PROGRAM_PID" || fail "shared memory refused: the program still runs"
rc=0
wait "$PROGRAM_PID" || rc=$?
[ "$rc" -eq 1 ] || fail "shared memory refused: status $rc"
[ "$(wc -l <"$WORK/fault.out")" -eq 1 ] && grep -q '^mareto-wayland: .*shared memory' "$WORK/fault.out" ||
    fail "shared memory refused: not one line why: $(cat "$WORK/fault.out")"
cat "$WORK/fault.out"
poll 30 shot_is HEADLESS-1 1 gone || fail "shared memory refused: the cover stays"

echo "== an output created while it runs gets trains"
start_program hotplug -count 2
poll 60 trains_on_both || fail "hotplug: no trains before the change"
both_move || fail "hotplug: the trains do not move"
in_judge swaymsg create_output >/dev/null
poll 30 has_output HEADLESS-3 || fail "no output was created"
poll 60 shot_is HEADLESS-3 1 trains || { cat "$WORK/check.txt" "$WORK/grim.log" 2>/dev/null || true; fail "no trains on the new output"; }
moves_on "$WORK/shot-HEADLESS-3.png" shot_is HEADLESS-3 1 trains || fail "the new output's trains do not move"
alive || fail "the program ended during the output change"
in_judge wtype a
expect_exit_0 20 "key after hotplug"

requests_since() {
    tail -n +"$(($1 + 1))" "$LOG" | grep -a -c -E -- "-> $2" || true
}

# At least $2 strips moved after line $1 of the log. (Here and below "@" or "#" before an
# object's id: libwayland 1.23, Debian 13's, whose log the program started in its root
# writes, marks ids with "#".)
moved_since() {
    [ "$(requests_since "$1" 'wl_subsurface[@#][0-9]+\.set_position')" -ge "$2" ]
}

# At least $2 frames the compositor asked for after line $1 of the log (wl_callback.done),
# each answered by a commit: where no picture can judge the motion, the protocol shows it.
frames_answered_since() {
    [ "$(tail -n +"$(($1 + 1))" "$LOG" | awk '
        / -> wl_surface[@#][0-9]+\.frame\(new id wl_callback/ {
            id = $0; sub(/.*new id wl_callback[@#]/, "", id); sub(/[^0-9].*/, "", id); frame[id] = 1
        }
        / wl_callback[@#][0-9]+\.done/ && !/ -> / {
            id = $0; sub(/.*wl_callback[@#]/, "", id); sub(/[^0-9].*/, "", id)
            if (id in frame) { asked = 1; delete frame[id] }
        }
        / -> wl_surface[@#][0-9]+\.commit/ && asked { answered++; asked = 0 }
        END { print answered + 0 }')" -ge "$2" ]
}

# The removal and frame rows run on a second sway of the user's, with its own runtime folder
# (it reaches this sway, if at all, by the socket's path). sway 1.7's headless backend cannot
# disable an output (its commit fails), so there the second sway is nested in this one: its
# outputs are windows here, and closing one removes that output (and its wl_output). Newer
# sway removes a headless output itself (output NAME unplug) and switches one off (power off),
# and nesting fails there (sway 1.10 nested in sway 1.10 is ended at once by the outer one,
# "xdg_surface has never been configured"): the second sway is headless too.
echo "== an output removed while it runs loses its surface; the rest go on"
NESTED_RUN="$WORK/nested-run"
install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$NESTED_RUN"
printf 'output * bg #FF00FF solid_color\nxwayland disable\n' >"$WORK/nested-config"
chmod 644 "$WORK/nested-config"
if sway_at_least 1.10; then
    # A third output, off until every other is gone: sway 1.10.1 crashes on create_output
    # with no output left (seen here), so the output that comes is this one switched on.
    printf 'output HEADLESS-3 disable\n' >>"$WORK/nested-config"
    SECOND_BACKEND=(WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=3 WLR_LIBINPUT_NO_DEVICES=1)
    SECOND_1=HEADLESS-1
    SECOND_2=HEADLESS-2
else
    SECOND_BACKEND=(WAYLAND_DISPLAY="$RUN_DIR/$WAYLAND_NAME" WLR_BACKENDS=wayland WLR_WL_OUTPUTS=2)
    SECOND_1=WL-1
    SECOND_2=WL-2
fi
(AS_USER_EXEC=1 in_judge env XDG_RUNTIME_DIR="$NESTED_RUN" "${SECOND_BACKEND[@]}" WLR_RENDERER=pixman \
    sway -c "$WORK/nested-config" >"$WORK/nested.log" 2>&1) &
NESTED_PID=$!
poll 60 compgen -G "$NESTED_RUN/sway-ipc.*.sock" >/dev/null || fail "the second sway did not start"
NESTED_SOCK="$(compgen -G "$NESTED_RUN/sway-ipc.*.sock" | head -1)"
poll 60 compgen -G "$NESTED_RUN/wayland-*.lock" >/dev/null || fail "the second sway has no socket"
NESTED_NAME="$(basename "$(compgen -G "$NESTED_RUN/wayland-*.lock" | head -1)" .lock)"
NESTED_SESSION=(XDG_RUNTIME_DIR="$NESTED_RUN" WAYLAND_DISPLAY="$NESTED_NAME" SWAYSOCK="$NESTED_SOCK")
# The second sway's tools.
in_nested() {
    in_judge env "${NESTED_SESSION[@]}" "$@"
}
nested_has() {
    in_nested swaymsg -t get_outputs 2>/dev/null | grep -q "\"name\": \"$1\""
}
nested_shot_is() {
    local file="$WORK/nested-$1.png"
    in_nested grim -o "$1" - >"$file.tmp" 2>"$WORK/grim.log" && mv "$file.tmp" "$file" || return 1
    python3 "$HERE/shot-check.py" "$file" 1 "$2" >"$WORK/check.txt" 2>&1
}
nested_trains() {
    nested_shot_is "$SECOND_1" trains && nested_shot_is "$SECOND_2" trains
}
nested_move() {
    moves_on "$WORK/nested-$1.png" nested_shot_is "$1" trains
}
remove_output() {
    if sway_at_least 1.10; then
        in_nested swaymsg output "$1" unplug >/dev/null
    else
        in_judge swaymsg "[title=\"wlroots - $1\"] kill" >/dev/null
    fi
}
poll 60 nested_has "$SECOND_2" || fail "the second sway's outputs did not come up"
if sway_at_least 1.10; then
    # Headless, it has no keyboard until wtype makes one, whose first press would come before
    # the program has bound it: resident devices, as on the first sway.
    mkfifo "$WORK/devices2.in"
    chmod 666 "$WORK/devices2.in"
    as_user env "${NESTED_SESSION[@]}" "$WORK/seat-devices" <"$WORK/devices2.in" >"$WORK/devices2.out" 2>&1 &
    exec 5>"$WORK/devices2.in"
    poll 30 grep -q ready "$WORK/devices2.out" || fail "the second sway's devices did not come up"
fi
LOG="$WORK/program-removal.log"
(AS_USER_EXEC=1 as_user env "${NESTED_SESSION[@]}" WAYLAND_DEBUG=client "$WORK/mareto-wayland" -count 2 >"$LOG" 2>&1) &
PROGRAM_PID=$!
poll 60 nested_trains || { cat "$WORK/check.txt" 2>/dev/null || true; fail "removal: no trains on the second sway's outputs"; }
nested_move "$SECOND_1" && nested_move "$SECOND_2" || fail "removal: the trains do not move"
layers_gone="$(layers_destroyed)"
remove_output "$SECOND_2" || fail "the output $SECOND_2 could not be removed"
poll 30 eval '! nested_has "$SECOND_2"' || fail "the output was not removed"
# sway answers once the output is gone, maybe before the program has read that it went.
poll 30 log_has 'wl_registry@[0-9]+\.global_remove' || fail "the program was not told the output went"
poll 30 above "$layers_gone" layers_destroyed ||
    fail "the removed output's surface was not destroyed"
poll 30 handled_after 'zwlr_layer_surface_v1@[0-9]+\.destroy' || fail "no step after the output went"
alive || fail "the program ended when an output went"
poll 30 nested_shot_is "$SECOND_1" trains || { cat "$WORK/check.txt" 2>/dev/null || true; fail "no trains on the remaining output"; }
nested_move "$SECOND_1" || fail "the remaining output's trains do not move"

echo "== every output removed: it waits, and an output that comes gets trains"
remove_output "$SECOND_1" || fail "the last output could not be removed"
poll 30 eval '! nested_has "$SECOND_1"' || fail "the last output was not removed"
poll 30 above "$((layers_gone + 1))" layers_destroyed ||
    fail "the last output's surface was not destroyed"
alive || fail "the program ended with its last output"
if sway_at_least 1.10; then
    in_nested swaymsg output HEADLESS-3 enable >/dev/null || fail "the second sway's spare output cannot be switched on"
else
    in_nested swaymsg create_output >/dev/null || fail "the second sway made no output"
fi
new_output() {
    in_nested swaymsg -t get_outputs 2>/dev/null |
        python3 -c 'import json,sys; o=[o for o in json.load(sys.stdin) if o["active"]]; print(o[0]["name"] if o else ""); sys.exit(0 if o else 1)'
}
poll 30 new_output >/dev/null || fail "no new output"
NEW_OUTPUT="$(new_output)"
poll 60 nested_shot_is "$NEW_OUTPUT" trains || { cat "$WORK/check.txt" 2>/dev/null || true; fail "no trains on the output that came"; }
nested_move "$NEW_OUTPUT" || fail "the trains of the output that came do not move"
alive || fail "the program ended when an output came"

# sway 1.7 cannot switch off a headless or a nested output (the commit fails, though swaymsg
# says success), but the nested output draws only when this sway asks its window for a frame:
# its window on a workspace not shown is an output whose frames stop. Newer sway switches the
# headless output off.
echo "== an output whose frames stop: no wake-ups; its frames back, the same trains go on"
nested_window="[title=\"wlroots - $NEW_OUTPUT\"]"
shown_ws="$(in_judge swaymsg -t get_workspaces |
    python3 -c 'import json,sys; print(next(w["name"] for w in json.load(sys.stdin) if w["focused"]))')"
if sway_at_least 1.10; then
    in_nested swaymsg output "$NEW_OUTPUT" power off >/dev/null || fail "the output cannot be switched off"
else
    in_judge swaymsg "$nested_window move to workspace mareto-away" >/dev/null ||
        fail "the nested output's window cannot be moved away"
fi
poll 30 quiet_second "$PROGRAM_PID" 2 || fail "frames stopped: the program still wakes up ($(wakeups "$PROGRAM_PID") so far)"
off_wakeups="$(wakeups_in "$PROGRAM_PID" 5)"
echo "wake-ups in 5 s with the output's frames stopped: $off_wakeups"
[ "$off_wakeups" -le 10 ] || fail "frames stopped: $off_wakeups wake-ups in 5 s"
mark="$(wc -l <"$LOG")"
if sway_at_least 1.10; then
    in_nested swaymsg output "$NEW_OUTPUT" power on >/dev/null || fail "the output cannot be switched on"
else
    in_judge swaymsg "$nested_window move to workspace $shown_ws" >/dev/null ||
        fail "the nested output's window cannot be moved back"
fi
poll 30 moved_since "$mark" 3 || fail "frames back: the trains do not move on"
poll 30 frames_answered_since "$mark" 3 || fail "frames back: no frame answered with a commit"
[ "$(requests_since "$mark" 'wl_subcompositor@[0-9]+\.get_subsurface')" -eq 0 ] ||
    fail "frames back: the trains started afresh"
poll 30 nested_shot_is "$NEW_OUTPUT" trains || { cat "$WORK/check.txt" 2>/dev/null || true; fail "frames back: no trains"; }
nested_move "$NEW_OUTPUT" || fail "frames back: the trains do not move in the pictures"
alive || fail "the program ended while its output had no frames"
in_nested wtype a
expect_exit_0 20 "key after the removal"
kill "$NESTED_PID" 2>/dev/null || true
wait "$NESTED_PID" 2>/dev/null || true
exec 5>&-

echo "== swayidle starts it on an idle session; a key ends it"
# exec: the background job is swayidle itself, so that killing it stops it.
(AS_USER_EXEC=1 in_judge swayidle -w timeout 1 "$WORK/mareto-wayland -count 2" >"$WORK/swayidle.log" 2>&1) &
IDLE_PID=$!
poll 60 pgrep -u "$USER_NAME" -x mareto-wayland >/dev/null || fail "swayidle did not start the program"
IDLE_PROGRAM="$(pgrep -u "$USER_NAME" -x mareto-wayland | head -1)"
poll 60 trains_on_both || fail "no trains from swayidle"
both_move || fail "swayidle: the trains do not move"
in_judge wtype a
poll 20 ended "$IDLE_PROGRAM" || fail "a key did not end the program swayidle started"
kill "$IDLE_PID"
wait "$IDLE_PID" 2>/dev/null || true
# swayidle may have started it again on the idle session meanwhile: what it forked is named
# swayidle until its shell runs, then sh until the program does; none is left once all are.
# True once no process of the user's has one of these names; kills those there are.
# Whether none of the user's processes has one of the names given (one name a pgrep: a
# pattern of alternatives longer than 15 characters matches no process name at all).
gone_by_name() {
    local name pids all=""
    for name in "$@"; do
        pids="$(pgrep -u "$USER_NAME" -x "$name" || true)"
        all="$all $pids"
    done
    [ -z "${all// /}" ] && return 0
    kill $all 2>/dev/null || true
    return 1
}
poll 20 gone_by_name swayidle sh mareto-wayland || fail "what swayidle started does not end"

echo "== the README's swayidle lines: the trains start, and the lock comes while they run"
# The lines as a user pastes them, each timeout a 150th (300 s: 2 s), started without "exec".
README_IDLE="$(python3 - "$HERE/../../README.md" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
block = re.search(r"```\n(exec swayidle .*?)\n```", text, re.S).group(1)
line = block.replace("\\\n", " ")
line = re.sub(r"timeout (\d+)", lambda m: "timeout %d" % (int(m.group(1)) // 150), line)
print(line[len("exec "):])
PY
)" || fail "no swayidle lines in the README"
echo "$README_IDLE"
# The program the lines start by name is the test's, with its protocol log kept.
mkdir "$WORK/bin"
install -m 644 -o "$USER_NAME" -g "$USER_NAME" /dev/null "$WORK/program-chain.log"
printf '#!/bin/sh\nexport WAYLAND_DEBUG=client\nexec "%s/mareto-wayland" "$@" 2>"%s/program-chain.log"\n' "$WORK" "$WORK" >"$WORK/bin/mareto-wayland"
printf '#!/bin/sh\nexport PATH="%s/bin:$PATH"\nexec %s\n' "$WORK" "$README_IDLE" >"$WORK/idle-chain"
chmod 755 "$WORK/bin" "$WORK/bin/mareto-wayland" "$WORK/idle-chain"
(AS_USER_EXEC=1 in_judge "$WORK/idle-chain" >"$WORK/idle-chain.log" 2>&1) &
IDLE_PID=$!
poll 60 pgrep -u "$USER_NAME" -x mareto-wayland >/dev/null || fail "idle chain: no trains started"
IDLE_PROGRAM="$(pgrep -u "$USER_NAME" -x mareto-wayland | head -1)"
# Judged by its protocol log, not by pictures: the lock comes 2 s after the trains and
# covers them, and on a busy machine two grim pictures were seen to miss that window.
LOG="$WORK/program-chain.log"
poll 60 eval '[ "$(grep -a -c -E "zwlr_layer_surface_v1[@#][0-9]+\.configure" "$LOG")" -ge 2 ]' ||
    fail "idle chain: no surfaces for the trains"
poll 30 moved_since 0 10 || fail "idle chain: the trains do not move"
poll 30 frames_answered_since 0 10 || fail "idle chain: no frames answered with commits"
poll 30 pgrep -u "$USER_NAME" -x swaylock >/dev/null || fail "idle chain: no lock while the trains run"
kill -0 "$IDLE_PROGRAM" 2>/dev/null || fail "idle chain: the trains ended before the lock came"
kill "$IDLE_PID"
wait "$IDLE_PID" 2>/dev/null || true
poll 20 gone_by_name swayidle swaylock sh mareto-wayland || fail "idle chain: what it started does not end"
# Its later timeout may have switched the outputs off by now; their resume is ours to run.
in_judge swaymsg "output * dpms on" >/dev/null || fail "idle chain: cannot switch the outputs on again"
if sway_at_least 1.8; then
    # From sway 1.8 swaylock locks through ext_session_lock_v1, and a session whose locker
    # died stays locked (as that protocol wants) until a locker unlocks it with the user's
    # password, which the test's user has none of: the rows after run on a new sway.
    exec 4>&-
    kill "$SWAY_PID"
    wait "$SWAY_PID" 2>/dev/null || true
    poll 20 gone_by_name sway swaybg swaybar seat-devices || fail "the locked sway does not end"
    rm -f "$RUN_DIR"/wayland-* "$RUN_DIR"/sway-ipc.*
    start_sway
fi

echo "== -window on a workspace not shown waits without waking; shown again, its trains go on"
start_program hidden -window -count 2 -speed 300
poll 60 moved_since 0 10 || fail "hidden: the trains do not move"
poll 30 frames_answered_since 0 10 || fail "hidden: no frames answered with commits"
shown_on="$(in_judge swaymsg -t get_workspaces |
    python3 -c 'import json,sys; print(next(w["name"] for w in json.load(sys.stdin) if w["focused"]))')"
# A workspace of its own takes the window's place on its output.
in_judge swaymsg workspace mareto-away >/dev/null || fail "cannot switch to another workspace"
poll 30 quiet_second "$PROGRAM_PID" 2 || fail "hidden: the program still wakes up ($(wakeups "$PROGRAM_PID") so far)"
hidden_wakeups="$(wakeups_in "$PROGRAM_PID" 5)"
echo "wake-ups in 5 s on a workspace not shown: $hidden_wakeups"
[ "$hidden_wakeups" -le 10 ] || fail "hidden: $hidden_wakeups wake-ups in 5 s"
mark="$(wc -l <"$LOG")"
in_judge swaymsg workspace "$shown_on" >/dev/null || fail "cannot switch back"
poll 30 moved_since "$mark" 3 || fail "shown again: the trains do not move on"
poll 30 frames_answered_since "$mark" 3 || fail "shown again: no frames answered with commits"
# The same strips go on: a saver started afresh would make new ones.
[ "$(requests_since "$mark" 'wl_subcompositor@[0-9]+\.get_subsurface')" -eq 0 ] ||
    fail "shown again: the trains started afresh"
alive || fail "the program ended while hidden"
in_judge wtype q
expect_exit_0 20 "q in the window"

# sway 1.7 offers no ext_idle_notifier_v1 (sway 1.8 brought it), so -idle must refuse there;
# newer sway tells the idle time, and -idle runs its rounds.
if ! sway_at_least 1.8; then
    echo "== -idle where the compositor tells no idle time: one line naming swayidle, status 2"
    run_to_end 10 "$WORK/idle.out" -idle 5
    [ "$RC" -eq 2 ] || fail "-idle on sway: status $RC: $(cat "$WORK/idle.out")"
    [ "$(wc -l <"$WORK/idle.out")" -eq 1 ] && grep -q 'mareto-wayland: .*swayidle' "$WORK/idle.out" ||
        fail "-idle on sway: not the one line: $(cat "$WORK/idle.out")"
else
    echo "== -idle 2 (ext_idle_notifier_v1): nothing until idle, then moving trains; a key lifts them and the program waits for the next round"
    idled() {
        events_matching 'ext_idle_notification_v1@[0-9]+\.idled'
    }
    # The first line after line $1 of the log that matches $2 (counted from there). head ends
    # the pipe early, and grep, with more to write, then dies of SIGPIPE: not a failure here.
    first_after() {
        tail -n +"$(($1 + 1))" "$LOG" | grep -a -n -E -- "$2" | head -1 | cut -d: -f1 || true
    }
    # A key now: the idle count starts here, not at the last row's input.
    in_judge wtype a
    start_program idle -idle 2 -count 2
    mark=0
    for round in 1 2; do
        poll 30 above "$((round - 1))" idled || fail "idle round $round: no idled from the compositor"
        poll 60 trains_on_both || { cat "$WORK/check.txt"; fail "idle round $round: no trains"; }
        both_move || fail "idle round $round: the trains do not move"
        # Nothing shows before the compositor says idle: the round's first surface follows it.
        idled_at="$(first_after "$mark" 'ext_idle_notification_v1@[0-9]+\.idled')"
        surface_at="$(first_after "$mark" '-> zwlr_layer_shell_v1@[0-9]+\.get_layer_surface')"
        [ -n "$idled_at" ] && [ -n "$surface_at" ] && [ "$idled_at" -lt "$surface_at" ] ||
            fail "idle round $round: a surface before the compositor said idle (lines $idled_at, $surface_at after $mark)"
        # The next round's idle count starts at this key: on a loaded machine its idled may
        # come before the judge has seen this round lifted.
        mark="$(wc -l <"$LOG")"
        in_judge wtype a
        poll 30 shot_is HEADLESS-1 1 gone || fail "idle round $round: a key did not lift the trains"
        alive || fail "idle round $round: the program ended"
    done
    kill "$PROGRAM_PID"
    wait "$PROGRAM_PID" 2>/dev/null || true
fi

echo "== fractional scales: 1920x1080 at 1.5 and at 1.25, trains as whole sprites at k = 2 and k = 1"
# sway keeps the outputs' places when one grows, and grim draws every output that overlaps the
# one it is asked for into its picture: the outputs are placed side by side again.
in_judge swaymsg output HEADLESS-1 mode 1920x1080 scale 1.25 position 0 0 >/dev/null || fail "cannot set scale 1.25"
in_judge swaymsg output HEADLESS-2 scale 1.5 position 1536 0 >/dev/null || fail "cannot set scale 1.5"
! has_output HEADLESS-3 || in_judge swaymsg output HEADLESS-3 position 2816 0 >/dev/null || fail "cannot place the third output"
start_program fractional -count 4
# sway 1.10 shows the arrow over a new surface until the pointer is rebased: once the program
# draws, the pointer is made to enter (a zero move), and the program hides it.
poll 60 above 4 events_matching 'wl_callback@[0-9]+\.done' || fail "fractional: no frames"
pointer_entered || fail "fractional: the pointer never entered"
SHOT_SCALE=1.5 poll 60 shot_is HEADLESS-2 2 trains || {
    cat "$WORK/check.txt" "$WORK/shot-size.txt"
    in_judge swaymsg -t get_outputs | tee "$WORK/outputs.json" | grep -E '"(name|dpms|power|scale)"'
    fail "no crisp trains at scale 1.5"
}
cat "$WORK/check.txt"
[ "$(cat "$WORK/shot-size.txt")" = "1920 1080" ] || fail "the scale-1.5 picture is not at the output's pixels"
SHOT_SCALE=1.5 moves_on "$WORK/shot-HEADLESS-2.png" shot_is HEADLESS-2 2 trains || fail "the trains at scale 1.5 do not move"
if [ -n "$FRACTIONAL_SHOT" ]; then
    cp "$WORK/shot-HEADLESS-2.png" "$FRACTIONAL_SHOT" || fail "cannot write $FRACTIONAL_SHOT"
fi
SHOT_SCALE=1.25 poll 60 shot_is HEADLESS-1 1 trains || { cat "$WORK/check.txt" "$WORK/shot-size.txt"; fail "no crisp trains at scale 1.25"; }
cat "$WORK/check.txt"
[ "$(cat "$WORK/shot-size.txt")" = "1920 1080" ] || fail "the scale-1.25 picture is not at the output's pixels"
SHOT_SCALE=1.25 moves_on "$WORK/shot-HEADLESS-1.png" shot_is HEADLESS-1 1 trains || fail "the trains at scale 1.25 do not move"
in_judge wtype a
expect_exit_0 20 "key at fractional scales"
in_judge swaymsg output HEADLESS-1 mode 1280x720 scale 1 position 0 0 >/dev/null || fail "cannot set scale 1 again"
in_judge swaymsg output HEADLESS-2 scale 2 position 1280 0 >/dev/null || fail "cannot set scale 2 again"
! has_output HEADLESS-3 || in_judge swaymsg output HEADLESS-3 position 2240 0 >/dev/null || fail "cannot place the third output again"

echo "== the compositor killed: the program ends and leaves nothing"
start_program killed -count 4
poll 60 trains_on_both || fail "no trains before the compositor goes"
both_move || fail "the trains do not move before the compositor goes"
kill -KILL "$SWAY_PID"
start=$(date +%s%N)
poll 10 ended "$PROGRAM_PID" || fail "the program outlived the compositor"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
wait "$SWAY_PID" 2>/dev/null || true
SWAY_PID=""
rc=0
wait "$PROGRAM_PID" || rc=$?
echo "ended ${elapsed_ms} ms after the compositor, status $rc"
[ "$rc" -eq 0 ] || fail "status $rc after the compositor went"
[ "$elapsed_ms" -le 2000 ] || fail "the program took ${elapsed_ms} ms to end"
poll 10 no_program || fail "a program process is left"

echo "PASS"
