#!/usr/bin/env bash
# Measures the Linux hack beside two of the daemon's own hacks, one after the other on the same
# Xvfb (1920x1080x24): the CPU time each process used (all its threads, from the scheduler's
# account), its peak resident memory, and the X server's CPU meanwhile (the same account: the
# tick-sampled times are only good to 10 ms, a tenth of what the X server spends on a hack);
# and a floor for scale: a program that does nothing but sleep 10 ms at a time.
#   tools/measure-x11.sh [seconds] [runs]      (default 20 s, 1 run of each)
# MARETO_BASELINE=path/to/an/earlier/mareto adds that build to each round, right after this one.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
source tools/deps.sh
mareto_install_deps
DURATION="${1:-20}"
RUNS="${2:-1}"
HACKS=/usr/libexec/xscreensaver
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target mareto >/dev/null

WORK="$(mktemp -d)"
XVFB_PID=""
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 1 600); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] && kill -0 "$XVFB_PID" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$WORK/display")"
cat >"$WORK/floor.cpp" <<'CPP'
#include <chrono>
#include <thread>
int main() {
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
CPP
g++ -O2 -o "$WORK/floor" "$WORK/floor.cpp"
# CPU time of every thread of a live process, in nanoseconds: the scheduler's own account,
# where the tick-sampled user and system times are only good to 10 ms.
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# The process runs for the whole window and is read just before it is ended; GNU time gives
# its peak memory and the coarse user/system split.
measure() {
    local name="$1"
    shift
    local x0 x1 tpid pid ns
    x0=$(run_ns "$XVFB_PID")
    /usr/bin/time -f '%U %S %M' -o "$WORK/time" "$@" &
    tpid=$!
    sleep "$DURATION"
    pid=$(pgrep -P "$tpid" | head -1)
    ns=$(run_ns "$pid")
    kill -TERM "$pid" 2>/dev/null || true
    wait "$tpid" || true
    x1=$(run_ns "$XVFB_PID")
    read -r user sys rss < <(tail -1 "$WORK/time")
    awk -v n="$name" -v c="$ns" -v u="$user" -v s="$sys" -v r="$rss" -v x=$((x1 - x0)) 'BEGIN {
        printf "%-28s cpu %6.3f s (user %5.2f, system %5.2f) | peak RSS %6.1f MiB | X server cpu %6.3f s | both %6.3f s\n",
            n, c / 1e9, u, s, r / 1024, x / 1e9, (c + x) / 1e9 }'
}

# The server's first drawing costs it more (its frame buffer's pages, first uses of its code
# paths): each program runs a moment unmeasured first, so that no round charges it to the
# program that happens to come first.
warm() {
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 2
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
warm build/linux/mareto -root -count 4
warm "$HACKS/popsquares" -root
warm "$HACKS/slidescreen" -root

echo "${DURATION} s each at 1920x1080, load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for _ in $(seq 1 "$RUNS"); do
    measure "mareto -root -count 4" build/linux/mareto -root -count 4
    if [ -n "${MARETO_BASELINE:-}" ]; then
        measure "baseline mareto" "$MARETO_BASELINE" -root -count 4
    fi
    measure "popsquares -root" "$HACKS/popsquares" -root
    measure "slidescreen -root" "$HACKS/slidescreen" -root
    measure "floor: 10 ms sleeps" "$WORK/floor"
done
