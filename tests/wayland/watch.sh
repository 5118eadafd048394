# Sourced by the Wayland judges: what they count while they wait. poll (poll.sh) runs its
# command afresh each time, so a count waited on is a function here, never a number put in
# poll's own arguments (that would be counted once, before the wait).

# Whether the number the command "$@" prints is above $1.
above() {
    local least="$1"
    shift
    [ "$("$@")" -gt "$least" ]
}

# The test's device program (fd 4 writes to it, it answers "ok" a line in WORK/devices.out):
# sends one command and waits until the compositor has handled it.
device() {
    local before
    before="$(answers)"
    echo "$*" >&4
    poll 30 above "$before" answers || fail "device command $* not handled"
}

answers() {
    grep -c '^ok' "$WORK/devices.out" || true
}

# Every wake-up of process $1's threads: the context switches the kernel counted for them.
wakeups() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# Process $1's wake-ups in the next $2 seconds.
wakeups_in() {
    local before
    before="$(wakeups "$1")"
    sleep "$2"
    echo $(($(wakeups "$1") - before))
}

# At most $2 wake-ups of process $1 in the next second.
quiet_second() {
    [ "$(wakeups_in "$1" 1)" -le "$2" ]
}

# Motion: with a picture of trains at $1 already judged, polls until another one the command
# "${@:2}" takes to $1 (and judges as trains) differs from it where trains are; the verdict is
# in WORK/moving.txt. A saver frozen on its first frame, or one gone black, never passes.
moves() {
    local shot="$1"
    shift
    cp "$shot" "$shot.before"
    poll 30 _moved_from "$shot" "$@"
}

_moved_from() {
    local shot="$1"
    shift
    "$@" && python3 "$(dirname "${BASH_SOURCE[0]}")/shot-check.py" moving "$shot.before" "$shot" >"$WORK/moving.txt" 2>&1
}
