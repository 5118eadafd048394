#!/usr/bin/env bash
# mareto-wayland on labwc's headless backend (pixman renderer), labwc and its tools (wlr-randr,
# grim, wtype, swaybg, swayidle, swaylock) where the compositor runs, the program on the host.
# Outputs are set with wlr-randr (wlr-output-management), added and removed at run time by
# labwc's own VirtualOutputAdd and VirtualOutputRemove actions, bound to keys that the tests'
# virtual keyboard presses (labwc runs a binding's action and passes the key to no client).
# A magenta background (swaybg) must never show while the program runs. Every row that shows
# trains shows them moving: a later picture of the output differs where the trains are.
# Four parts, each on a labwc of its own (a failure ends its part, the others still run):
#   session: a 1280x720 output at scale 1 and a 1920x1080 one at scale 2: trains on both,
#   bands of at most 52 rows at scale 1, 2x and crisp at scale 2; a second program ends at
#   once with status 0, the first goes on; a key, a click and a 2-pixel move end it with
#   status 0 and the background back, a 1-pixel move does not (judged once the program has
#   handled later events); swayidle's timeout starts it, a key ends it; -idle 3 (labwc offers
#   ext_idle_notifier_v1): no surface and no wake-up while keys keep the session active,
#   trains 3 idle seconds later, a move lifts them and the program stays, the next round
#   comes the same way and a key lifts it, a second -idle ends at once; an output added gets
#   trains, one removed loses its surface and the rest go on; the compositor killed: it ends
#   within two seconds with status 0 and leaves no process;
#   removals: an output removed whose place labwc's layout closes up, so that the output
#   right of it moves under a still pointer (a leave and an enter elsewhere on the same
#   surface): the program stays; every output removed, it waits, and a new output gets trains;
#   lock: the README's swayidle lines for labwc (timeouts shortened): trains, then the lock
#   while they run (a lock whose client is gone stays: the part ends there);
#   fractional: 1920x1080 outputs at scales 1.25 and 1.5, trains as whole sprites at k = 1 and
#   k = 2 in the outputs' own pixels (grim at each output's scale).
# labwc runs as an ordinary user the test makes, as in a user's session (so it needs root).
#   labwc-e2e.sh MARETO_WAYLAND SEAT_DEVICES
# MARETO_TEST_PARTS="lock ..." runs only those parts; MARETO_TEST_KEEP=DIR keeps a failure's
# pictures and logs.
# With MARETO_JUDGE_ROOT naming a root of another Debian's (tests/wayland/judge-root.sh,
# tests/wayland/in-debian13.sh) labwc and its tools run there.
# Exit 77 (skipped) without root or without labwc, wlr-randr, grim, wtype, swaybg, swayidle or
# swaylock.
set -euo pipefail
BINARY="$1"
DEVICES="$2"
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
for tool in labwc wlr-randr grim wtype swaybg swayidle swaylock setpriv; do
    judge_has "$tool" || { echo "skipped: $tool is not installed${JUDGE_ROOT_DIR:+ in $JUDGE_ROOT_DIR}"; exit $SKIP; }
done

