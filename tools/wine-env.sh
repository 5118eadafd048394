# Sourced by the scripts that run Windows programs: sets up the Wine environment, a prefix
# of the project's own (created once, with a CJK font linked to Tahoma so that Japanese
# text renders), and an X display.
#
#   source tools/wine-env.sh; mareto_wine_prefix; mareto_xvfb_start; ...; mareto_xvfb_stop

MARETO_ROOT="${MARETO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export WINE64=/usr/lib/wine/wine64
export WINEPREFIX="${WINEPREFIX:-$MARETO_ROOT/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

mareto_wine_prefix() {
    if [ -f "$WINEPREFIX/.mareto-ready" ]; then
        return 0
    fi
    mkdir -p "$WINEPREFIX"
    # A prefix that wineboot did not finish is not marked ready: the next run makes it again.
    # It is judged by what wineboot made once its server has written the registry, not by
    # its exit status, which under emulation can report a failure of a prefix that is whole.
    local log="$WINEPREFIX/mareto-setup.log"
    DISPLAY= "$WINE64" wineboot -i >"$log" 2>&1 || echo "wineboot: exit status $?" >>"$log"
    /usr/lib/wine/wineserver -w
    if [ ! -s "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
        echo "wineboot failed in $WINEPREFIX (its output: $log)" >&2
        return 1
    fi
    local font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp -f "$font" "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    if ! DISPLAY= "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f >>"$log" 2>&1; then
        echo "the font link could not be written in $WINEPREFIX (its output: $log)" >&2
        return 1
    fi
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.mareto-ready"
}

# A process and every process below it, by id (read from /proc), parents first.
mareto_process_tree() {
    local child
    [ -d "/proc/$1" ] || return 0
    echo "$1"
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do mareto_process_tree "$child"; done
}

# The wineserver of $WINEPREFIX, not any other prefix's: it works in a folder that Wine names
# after the prefix's device and inode (server-DEV-INODE, below a folder of its own in /tmp).
mareto_wineserver_pid() {
    local name pid
    name="$(printf 'server-%x-%x' "0x$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")"
    for pid in $(pgrep -x 'wineserver(64)?'); do
        [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$name" ] && { echo "$pid"; return 0; }
    done
    return 1
}

# Waits up to $2 seconds for process $1 to end (a child of ours that ended but was not waited
# for yet counts as ended); fails when it has not.
mareto_wait_gone() {
    local end=$((SECONDS + $2))
    while [ -n "$(sed -n 's/^.*) \([^Z]\).*$/\1/p' "/proc/$1/stat" 2>/dev/null)" ]; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.005
    done
}

# CPU time (clock ticks) used so far by the Wine session's processes: the wineserver and
# every Windows program.
mareto_wine_cpu_ticks() {
    local total=0 pid stat
    local -a f
    for pid in $(pgrep -f '^(/usr/lib/wine/wineserver|[A-Za-z]:\\)'); do
        stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || continue
        read -r -a f <<<"${stat##*) }"
        total=$((total + f[11] + f[12]))
    done
    echo "$total"
}

# Waits until the running Wine session is quiet: under a tenth of a second of CPU in each of
# two seconds in a row. A new prefix's session goes on starting services for a while after
# its desktop is up, and under emulation the first tests would compete with them. Gives up
# after $1 seconds (default 300), saying so.
mareto_wine_settle() {
    local limit="${1:-300}" quiet=0 start=$SECONDS before now
    before="$(mareto_wine_cpu_ticks)"
    while [ "$quiet" -lt 2 ]; do
        if [ $((SECONDS - start)) -ge "$limit" ]; then
            echo "wine: the session is still busy after $limit s" >&2
            return 0
        fi
        sleep 1
        now="$(mareto_wine_cpu_ticks)"
        if [ $((now - before)) -lt 10 ]; then quiet=$((quiet + 1)); else quiet=0; fi
        before="$now"
    done
    echo "wine: the session was quiet after $((SECONDS - start)) s" >&2
}

# Starts an Xvfb of the given size and exports DISPLAY. The server picks its own display
# number (-displayfd), so two runs on one machine never share, and then kill, one server.
mareto_xvfb_start() {
    local size="${1:-1920x1080x24}"
    local fifo
    fifo="$(mktemp -u "${TMPDIR:-/tmp}/mareto-xvfb.XXXXXX")"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    MARETO_XVFB_PID=$!
    local n=""
    # The read ends when the server writes its number, or with EOF if it dies first.
    read -r -t 30 n <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$n" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$n"
}

mareto_xvfb_stop() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    if [ -n "${MARETO_XVFB_PID:-}" ]; then
        kill "$MARETO_XVFB_PID" 2>/dev/null || true
        wait "$MARETO_XVFB_PID" 2>/dev/null || true
        MARETO_XVFB_PID=
    fi
}
