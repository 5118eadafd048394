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
    DISPLAY= "$WINE64" wineboot -i >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
    local font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp -f "$font" "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    DISPLAY= "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.mareto-ready"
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