source "$(cd "$(dirname "$0")/../common" && pwd)/test-user.sh"
sweep_stale_users mareto-lw
USER_NAME="mareto-lw-$$"
WORK="$(mktemp -d /tmp/mareto-lw.XXXXXX)"
LABWC_PID=""
stop_session() {
    exec 4>&- 2>/dev/null
    [ -n "$LABWC_PID" ] && kill "$LABWC_PID" 2>/dev/null
    # Whatever the user still runs (program, devices, swaybg, swayidle, swaylock) goes too.
    for pid in $(pgrep -u "$USER_NAME" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    [ -n "$LABWC_PID" ] && wait "$LABWC_PID" 2>/dev/null
    LABWC_PID=""
}
cleanup() {
    set +e
    stop_session
    id "$USER_NAME" >/dev/null 2>&1 && userdel -r "$USER_NAME" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

PROGRAM_PID=""
LOG=""
fail() {
    set +e
    echo "FAIL: $*"
    echo "--- the user's processes"
    ps -o pid,stat,wchan:32,etime,cmd -u "$USER_NAME" 2>/dev/null
    echo "--- devices"
    tail -5 "$WORK/devices.out" 2>/dev/null
    echo "--- program (tail of its protocol log)"
    [ -n "$LOG" ] && grep -a -v -E 'wl_buffer|wl_shm_pool|wl_surface|wl_subsurface|wl_callback|wp_viewport' "$LOG" | tail -15
    echo "--- labwc log (tail)"
    tail -8 "$WORK/labwc.log" 2>/dev/null
    # MARETO_TEST_KEEP=DIR keeps the pictures and logs of a failure for a closer look.
    if [ -n "${MARETO_TEST_KEEP:-}" ]; then
        mkdir -p "$MARETO_TEST_KEEP" && cp -r "$WORK"/*.png "$WORK"/*.log "$WORK"/*.txt "$MARETO_TEST_KEEP"/ 2>/dev/null
        echo "--- kept in $MARETO_TEST_KEEP"
    fi
    exit 1
}

source "$(cd "$(dirname "$0")/../common" && pwd)/poll.sh"
source "$HERE/watch.sh"

useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
judge_root_mount "$USER_NAME"
# labwc ends when Xwayland gets no display number, and /tmp's X lock files from the machine's
# other X servers (and from killed ones of users since removed, which nobody may delete) can
# take them all: the compositor gets a /tmp of its own, with only the test's folder in it.
if [ -n "$JUDGE_ROOT_DIR" ]; then
    mount -t tmpfs -o mode=1777 judge-tmp "$JUDGE_ROOT_DIR/tmp"
    mkdir "$JUDGE_ROOT_DIR$WORK"
    mount --bind "$WORK" "$JUDGE_ROOT_DIR$WORK"
fi
chmod 755 "$WORK"
install -m 755 "$BINARY" "$WORK/mareto-wayland"
install -m 755 "$DEVICES" "$WORK/seat-devices"
RUN_DIR="$WORK/run"
install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$RUN_DIR"

# labwc's configuration (-C): the output keys, and the background in its autostart. swaybg's
# solid colour is a single pixel stretched by the renderer, which pixman filters into a
# vignette at the edges: a tiled picture gives every pixel the colour.
readonly KEY_A=30 KEY_F5=63 KEY_F6=64 KEY_F7=65 KEY_F8=66 KEY_F9=67
install -d -m 755 "$WORK/labwc"
cat >"$WORK/labwc/rc.xml" <<'XML'
<?xml version="1.0"?>
<labwc_config>
  <keyboard>
    <keybind key="F5"><action name="VirtualOutputAdd" output_name="HOTPLUG-1"/></keybind>
    <keybind key="F6"><action name="VirtualOutputRemove" output_name="HEADLESS-2"/></keybind>
    <keybind key="F7"><action name="VirtualOutputRemove" output_name="HEADLESS-1"/></keybind>
    <keybind key="F8"><action name="VirtualOutputRemove" output_name="HOTPLUG-1"/></keybind>
    <keybind key="F9"><action name="VirtualOutputAdd" output_name="HOTPLUG-2"/></keybind>
  </keyboard>
</labwc_config>
XML
convert -size 64x64 xc:'#FF00FF' "$WORK/labwc/background.png"
printf 'swaybg -i %s -m tile >/dev/null 2>&1 &\n' "$WORK/labwc/background.png" >"$WORK/labwc/autostart"
chmod 644 "$WORK/labwc"/*

WAYLAND_NAME=""
# Runs a command as the test's user in its session: on the host (the program, the test's
# devices), or with AS_USER_IN_JUDGE set where the compositor runs.
as_user() {
    local vars=(HOME="$WORK/home" USER="$USER_NAME" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$RUN_DIR")
    [ -n "$WAYLAND_NAME" ] && vars+=(WAYLAND_DISPLAY="$WAYLAND_NAME")
    local where=()
    [ -n "${AS_USER_IN_JUDGE:-}" ] && where=("${JUDGE_RUN[@]}")
    ${AS_USER_EXEC:+exec} "${where[@]}" setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i "${vars[@]}" "$@"
}

# labwc and its tools, as the user.
in_judge() {
    AS_USER_IN_JUDGE=1 as_user "$@"
}

# Each output as NAME SCALE X,Y WIDTHxHEIGHT, one a line (wlr-randr's description of them).
outputs() {
    in_judge wlr-randr --json 2>/dev/null | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    if o["enabled"]:
        m = next(m for m in o["modes"] if m["current"])
        print(o["name"], "%g" % o["scale"], "%d,%d" % (o["position"]["x"], o["position"]["y"]), "%dx%d" % (m["width"], m["height"]))'
}

has_output() {
    outputs | grep -q "^$1 "
}

no_outputs() {
    local listed
    listed="$(outputs)" && [ -z "$listed" ]
}

# Whether the outputs are those of $@ (NAME SCALE X,Y WIDTHxHEIGHT each), in any order.
outputs_are() {
    [ "$(outputs | sort)" = "$(printf '%s\n' "$@" | sort)" ]
}

# Sets each output "NAME SCALE X,Y WIDTHxHEIGHT" of $@ in one configuration and waits for it.
set_outputs() {
    local args=() name scale pos size
    for o in "$@"; do
        read -r name scale pos size <<<"$o"
        args+=(--output "$name" --custom-mode "$size" --scale "$scale" --pos "$pos")
    done
    in_judge wlr-randr "${args[@]}" >"$WORK/randr.log" 2>&1 || fail "wlr-randr refused ${args[*]}: $(cat "$WORK/randr.log")"
    poll 30 outputs_are "$@" || fail "the outputs did not become $*: $(outputs | tr '\n' ';')"
}

# A fresh labwc with two headless outputs, the background on them and the resident devices.
start_labwc() {
    WAYLAND_NAME=""
    rm -f "$RUN_DIR"/wayland-*
    (AS_USER_EXEC=1 in_judge env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_HEADLESS_OUTPUTS=2 labwc -C "$WORK/labwc" >"$WORK/labwc.log" 2>&1) &
    LABWC_PID=$!
    poll 60 compgen -G "$RUN_DIR/wayland-*.lock" >/dev/null || fail "labwc did not start"
    WAYLAND_NAME="$(basename "$(compgen -G "$RUN_DIR/wayland-*.lock" | head -1)" .lock)"
    poll 60 has_output HEADLESS-2 || fail "labwc's outputs did not come up"
    rm -f "$WORK/devices.in"
    mkfifo "$WORK/devices.in"
    chmod 666 "$WORK/devices.in"
    as_user "$WORK/seat-devices" <"$WORK/devices.in" >"$WORK/devices.out" 2>&1 &
    exec 4>"$WORK/devices.in"
    poll 30 grep -q ready "$WORK/devices.out" || fail "the virtual devices did not come up"
}

ended() {
    ! kill -0 "$1" 2>/dev/null
}

start_program() {
    LOG="$WORK/program-$1.log"
    shift
    # The protocol log is the evidence that input reached the program before it is judged.
    # exec: the background job is the program itself, so that its id and status are the program's.
    (AS_USER_EXEC=1 as_user env WAYLAND_DEBUG=client "$WORK/mareto-wayland" "$@" >"$LOG" 2>&1) &
    PROGRAM_PID=$!
}

alive() {
    kill -0 "$PROGRAM_PID" 2>/dev/null
}

no_program() {
    ! pgrep -u "$USER_NAME" -x mareto-wayland >/dev/null
}

# Waits for the program to end; fails unless it ended with status 0.
expect_exit_0() {
    poll "$1" ended "$PROGRAM_PID" || fail "$2: the program still runs"
    local rc=0
    wait "$PROGRAM_PID" || rc=$?
    [ "$rc" -eq 0 ] || fail "$2: exit status $rc"
}

# A picture of output $1 at the scale $SHOT_SCALE (grim draws every output at the largest
# integer scale unless told) into $2.
grab() {
    in_judge grim ${SHOT_SCALE:+-s "$SHOT_SCALE"} -o "$1" - >"$2.tmp" 2>"$WORK/grim.log" && mv "$2.tmp" "$2"
}

shot_is() {
    local output="$1" scale="$2" what="$3" file="$WORK/shot-$1.png"
    grab "$output" "$file" || return 1
    identify -format '%w %h' "$file" >"$WORK/shot-size.txt"
    python3 "$HERE/shot-check.py" "$file" "$scale" "$what" >"$WORK/check.txt" 2>&1
}

# A later picture of output $1 differs from its last one judged (shot_is) where trains are.
moved_on() {
    grab "$1" "$WORK/later-$1.png" &&
        python3 "$HERE/shot-check.py" moving "$WORK/shot-$1.png" "$WORK/later-$1.png" >"$WORK/check.txt" 2>&1
}

# Trains on output $1 at scale $2 (shot-check.py), and moving; $3 names the row.
trains_move() {
    poll 60 shot_is "$1" "$2" trains || { cat "$WORK/check.txt" "$WORK/grim.log" 2>/dev/null || true; fail "$3: no trains on $1"; }
    cat "$WORK/check.txt"
    poll 30 moved_on "$1" || { cat "$WORK/check.txt" 2>/dev/null || true; fail "$3: the trains on $1 do not move"; }
    cat "$WORK/check.txt"
}

log_has() {
    grep -a -E -q -e "$1" "$LOG"
}

line_count() {
    wc -l <"$LOG"
}

# Lines of the protocol log that match $1 after line $2; received events only with $3 = events.
count_after() {
    tail -n +"$(($2 + 1))" "$LOG" | { [ "${3:-}" = events ] && grep -a -v -- ' -> ' || cat; } |
        grep -a -E -c -- "$1" || true
}

has_after() {
    [ "$(count_after "$@")" -ge 1 ]
}

layers_destroyed() {
    count_after '-> zwlr_layer_surface_v1@[0-9]+\.destroy' 0
}

# Received events only: the protocol log marks requests with "->".
events_matching() {
    count_after "$1" 0 events
}

# Waits until the program's pointer has entered its surface (the first position).
pointer_entered() {
    poll 10 log_has 'wl_pointer@[0-9]+\.enter' && return 0
    device move 0 0
    poll 20 log_has 'wl_pointer@[0-9]+\.enter'
}

# The program went on past the last line of its log that matches $1: a later step (a strip
# drawn or moved, which the output's commit shows) means its loop handled that event.
handled_after() {
    local line
    line="$(grep -a -n -E -e "$1" "$LOG" | tail -1 | cut -d: -f1)"
    [ -n "$line" ] || return 1
    has_after '-> wl_subsurface@[0-9]+\.set_position|-> wl_surface@[0-9]+\.attach' "$line"
}

# True once no process of the user's has one of the names $@; kills those there are.
gone_by_name() {
    local pids="" name
    for name in "$@"; do
        pids+=" $(pgrep -u "$USER_NAME" -x "$name" || true)"
    done
    [ -z "${pids// /}" ] && return 0
    kill $pids 2>/dev/null || true
    return 1
}

readonly TWO_OUTPUTS=("HEADLESS-1 1 0,0 1280x720" "HEADLESS-2 2 1280,0 1920x1080")

part_session() {
    start_labwc
    set_outputs "${TWO_OUTPUTS[@]}"
    # The pointer on HEADLESS-1, which no change of the outputs below moves (the removals
    # part has it on an output that moves).
    device move -8000 -8000
    device move 100 100

    echo "== two outputs of different scales: trains on both, moving, nothing else shows"
    poll 60 shot_is HEADLESS-1 1 gone || fail "the background did not come up"
    start_program trains -count 4 -speed 200
    trains_move HEADLESS-1 1 "two outputs"
    trains_move HEADLESS-2 2 "two outputs"

    echo "== a second program in the session ends at once with status 0; the first goes on"
    rc=0
    timeout 20 setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
        PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$RUN_DIR" WAYLAND_DISPLAY="$WAYLAND_NAME" \
        "$WORK/mareto-wayland" -count 1 >"$WORK/second.out" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || fail "the second program ended with status $rc: $(cat "$WORK/second.out")"
    alive || fail "the first program ended"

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

    echo "== swayidle starts it on an idle session; a key ends it"
    # exec: the background job is swayidle itself, so that killing it stops it.
    (AS_USER_EXEC=1 in_judge swayidle -w timeout 1 "$WORK/mareto-wayland -count 2" >"$WORK/swayidle.log" 2>&1) &
    IDLE_PID=$!
    poll 60 pgrep -u "$USER_NAME" -x mareto-wayland >/dev/null || fail "swayidle did not start the program"
    IDLE_PROGRAM="$(pgrep -u "$USER_NAME" -x mareto-wayland | head -1)"
    trains_move HEADLESS-1 1 "swayidle"
    trains_move HEADLESS-2 2 "swayidle"
    in_judge wtype a
    poll 20 ended "$IDLE_PROGRAM" || fail "a key did not end the program swayidle started"
    kill "$IDLE_PID"
    wait "$IDLE_PID" 2>/dev/null || true
    # swayidle may have started it again on the idle session meanwhile: what it forked is named
    # swayidle until its shell runs, then sh until the program does; none is left once all are.
    poll 20 gone_by_name swayidle sh mareto-wayland || fail "what swayidle started does not end"

    echo "== -idle 3: nothing while keys keep the session active, and no wake-up"
    # A key that changes no modifier: labwc sends modifier changes to every client with a keyboard.
    LOG="$WORK/program-idle.log"
    (AS_USER_EXEC=1 as_user env WAYLAND_DEBUG=client "$WORK/mareto-wayland" -idle 3 -count 2 >"$LOG" 2>&1) &
    IDLE_PID=$!
    poll 20 log_has '-> ext_idle_notifier_v1@[0-9]+\.get_idle_notification\(new id [^,]*, 3000,' ||
        fail "the program asked for no idle notification"
    device key $KEY_A
    poll 10 quiet_second "$IDLE_PID" 0 || fail "the program does not settle ($(wakeups "$IDLE_PID") wake-ups)"
    mark="$(line_count)"
    before="$(wakeups "$IDLE_PID")"
    for ((k = 0; k < 6; k++)); do
        device key $KEY_A
        sleep 1
    done
    active_wakeups=$(($(wakeups "$IDLE_PID") - before))
    echo "wake-ups in 6 s of an active session: $active_wakeups"
    [ "$(count_after 'get_layer_surface' "$mark")" -eq 0 ] || fail "a surface came while the session was active"
    [ "$active_wakeups" -eq 0 ] || fail "$active_wakeups wake-ups while waiting for idleness"

    # Since line $1: idled no sooner than 3 s after $2 (ms), then layer surfaces, then moving trains.
    covers_after_idle() {
        local mark="$1" start="$2"
        poll 30 has_after 'ext_idle_notification_v1@[0-9]+\.idled' "$mark" events || fail "no idled event"
        local idle_ms=$(($(date +%s%3N) - start))
        echo "idled ${idle_ms} ms after the last input (asked: 3000)"
        [ "$idle_ms" -ge 2500 ] || fail "idled after ${idle_ms} ms of 3000"
        poll 30 has_after 'get_layer_surface' "$mark" || fail "no layer surface after idled"
        trains_move HEADLESS-1 1 "idle"
        trains_move HEADLESS-2 2 "idle"
}

uncovered_since() {
    has_after '-> zwlr_layer_surface_v1@[0-9]+\.destroy' "$1"
}

echo "== idle 3 s: moving trains"
mark="$(line_count)"
device key $KEY_A
covers_after_idle "$mark" "$(date +%s%3N)"

echo "== a pointer move lifts the cover; the program stays and asks for a new notification"
mark="$(line_count)"
log_has 'wl_pointer@[0-9]+\.enter' || device move 0 0
device move 40 30
poll 20 uncovered_since "$mark" || fail "a move did not lift the cover"
ended "$IDLE_PID" && fail "the program ended with the cover"
poll 10 has_after '-> ext_idle_notifier_v1@[0-9]+\.get_idle_notification' "$mark" ||
    fail "no new idle notification after the cover"

echo "== idle 3 s again: trains; a key lifts them"
mark="$(line_count)"
device move 25 -20
covers_after_idle "$mark" "$(date +%s%3N)"
mark="$(line_count)"
device key $KEY_A
poll 20 uncovered_since "$mark" || fail "a key did not lift the cover"
ended "$IDLE_PID" && fail "the program ended with the cover"

echo "== a second idle program ends at once with status 0"
rc=0
timeout 20 setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
    PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$RUN_DIR" WAYLAND_DISPLAY="$WAYLAND_NAME" \
    "$WORK/mareto-wayland" -idle 3 >"$WORK/second.out" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "the second idle program: status $rc $(cat "$WORK/second.out")"
ended "$IDLE_PID" && fail "the first idle program ended"
# It holds the one-saver lock: the rows below start savers of their own.
kill "$IDLE_PID"
wait "$IDLE_PID" 2>/dev/null || true

echo "== an output added while it runs gets trains"
start_program hotplug -count 2
trains_move HEADLESS-2 2 "hotplug"
device key $KEY_F5
poll 30 has_output HOTPLUG-1 || fail "labwc added no output"
trains_move HOTPLUG-1 1 "added output"
alive || fail "the program ended when an output came"

echo "== an output removed while it runs loses its surface; the rest go on"
layers_gone="$(layers_destroyed)"
device key $KEY_F6
poll 30 eval '! has_output HEADLESS-2' || fail "labwc did not remove the output"
poll 30 log_has 'wl_registry@[0-9]+\.global_remove' || fail "the program was not told the output went"
poll 30 above "$layers_gone" layers_destroyed || fail "the removed output's surface was not destroyed"
poll 30 handled_after 'zwlr_layer_surface_v1@[0-9]+\.destroy' || fail "no step after the output went"
alive || fail "the program ended when an output went"
trains_move HEADLESS-1 1 "after a removal"
trains_move HOTPLUG-1 1 "after a removal"
in_judge wtype a
expect_exit_0 20 "key after an output went"

echo "== the compositor killed: the program ends and leaves nothing"
start_program killed -count 4
trains_move HOTPLUG-1 1 "before the compositor goes"
kill -KILL "$LABWC_PID"
start=$(date +%s%N)
poll 10 ended "$PROGRAM_PID" || fail "the program outlived the compositor"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
wait "$LABWC_PID" 2>/dev/null || true
LABWC_PID=""
rc=0
wait "$PROGRAM_PID" || rc=$?
echo "ended ${elapsed_ms} ms after the compositor, status $rc"
[ "$rc" -eq 0 ] || fail "status $rc after the compositor went"
[ "$elapsed_ms" -le 2000 ] || fail "the program took ${elapsed_ms} ms to end"
poll 10 no_program || fail "a program process is left"
}

part_lock() {
    echo "== the README's swayidle lines for labwc: the trains start, and the lock comes while they run"
    start_labwc
    set_outputs "${TWO_OUTPUTS[@]}"
    # The lines as a user pastes them into labwc's autostart, each timeout a 30th (300 s: 10 s,
    # time to judge the trains before the lock covers them), run in the foreground here.
    README_IDLE="$(python3 - "$HERE/../../README.md" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
block = re.search(r"autostart`:\n\n```\n(swayidle .*?) &\n```", text, re.S).group(1)
line = block.replace("\\\n", " ")
line = re.sub(r"timeout (\d+)", lambda m: "timeout %d" % (int(m.group(1)) // 30), line)
print(line)
PY
    )" || fail "no swayidle lines for labwc in the README"
    echo "$README_IDLE"
    printf '#!/bin/sh\nexport PATH="%s:$PATH"\nexec %s\n' "$WORK" "$README_IDLE" >"$WORK/idle-chain"
    chmod 755 "$WORK/idle-chain"
    (AS_USER_EXEC=1 in_judge "$WORK/idle-chain" >"$WORK/idle-chain.log" 2>&1) &
    IDLE_PID=$!
    poll 60 pgrep -u "$USER_NAME" -x mareto-wayland >/dev/null || fail "idle chain: no trains started"
    IDLE_PROGRAM="$(pgrep -u "$USER_NAME" -x mareto-wayland | head -1)"
    trains_move HEADLESS-1 1 "idle chain"
    trains_move HEADLESS-2 2 "idle chain"
    poll 30 pgrep -u "$USER_NAME" -x swaylock >/dev/null || fail "idle chain: no lock while the trains run"
    kill -0 "$IDLE_PROGRAM" 2>/dev/null || fail "idle chain: the trains ended before the lock came"
}

# Moving trains on output $1 at scale $2, whole sprites at k = $3, in the output's pixels.
trains_at_scale() {
    SHOT_SCALE="$2" trains_move "$1" "$3" "scale $2"
    [ "$(cat "$WORK/shot-size.txt")" = "1920 1080" ] || fail "the scale-$2 picture is not at the output's pixels"
}

part_fractional() {
    echo "== fractional scales: 1920x1080 at 1.25 and at 1.5, trains as whole sprites at k = 1 and k = 2"
    start_labwc
    # grim draws every output that overlaps the one it is asked for into its picture: side by side.
    set_outputs "HEADLESS-1 1.25 0,0 1920x1080" "HEADLESS-2 1.5 1536,0 1920x1080"
    start_program fractional -count 4
    # Each scale judged, whatever the other's verdict.
    local failed=""
    (trains_at_scale HEADLESS-1 1.25 1) || failed+=" 1.25"
    (trains_at_scale HEADLESS-2 1.5 2) || failed+=" 1.5"
    [ -z "$failed" ] || fail "fractional scales:$failed"
    in_judge wtype a
    expect_exit_0 20 "key at fractional scales"
}

part_removals() {
    echo "== an output in the middle removed: the one right of it moves left under the pointer, and goes on"
    start_labwc
    set_outputs "${TWO_OUTPUTS[@]}"
    # HOTPLUG-1 is placed by labwc (right of the others, 1920x1080 at scale 1), and placed
    # again when an output left of it goes; the outputs wlr-randr set keep their places.
    device key $KEY_F5
    poll 30 outputs_are "${TWO_OUTPUTS[@]}" "HOTPLUG-1 1 2240,0 1920x1080" ||
        fail "the added output is not right of the others: $(outputs | tr '\n' ';')"
    # The pointer to HOTPLUG-1's middle, from the layout's right edge, before the program starts.
    device move 8000 0
    device move -960 540
    start_program removals -count 2
    trains_move HOTPLUG-1 1 "before the removals"
    pointer_entered || fail "removals: the pointer never entered"
    layers_gone="$(layers_destroyed)"
    device key $KEY_F6
    poll 30 outputs_are "HEADLESS-1 1 0,0 1280x720" "HOTPLUG-1 1 1280,0 1920x1080" ||
        fail "HOTPLUG-1 did not move left: $(outputs | tr '\n' ';')"
    poll 30 above "$layers_gone" layers_destroyed || fail "the removed output's surface was not destroyed"
    poll 30 handled_after 'zwlr_layer_surface_v1@[0-9]+\.destroy' || alive || {
        grep -a -E 'wl_pointer@[0-9]+\.(enter|leave|motion)' "$LOG" | tail -4
        fail "the program ended when the output under the pointer moved (no move of the user's)"
    }
    poll 30 handled_after 'zwlr_layer_surface_v1@[0-9]+\.destroy' || fail "no step after the output went"
    trains_move HOTPLUG-1 1 "after the output left of it went"
    trains_move HEADLESS-1 1 "after the output right of it went"

    echo "== every output removed: it waits, and an output that comes gets trains"
    device key $KEY_F7
    device key $KEY_F8
    poll 30 no_outputs || fail "outputs are left: $(outputs | tr '\n' ';')"
    poll 30 above "$((layers_gone + 2))" layers_destroyed || fail "the last outputs' surfaces were not destroyed"
    alive || fail "the program ended with its last output"
    device key $KEY_F9
    poll 30 has_output HOTPLUG-2 || fail "labwc added no output"
    trains_move HOTPLUG-2 1 "an output after none"
    alive || fail "the program ended when an output came"
    in_judge wtype a
    expect_exit_0 20 "key after the outputs changed"
}

# Each part is a session of its own in a subshell: a failure ends its part, whose processes
# go with it, and the parts after it still run.
FAILED=()
for part in ${MARETO_TEST_PARTS:-session removals lock fractional}; do
    set +e
    (set -e; "part_$part")
    rc=$?
    set -e
    stop_session
    poll 30 eval '! pgrep -u "$USER_NAME" >/dev/null' || { echo "FAIL: the user's processes do not end"; exit 1; }
    [ "$rc" -eq 0 ] || FAILED+=("$part")
done
[ ${#FAILED[@]} -eq 0 ] || { echo "FAIL: ${FAILED[*]}"; exit 1; }
echo "PASS"
