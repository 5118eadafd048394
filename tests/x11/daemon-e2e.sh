#!/usr/bin/env bash
# The hack under Debian's XScreenSaver daemon on an Xvfb of its own: a .xscreensaver that names
# only this hack; "xscreensaver-command -activate" puts trains in at most four lanes of at most
# 52 rows within seconds, drawn on the daemon's window; "-deactivate" leaves no hack process.
# The daemon refuses to run as root: the test makes an ordinary user for it (so it needs root).
#   daemon-e2e.sh MARETO_BINARY [SCREENSHOT.png]
# Exit 77 (skipped) without root or without the daemon.
set -euo pipefail
BINARY="$1"
SHOT="${2:-}"
SKIP=77

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making the daemon's user needs root"
    exit $SKIP
fi
for tool in xscreensaver xscreensaver-command Xvfb xwd convert useradd setpriv; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $SKIP; }
done

# ctest ends a test that overruns its TIMEOUT with SIGKILL, which no trap sees: the run ends
# itself before that (DEADLINE, well inside the TIMEOUT in CMakeLists.txt) and cleans up, and
# each run first removes what a run killed outright left behind, through the record it kept.
DEADLINE="${MARETO_E2E_DEADLINE:-240}"
for record in /tmp/mareto-e2e.*/run; do
    [ -f "$record" ] || continue
    owner="$(awk '$1 == "owner" { print $2 }' "$record")"
    [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null && continue
    old_user="$(awk '$1 == "user" { print $2 }' "$record")"
    old_xvfb="$(awk '$1 == "xvfb" { print $2 }' "$record")"
    echo "removing what an earlier run left: user ${old_user:-none}, X server ${old_xvfb:-none}"
    if [ -n "$old_user" ] && id "$old_user" >/dev/null 2>&1; then
        for pid in $(pgrep -u "$old_user" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
        userdel -r "$old_user" >/dev/null 2>&1 || true
    fi
    if [ -n "$old_xvfb" ] && [ "$(cat "/proc/$old_xvfb/comm" 2>/dev/null)" = Xvfb ]; then
        kill "$old_xvfb" 2>/dev/null || true
    fi
    rm -rf "$(dirname "$record")"
done

USER_NAME="mareto-e2e-$$"
WORK="$(mktemp -d /tmp/mareto-e2e.XXXXXX)"
echo "owner $$" >"$WORK/run"
XVFB_PID=""
DAEMON_PID=""
WATCHDOG_PID=""
cleanup() {
    set +e
    if [ -n "$WATCHDOG_PID" ]; then
        for pid in $(pgrep -P "$WATCHDOG_PID" 2>/dev/null); do kill "$pid" 2>/dev/null; done
        kill "$WATCHDOG_PID" 2>/dev/null
    fi
    [ -n "$DAEMON_PID" ] && kill "$DAEMON_PID" 2>/dev/null && wait "$DAEMON_PID" 2>/dev/null
    # The hack ends with the daemon; one that did not would keep userdel from working.
    for pid in $(pgrep -u "$USER_NAME" 2>/dev/null); do kill -KILL "$pid"; done
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    id "$USER_NAME" >/dev/null 2>&1 && userdel -r "$USER_NAME" >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'echo "ended by SIGTERM (the run allows itself ${DEADLINE} s)"; exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
# The watchdog signals this shell only while it is still this run (a process id can be reused).
SELF="$(tr '\0' ' ' </proc/$$/cmdline)"
(
    sleep "$DEADLINE"
    [ "$(tr '\0' ' ' </proc/$$/cmdline 2>/dev/null)" = "$SELF" ] && kill -TERM $$
) >/dev/null 2>&1 &
WATCHDOG_PID=$!

source "$(cd "$(dirname "$0")/../common" && pwd)/poll.sh"

echo "user $USER_NAME" >>"$WORK/run"
useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$USER_NAME"
chmod 755 "$WORK"
install -m 755 "$BINARY" "$WORK/mareto"
HOME_DIR="$WORK/home"
cat >"$HOME_DIR/.xscreensaver" <<CONF
timeout:	0:30:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
mode:		one
selected:	0
programs:	$WORK/mareto -root -count 4 -speed 200
CONF
chown "$USER_NAME:" "$HOME_DIR/.xscreensaver"

# -ac: the daemon's user connects to the root's server.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset -ac >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
echo "xvfb $XVFB_PID" >>"$WORK/run"
exec 3>&-
poll 60 test -s "$WORK/display" || { echo "Xvfb did not start"; exit 1; }
DISPLAY_NAME=":$(head -1 "$WORK/display")"

as_user() {
    setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- \
        env -i HOME="$HOME_DIR" USER="$USER_NAME" DISPLAY="$DISPLAY_NAME" PATH=/usr/bin:/bin "$@"
}

as_user xscreensaver -no-splash -verbose >"$WORK/daemon.log" 2>&1 &
DAEMON_PID=$!
poll 60 as_user xscreensaver-command -version >/dev/null 2>&1 || {
    echo "the daemon did not answer"
    cat "$WORK/daemon.log"
    exit 1
}

hack_pid() { pgrep -u "$USER_NAME" -x mareto | head -1 || true; }
hack_running() { [ -n "$(hack_pid)" ]; }
hack_gone() { [ -z "$(hack_pid)" ]; }
# Lanes: the fewest bands of 52 rows that hold every row that is not black; passes with one to
# $1 (default 4) of them.
lanes() {
    local most="${1:-4}"
    xwd -root -silent -display "$DISPLAY_NAME" >"$WORK/shot.xwd" || return 1
    convert "xwd:$WORK/shot.xwd" -colorspace gray -scale '1x720!' -depth 8 txt:- |
        awk -F'[ ,:()]+' 'NR > 1 && $4 > 0 { row = NR - 2; if (!seen || row >= top + 52) { lanes++; top = row; seen = 1 } }
            END { print lanes + 0 }' >"$WORK/lanes"
    read -r LANES <"$WORK/lanes"
    [ "$LANES" -ge 1 ] && [ "$LANES" -le "$most" ]
}
at_least_three_lanes() { lanes && [ "$LANES" -ge 3 ]; }

as_user xscreensaver-command -activate >/dev/null
poll 60 hack_running || { echo "the daemon did not start the hack"; cat "$WORK/daemon.log"; ps -u "$USER_NAME" -o pid,stat,comm,args; exit 1; }
PID="$(hack_pid)"
tr '\0' '\n' <"/proc/$PID/environ" | grep -q '^XSCREENSAVER_WINDOW=' ||
    { echo "the hack was not given the daemon's window"; exit 1; }
if ! poll 60 lanes; then
    echo "trains need $(cat "$WORK/lanes") lanes of 52 rows, not one to four"
    exit 1
fi
echo "trains in $LANES lane(s), drawn by process $PID on the daemon's window"
if [ -n "$SHOT" ]; then
    poll 60 at_least_three_lanes || true
    convert "xwd:$WORK/shot.xwd" "$SHOT" && echo "screenshot with $LANES lane(s): $SHOT"
fi

as_user xscreensaver-command -deactivate >/dev/null
poll 30 hack_gone || { echo "the hack is still running after -deactivate"; exit 1; }
kill -0 "$PID" 2>/dev/null && { echo "process $PID is still there"; exit 1; }
echo "deactivated: no hack process left"
