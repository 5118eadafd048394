#!/usr/bin/env bash
# Measures the Wayland program beside the X11 hack, both running at once over the same
# seconds, at the same size (1920x1080) with four trains: the CPU time each program used (all
# its threads, from the scheduler's account), its peak resident memory, and its display
# server's CPU meanwhile (sway's headless backend with the pixman renderer; Xvfb). Side by
# side, because a virtual machine's neighbours move one run's figures by a fifth: whatever
# slows one program in a window slows the other too. Several runs give medians.
# sway refuses to run as root: the script makes an ordinary user for it, and removes it.
#   tools/measure-wayland.sh [seconds] [runs] [scale]   (default 20 s, 1 run, scale 1; as root)
# At a scale such as 1.5 the Wayland program draws on one buffer of the output's pixels.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
source tools/deps.sh
mareto_install_deps
DURATION="${1:-20}"
RUNS="${2:-1}"
SCALE="${3:-1}"
[ "$(id -u)" -eq 0 ] || { echo "measure-wayland.sh: run as root (it makes the compositor's user)"; exit 1; }
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target mareto mareto-wayland mareto_seat_devices >/dev/null

source "$ROOT/tests/common/test-user.sh"
sweep_stale_users mareto-measure
USER_NAME="mareto-measure-$$"
WORK="$(mktemp -d /tmp/mareto-measure.XXXXXX)"
SWAY_PID=""
XVFB_PID=""
cleanup() {
    set +e
    stop_servers
    for pid in $(pgrep -u "$USER_NAME" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    id "$USER_NAME" >/dev/null 2>&1 && userdel -r "$USER_NAME" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

source "$ROOT/tests/common/poll.sh"

useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
chmod 755 "$WORK"
install -m 755 build/linux/mareto-wayland "$WORK/mareto-wayland"
install -m 755 build/linux/tests/wayland/mareto_seat_devices "$WORK/seat-devices"
RUN_DIR="$WORK/run"
install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$RUN_DIR"
printf 'output HEADLESS-1 mode 1920x1080 scale %s\n' "$SCALE" >"$WORK/config"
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

# started KEY LABEL SERVER_PID COMMAND...: starts COMMAND under GNU time (for its peak memory)
# and notes where its server's CPU count stood.
declare -A TIME_PID LABEL SERVER_OF SERVER_START
started() {
    local key="$1"
    LABEL[$key]="$2"
    SERVER_OF[$key]="$3"
    SERVER_START[$key]=$(ticks "$3")
    shift 3
    /usr/bin/time -f '%M' -o "$WORK/time-$key" "$@" &
    TIME_PID[$key]=$!
}

# The programs' CPU, read together just before they are ended, and their servers' meanwhile.
finish() {
    local key pid
    declare -A used
    for key in "${!TIME_PID[@]}"; do
        pid=$(pgrep -P "${TIME_PID[$key]}" | head -1)
        used[$key]=$(run_ns "$pid")
    done
    for key in "${!TIME_PID[@]}"; do
        pid=$(pgrep -P "${TIME_PID[$key]}" | head -1)
        kill -TERM "$pid" 2>/dev/null || true
        wait "${TIME_PID[$key]}" || true
    done
    for key in wayland x11; do
        awk -v n="${LABEL[$key]}" -v c="${used[$key]}" -v r="$(tail -1 "$WORK/time-$key")" \
            -v s=$(($(ticks "${SERVER_OF[$key]}") - ${SERVER_START[$key]})) -v hz="$HZ" 'BEGIN {
            printf "%-34s cpu %6.3f s | peak RSS %5.1f MiB | server cpu %6.2f s\n", n, c / 1e9, r / 1024, s / hz
            printf "%s\t%.3f\t%.1f\t%.2f\n", n, c / 1e9, r / 1024, s / hz >>"/dev/fd/3" }' 3>>"$WORK/results"
    done
    TIME_PID=()
}
# The median of each figure over the runs, per program: one run's figures swing by a tenth.
medians() {
    awk -F '\t' '{ key = $1; n[key]++; cpu[key, n[key]] = $2; rss[key, n[key]] = $3; srv[key, n[key]] = $4 }
        function median(a, k, c,    i, j, t, v) {
            for (i = 1; i <= c; i++) v[i] = a[k, i]
            for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            return c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
        }
        END { for (k in n) printf "%-34s cpu %6.3f s | peak RSS %5.1f MiB | server cpu %6.2f s   (median of %d)\n", k, median(cpu, k, n[k]), median(rss, k, n[k]), median(srv, k, n[k]), n[k] }' "$WORK/results" | sort -r
}

start_sway() {
    (AS_USER_EXEC=1 as_user env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_HEADLESS_OUTPUTS=1 sway -c "$WORK/config" >"$WORK/sway.log" 2>&1) &
    SWAY_PID=$!
    poll 60 compgen -G "$RUN_DIR/wayland-*.lock" >/dev/null || { echo "sway did not start"; exit 1; }
    WAYLAND_NAME="$(basename "$(compgen -G "$RUN_DIR/wayland-*.lock" | head -1)" .lock)"
    # A headless sway has no input device, and the program refuses a seat that could not
    # end it: the tests' virtual pointer and keyboard, idle while it runs.
    rm -f "$WORK/devices.in"
    mkfifo -m 666 "$WORK/devices.in"
    as_user env WAYLAND_DISPLAY="$WAYLAND_NAME" "$WORK/seat-devices" <"$WORK/devices.in" >"$WORK/devices.out" 2>&1 &
    exec 4>"$WORK/devices.in"
    poll 30 grep -q ready "$WORK/devices.out" || { echo "the virtual devices did not come up"; exit 1; }
}

start_xvfb() {
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    poll 60 test -s "$WORK/display" || { echo "Xvfb did not start"; exit 1; }
    export DISPLAY=":$(head -1 "$WORK/display")"
}

stop_servers() {
    local pid
    exec 4>&- 2>/dev/null || true
    for pid in $SWAY_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    SWAY_PID=""
    XVFB_PID=""
    rm -f "$WORK/display" "$RUN_DIR"/wayland-*
}

echo "${DURATION} s, both at once, at 1920x1080 (Wayland at scale $SCALE), four trains each; load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for _ in $(seq 1 "$RUNS"); do
    start_sway
    start_xvfb
    user_cmd WAYLAND_DISPLAY="$WAYLAND_NAME" "$WORK/mareto-wayland" -count 4
    started wayland "mareto-wayland -count 4 (sway)" "$SWAY_PID" "${USER_CMD[@]}"
    started x11 "mareto -root -count 4 (Xvfb)" "$XVFB_PID" build/linux/mareto -root -count 4
    sleep "$DURATION"
    finish
    stop_servers
done
[ "$RUNS" -gt 1 ] && medians
