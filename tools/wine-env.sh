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

# Starts an Xvfb of the given size on a free display number and exports DISPLAY.
mareto_xvfb_start() {
    local size="${1:-1920x1080x24}"
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "$size" -nolisten tcp >/dev/null 2>&1 &
    MARETO_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start" >&2
    return 1
}

mareto_xvfb_stop() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    if [ -n "${MARETO_XVFB_PID:-}" ]; then
        kill "$MARETO_XVFB_PID" 2>/dev/null || true
        wait "$MARETO_XVFB_PID" 2>/dev/null || true
        MARETO_XVFB_PID=
    fi
}
