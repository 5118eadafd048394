#!/usr/bin/env bash
# ctest in the test guest: arguments as for ctest, run in the project folder with the
# guest's Wine prefix on an Xvfb of the guest's own. Exits with ctest's status, or fails
# when the guest gives no result.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
exec bash "$HERE/run.sh" -- bash -c '
    export WINEPREFIX=/opt/wineprefix
    source tools/wine-env.sh
    mareto_xvfb_start 1920x1080x24 || exit 1
    # One Wine session for all the tests: under emulation its start costs most of a minute.
    # Its service processes and desktop outlive every test and keep the standard error they
    # started with; started by a test, they would hold its pipe and ctest would wait on it
    # for ever. So they start here, on /dev/null: rundll32 opens a window, and with it the
    # desktop.
    /usr/lib/wine/wineserver -p
    /usr/lib/wine/wine64 rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
    pgrep -f "explorer.exe" >/dev/null || echo "guest: no Wine desktop before the tests" >&2
    mareto_wine_settle
    ctest "$@"
    rc=$?
    mareto_xvfb_stop
    exit $rc' ctest "$@"
