#!/usr/bin/env bash
# Measures the saver against the floor program (bench/floor) in one run, under the same
# Wine and X server: CPU time per second of running (the program itself, wineserver and the
# X server), peak memory, and the time from a key press to process exit; on a screen of each
# size given (default: 1920x1080, and 11520x2160 as wide as three 4K monitors).
#   tools/measure.sh [seconds] [WxH...]      (default 20 seconds)
source "$(dirname "$0")/common.sh"
DURATION="${1:-20}"
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(1920x1080 11520x2160)
mareto_build_saver FloorSaver >/dev/null
WORK="$(mktemp -d)"
trap 'mareto_xvfb_stop; rm -rf "$WORK"' EXIT
cp build/win64/src/app/Mareto64.scr "$WORK/"
cp build/win64/bench/floor/FloorSaver.exe "$WORK/"
printf '[Scrsrv_Main]\r\nFormation=4\r\nAddition=100\r\n' >"$WORK/Mareto64.ini"
mareto_wine_prefix
HZ=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The program's process: of those its launcher started whose command line names it (Wine's
# loader can be one for a while; Wine's own services are others), the one with the most
# memory. Fails when none appears within 20 s.
find_pid() {
    local end=$((SECONDS + 20)) p
    while [ $SECONDS -lt $end ]; do
        p=$(for q in $(mareto_process_tree "$1"); do
            tr '\0' ' ' 2>/dev/null <"/proc/$q/cmdline" | grep -qF "$2" || continue
            echo "$(awk '/VmRSS/ {print $2}' "/proc/$q/status" 2>/dev/null || echo 0) $q"
        done | sort -rn | head -1 | cut -d' ' -f2)
        [ -n "$p" ] && { echo "$p"; return 0; }
        sleep 0.1
    done
    echo "no process of $2 appeared" >&2
    return 1
}

measure() {
    local name="$1" exe="$2"
    shift 2
    "$WINE64" "$WORK/$exe" "$@" &
    local launcher=$!
    local pid
    find_pid "$launcher" "$exe" >/dev/null
    sleep 4  # start-up and the first steps are not what we measure
    pid=$(find_pid "$launcher" "$exe")
    local ws
    ws=$(mareto_wineserver_pid) || { echo "no wineserver runs for $WINEPREFIX" >&2; exit 1; }
    local p0 w0 x0 t0 p1 w1 x1 t1
    p0=$(ticks "$pid"); w0=$(ticks "$ws"); x0=$(ticks "$MARETO_XVFB_PID"); t0=$(date +%s.%N)
    sleep "$DURATION"
    p1=$(ticks "$pid"); w1=$(ticks "$ws"); x1=$(ticks "$MARETO_XVFB_PID"); t1=$(date +%s.%N)
    local hwm
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    local k0 k1
    k0=$(date +%s%N)
    xdotool key space
    mareto_wait_gone "$pid" 30 || { echo "$name did not end within 30 s of a key press" >&2; exit 1; }
    k1=$(date +%s%N)
    mareto_wait_gone "$launcher" 30 || { echo "the launcher of $name did not end" >&2; exit 1; }
    wait "$launcher" 2>/dev/null || true
    awk -v n="$name" -v p=$((p1 - p0)) -v w=$((w1 - w0)) -v x=$((x1 - x0)) -v hz="$HZ" -v t0="$t0" -v t1="$t1" \
        -v hwm="$hwm" -v k=$(((k1 - k0) / 1000000)) 'BEGIN {
        s = t1 - t0;
        printf "%-12s cpu/s: program %5.1f ms  wineserver %5.1f ms  X %5.1f ms  total %5.1f ms | peak RSS %6.1f MiB | key→exit %4d ms\n",
            n, 1000*p/hz/s, 1000*w/hz/s, 1000*x/hz/s, 1000*(p+w+x)/hz/s, hwm/1024, k }'
}

for size in "${SIZES[@]}"; do
    mareto_xvfb_start "${size}x24"
    echo "$size, 4 trains, ${DURATION} s each, under $("$WINE64" --version)"
    measure "floor" FloorSaver.exe
    measure "Mareto64" Mareto64.scr /s
    mareto_xvfb_stop
done
