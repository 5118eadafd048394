# Sourced by the scripts that wait for a compositor, a daemon or a program: the one way they
# wait, polling with a deadline instead of sleeping a fixed time.

# Polls "$@" every 0.1 s for up to $1 seconds; fails when the time is up.
poll() {
    local seconds="$1"
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}
