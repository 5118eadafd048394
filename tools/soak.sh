#!/usr/bin/env bash
# Soak: runs the saver under Wine on a small screen, four trains at the top speed, for long
# enough to see thousands of turn-backs, and reports whether what it holds stays flat: GDI
# and USER objects and handles as Windows counts them (where Wine answers), its working set
# and private bytes, and, seen from Linux, the resident memory and open files of its process.
# A report, not a test: it never fails on the figures.
#   tools/soak.sh [seconds] [sample seconds] [warm-up seconds]    (default 1200, 15, 60)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
# A prefix of its own, so that a soak and the test command can run side by side.
export WINEPREFIX="${WINEPREFIX:-$ROOT/build/wineprefix-soak}"
source tools/deps.sh
source tools/wine-env.sh
mareto_install_deps
DURATION="${1:-1200}"
INTERVAL="${2:-15}"
WARMUP="${3:-60}"

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc)" --target Mareto SoakProbe >/dev/null
WORK="$(mktemp -d)"
SAMPLER=""
PROBE=""
cleanup() {
    [ -n "$SAMPLER" ] && kill "$SAMPLER" 2>/dev/null
    [ -n "$PROBE" ] && kill "$PROBE" 2>/dev/null
    mareto_xvfb_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
cp build/win64/src/app/Mareto64.scr "$WORK/"
cp build/win64/tools/soak/SoakProbe.exe "$WORK/"
printf '[Scrsrv_Main]\r\nFormation=4\r\nAddition=300\r\n' >"$WORK/Mareto64.ini"
mareto_wine_prefix
# Taller than 600 pixels, so four trains run; narrow, so that they turn back often.
mareto_xvfb_start 480x640x24

echo "Soak: ${DURATION} s on a 480x640 screen, 4 trains, maximum speed 300, under $("$WINE64" --version)"
echo
"$WINE64" "$WORK/SoakProbe.exe" "Z:${WORK//\//\\}\\Mareto64.scr" "$DURATION" "$INTERVAL" "$WARMUP" &
PROBE=$!

# The saver's Linux process, sampled from outside: resident KiB and open files. Wine starts a
# process the probe creates apart from the probe's own (it is not the probe's child), so it is
# found as the one that runs this run's copy of the saver, in its folder of its own.
(
    pid=""
    for _ in $(seq 1 600); do
        for q in $(pgrep -f -- "$(basename "$WORK")" || true); do
            tr '\0' ' ' 2>/dev/null <"/proc/$q/cmdline" | grep -q 'Mareto64\.scr"\? /s' && pid="$q"
        done
        [ -n "$pid" ] && break
        sleep 0.1
    done
    [ -n "$pid" ] || { echo "the saver's process did not appear within 60 s" >&2; exit 1; }
    start=$(date +%s)
    while [ -r "/proc/$pid/status" ]; do
        rss="$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)"
        fds="$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)"
        [ -n "$rss" ] && echo "$(($(date +%s) - start)) $rss $fds"
        sleep "$INTERVAL"
    done
) >"$WORK/host.txt" &
SAMPLER=$!

# The probe ends the saver after DURATION; a run far beyond that has hung.
if ! mareto_wait_gone "$PROBE" $((DURATION + WARMUP + 120)); then
    echo "the soak probe did not end within $((DURATION + WARMUP + 120)) s" >&2
    exit 1
fi
set +e
wait "$PROBE"
rc=$?
set -e
PROBE=""
kill "$SAMPLER" 2>/dev/null || true
wait "$SAMPLER" 2>/dev/null || true
SAMPLER=""

echo
echo "Seen from Linux, after ${WARMUP} s of warm-up:"
awk -v warm="$WARMUP" '
    $1 >= warm { n++; t[n] = $1; rss[n] = $2; fds[n] = $3 }
    function report(name, v, tolerance,    q, i, first, last, lo, hi) {
        if (n == 0) { printf "%-14s no samples\n", name; return }
        q = int(n / 4); if (q < 1) q = 1
        first = 0; last = 0; lo = v[1]; hi = v[1]
        for (i = 1; i <= q; i++) first += v[i]
        for (i = n - q + 1; i <= n; i++) last += v[i]
        for (i = 1; i <= n; i++) { if (v[i] < lo) lo = v[i]; if (v[i] > hi) hi = v[i] }
        first /= q; last /= q
        printf "%-14s first quarter %10.1f  last quarter %10.1f  change %+9.1f  min %8d  max %8d  %s\n",
            name, first, last, last - first, lo, hi, (last - first <= tolerance) ? "flat" : "GROWS"
    }
    END {
        report("resident KiB", rss, 1024)
        report("open files", fds, 0)
    }' "$WORK/host.txt"
exit "$rc"
