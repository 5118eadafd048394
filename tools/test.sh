#!/usr/bin/env bash
# Builds everything and runs every test: the native core (plain, ASan+UBSan, TSan), the
# fuzzers briefly, the shipping 32-bit saver's static checks, the Linux hack, the Windows
# tests under wine64 on an X server of its own, and the 32-bit tests on the shipped saver in
# a VM. Installs missing packages first.
source "$(dirname "$0")/common.sh"

PASSED=0
FAILED=0
FAILED_SUITES=()

# Runs ctest and adds its counts to the totals.
run_ctest() {
    local name="$1"
    shift
    local log="build/ctest-$name.log"
    set +e
    ctest "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    set -e
    local line
    line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)"
    if [ -n "$line" ]; then
        local failed total
        failed="$(sed -E 's/.*passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
        total="$(sed -E 's/.*passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
        PASSED=$((PASSED + total - failed))
        FAILED=$((FAILED + failed))
    elif [ "$rc" -ne 0 ]; then
        FAILED=$((FAILED + 1))
    fi
    # A judge skipped for want of a tool would pass unseen: in CI, where every tool is
    # installed, a skip is a failure.
    local skipped
    skipped="$(grep -c -E '\*\*\*Skipped' "$log" || true)"
    if [ "${CI:-}" = true ] && [ "$skipped" -gt 0 ]; then
        echo "CI: $skipped test(s) of $name skipped"
        PASSED=$((PASSED - skipped))
        FAILED=$((FAILED + skipped))
        rc=1
    fi
    [ "$rc" -eq 0 ] || FAILED_SUITES+=("$name")
}

build() {
    local preset="$1"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
}

echo "== native"
build native
run_ctest native --preset native -j "$(nproc)"

echo "== native with AddressSanitizer and UndefinedBehaviorSanitizer"
build native-asan
run_ctest native-asan --preset native-asan -j "$(nproc)"

echo "== native with ThreadSanitizer"
build native-tsan
TSAN_OPTIONS="halt_on_error=1" run_ctest native-tsan --preset native-tsan -j "$(nproc)"

echo "== fuzzers"
build fuzz
run_ctest fuzz --preset fuzz

echo "== shipping savers (dist)"
cmake --workflow --preset dist
set +e
bash tools/check-dist.sh
rc=$?
set -e
if [ $rc -eq 0 ]; then PASSED=$((PASSED + 1)); else FAILED=$((FAILED + 1)); FAILED_SUITES+=(dist); fi

echo "== Linux programs: the X11 hack (Xvfb, the real daemon) and the Wayland program (sway, weston, GNOME Shell)"
build linux
# The Debian 13 root its judges run newer compositors in: made once per machine (minutes,
# cold), here rather than inside the first test that needs it, so that no test's timeout
# has to hold the build and the judges that share it do not queue on its lock.
bash tools/debian13/build.sh >/dev/null || echo "the Debian 13 root could not be made: its judges will fail"
run_ctest linux --preset linux -j 2

echo "== Windows tests under wine64"
build win64
mareto_wine_prefix
mareto_xvfb_start 1920x1080x24
trap mareto_xvfb_stop EXIT
run_ctest win64 --preset win64 -j 2
mareto_xvfb_stop
trap - EXIT

echo "== 32-bit saver in the guest VM"
# The i686 tests and the shipped dist/Mareto.scr under 32-bit Wine, in a VM (tools/guest)
# whose kernel runs 32-bit code; ctest runs there and run_ctest reads its summary here. The
# guest is built once per machine (about 10 minutes); MARETO_GUEST_TESTS=0 leaves it out.
if [ "${MARETO_GUEST_TESTS:-1}" = 1 ]; then
    build win32-tests
    ctest() { bash tools/guest/ctest.sh "$@"; }
    run_ctest win32-guest --preset win32-tests -j 2
    unset -f ctest
else
    echo "skipped (MARETO_GUEST_TESTS=0)"
fi

echo
if [ ${#FAILED_SUITES[@]} -gt 0 ]; then
    echo "Failing suites: ${FAILED_SUITES[*]}"
fi
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ] && [ ${#FAILED_SUITES[@]} -eq 0 ]
