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
    /usr/lib/wine/wineserver -p
    ctest "$@"
    rc=$?
    mareto_xvfb_stop
    exit $rc' ctest "$@"
