#!/usr/bin/env bash
# Measures the Wayland program beside the X11 hack, one after the other, at the same size
# (1920x1080) with four trains: the CPU time each program used (all its threads, from the
# scheduler's account), its peak resident memory, and its display server's CPU meanwhile
# (sway's headless backend with the pixman renderer; Xvfb).
# sway refuses to run as root: the script makes an ordinary user for it, and removes it.
#   tools/measure-wayland.sh [seconds] [runs]      (default 20 s, 1 run of each; as root)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
source tools/deps.sh
mareto_install_deps
DURATION="${1:-20}"
RUNS="${2:-1}"
[ "$(id -u)" -eq 0 ] || { echo "measure-wayland.sh: run as root (it makes the compositor's user)"; exit 1; }
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target mareto mareto-wayland >/dev/null

source "$ROOT/tests/common/test-user.sh"
sweep_stale_users mareto-measure
USER_NAME="mareto-measure-$$"
WORK="$(mktemp -d /tmp/mareto-measure.XXXXXX)"
SERVER_PID=""
cleanup() {
    set +e
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    for pid in $(pgrep -u "$USER_NAME" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    id "$USER_NAME" >/dev/null 2>&1 && userdel -r "$USER_NAME" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

source "$ROOT/tests/common/poll.sh"

useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
chmod 755 "$WORK"
install -m 755 build/linux/mareto-wayland "$WORK/mareto-wayland"
RUN_DIR="$WORK/run"
install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$RUN_DIR"
printf 'output HEADLESS-1 mode 1920x1080 scale 1\n' >"$WORK/config"
chmod 644 "$WORK/config"

# The command line that runs a command as the compositor's user, as an array (GNU time runs it).
user_cmd() {
    USER_CMD=(setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i
        HOME="$WORK/home" USER="$USER_NAME" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$RUN_DIR" "$@")
}

as_user() {
    user_cmd "$@"
    ${AS_USER_EXEC:+exec} "${USER_CMD[@]}"
}

HZ=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }

# measure NAME SERVER_NAME COMMAND...: the program for the whole window, read just before it is
# ended; GNU time gives its peak memory.
measure() {
    local name="$1" server="$2"
    shift 2
    local s0 s1 tpid pid ns
    s0=$(ticks "$SERVER_PID")
    /usr/bin/time -f '%M' -o "$WORK/time" "$@" &
    tpid=$!
    sleep "$DURATION"
    pid=$(pgrep -P "$tpid" | head -1)
    ns=$(run_ns "$pid")
    kill -TERM "$pid" 2>/dev/null || true
    wait "$tpid" || true
    s1=$(ticks "$SERVER_PID")
    awk -v n="$name" -v c="$ns" -v r="$(tail -1 "$WORK/time")" -v sn="$server" -v s=$((s1 - s0)) -v hz="$HZ" 'BEGIN {
        printf "%-34s cpu %6.3f s | peak RSS %5.1f MiB | %-5s cpu %6.2f s\n", n, c / 1e9, r / 1024, sn, s / hz }'
}

start_sway() {
    (AS_USER_EXEC=1 as_user env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_HEADLESS_OUTPUTS=1 sway -c "$WORK/config" >"$WORK/sway.log" 2>&1) &
    SERVER_PID=$!
    poll 60 compgen -G "$RUN_DIR/wayland-*.lock" >/dev/null || { echo "sway did not start"; exit 1; }
    WAYLAND_NAME="$(basename "$(compgen -G "$RUN_DIR/wayland-*.lock" | head -1)" .lock)"
}

start_xvfb() {
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    SERVER_PID=$!
    exec 3>&-
    poll 60 test -s "$WORK/display" || { echo "Xvfb did not start"; exit 1; }
    export DISPLAY=":$(head -1 "$WORK/display")"
}

stop_server() {
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=""
}

echo "${DURATION} s each at 1920x1080, four trains, load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for _ in $(seq 1 "$RUNS"); do
    start_sway
    user_cmd WAYLAND_DISPLAY="$WAYLAND_NAME" "$WORK/mareto-wayland" -count 4
    measure "mareto-wayland -count 4 (sway)" sway "${USER_CMD[@]}"
    stop_server
    start_xvfb
    measure "mareto -root -count 4 (Xvfb)" Xvfb build/linux/mareto -root -count 4
    stop_server
done
