#!/usr/bin/env bash
# The test desktops beyond the plain one-monitor Xvfb: several monitors of different sizes
# (Xorg with the dummy video driver and Xinerama) and high DPI (a Wine prefix with another
# LogPixels). Each desktop gets an X server and a Wine prefix of its own, so it never
# disturbs the tests running on the plain desktop at the same time.
#
#   tools/desktop.sh NAME -- COMMAND...    runs COMMAND on that desktop, then takes it down
#   tools/desktop.sh NAME                  brings it up and prints what to export, for a shell
#
# NAME      monitors (Wine's coordinates; the first is the primary)          dpi
# right     1920x1080 at (0,0), 2560x1440 at (1920,0)                          96
# left      1920x1080 at (0,0), 2560x1440 at (-2560,0)                         96
# stacked   1024x600 at (0,0), 1280x800 at (0,-800)                            96
# dpi96     1920x1080                                                          96
# dpi144    1920x1080                                                          144
# dpi192    1920x1080                                                          192
#
# The multi-monitor desktops need root (Xorg opens the console's devices); as another user
# COMMAND is not run and the exit code is 77, which ctest reports as skipped.
MARETO_ROOT="${MARETO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
source "$MARETO_ROOT/tools/wine-env.sh"

# Prints the layout of a multi-monitor desktop: "W0xH0 W1xH1 PLACEMENT", PLACEMENT being where
# X screen 1 lies relative to screen 0 (Wine's primary monitor).
mareto_desktop_layout() {
    case "$1" in
        right) echo "1920x1080 2560x1440 RightOf" ;;
        left) echo "1920x1080 2560x1440 LeftOf" ;;
        stacked) echo "1024x600 1280x800 Above" ;;
        *) return 1 ;;
    esac
}

mareto_desktop_dpi() {
    case "$1" in
        dpi144) echo 144 ;;
        dpi192) echo 192 ;;
        *) echo 96 ;;
    esac
}

# A modeline the dummy driver accepts for any size: small blanking, 30 Hz.
mareto_modeline() {
    local w="$1" h="$2"
    local ht=$((w + 80)) vt=$((h + 30))
    local khz=$((ht * vt * 30 / 1000))
    printf 'Modeline "%sx%s" %d.%03d %d %d %d %d %d %d %d %d -HSync +VSync' "$w" "$h" $((khz / 1000)) \
        $((khz % 1000)) "$w" $((w + 8)) $((w + 40)) "$ht" "$h" $((h + 3)) $((h + 8)) "$vt"
}

# Writes an xorg.conf for two dummy screens side by side (or stacked) under Xinerama.
mareto_xorg_conf() {
    local s0="$1" s1="$2" placement="$3"
    local i size w h
    cat <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "off"
    Option "AutoAddGPU" "off"
    Option "AllowEmptyInput" "on"
    Option "Xinerama" "on"
    Option "DontVTSwitch" "on"
EndSection
EOF
    i=0
    for size in "$s0" "$s1"; do
        w="${size%x*}"
        h="${size#*x}"
        cat <<EOF
Section "Device"
    Identifier "Card$i"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "Monitor$i"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    $(mareto_modeline "$w" "$h")
EndSection
Section "Screen"
    Identifier "Screen$i"
    Device "Card$i"
    Monitor "Monitor$i"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "${w}x${h}"
        Virtual $w $h
    EndSubSection
EndSection
EOF
        i=$((i + 1))
    done
    cat <<EOF
Section "ServerLayout"
    Identifier "Desktop"
    Screen 0 "Screen0"
    Screen 1 "Screen1" $placement "Screen0"
EndSection
EOF
}

# Starts Xorg on a multi-monitor layout and exports DISPLAY. Like Xvfb it picks its own
# display number (-displayfd). Takes about 0.1 s once the driver is in the page cache.
mareto_xorg_start() {
    local layout
    layout="$(mareto_desktop_layout "$1")" || {
        echo "no such multi-monitor desktop: $1" >&2
        return 1
    }
    MARETO_XORG_DIR="$(mktemp -d "${TMPDIR:-/tmp}/mareto-xorg.XXXXXX")"
    # shellcheck disable=SC2086
    mareto_xorg_conf $layout >"$MARETO_XORG_DIR/xorg.conf"
    mkfifo "$MARETO_XORG_DIR/fd"
    Xorg -displayfd 3 -config "$MARETO_XORG_DIR/xorg.conf" -noreset -nolisten tcp -sharevts -novtswitch \
        -keeptty -logfile "$MARETO_XORG_DIR/xorg.log" 3>"$MARETO_XORG_DIR/fd" >/dev/null 2>&1 &
    MARETO_XORG_PID=$!
    local n=""
    read -r -t 30 n <"$MARETO_XORG_DIR/fd" || true
    if [ -z "$n" ]; then
        echo "Xorg did not start; its log:" >&2
        cat "$MARETO_XORG_DIR/xorg.log" >&2 2>/dev/null || true
        mareto_xorg_stop
        return 1
    fi
    export DISPLAY=":$n"
}

mareto_xorg_stop() {
    if [ -n "${MARETO_XORG_PID:-}" ]; then
        kill "$MARETO_XORG_PID" 2>/dev/null || true
        wait "$MARETO_XORG_PID" 2>/dev/null || true
        MARETO_XORG_PID=
    fi
    [ -n "${MARETO_XORG_DIR:-}" ] && rm -rf "$MARETO_XORG_DIR"
    MARETO_XORG_DIR=
}

# Points WINEPREFIX at the desktop's own prefix, made once as a copy of the project's prefix.
# Wine lists the monitors with XVidMode off (with it on, Wine 8 crashes listing modes and
# loses the second monitor) and takes its DPI from LogPixels.
mareto_desktop_prefix() {
    local name="$1" kind dpi
    dpi="$(mareto_desktop_dpi "$name")"
    if mareto_desktop_layout "$name" >/dev/null; then kind=monitors; else kind="dpi$dpi"; fi
    local base="$WINEPREFIX"
    local prefix="$MARETO_ROOT/build/wineprefix-$kind"
    (
        flock 9
        [ -f "$prefix/.mareto-ready" ] && exit 0
        WINEPREFIX="$base" mareto_wine_prefix
        rm -rf "$prefix"
        cp -a "$base" "$prefix"
        rm -f "$prefix/.mareto-ready"
        export WINEPREFIX="$prefix"
        DISPLAY= "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v UseXVidMode /t REG_SZ /d N /f \
            >/dev/null 2>&1
        DISPLAY= "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
            >/dev/null 2>&1
        /usr/lib/wine/wineserver -w
        touch "$prefix/.mareto-ready"
    ) 9>"$MARETO_ROOT/build/wineprefix-$kind.lock"
    export WINEPREFIX="$prefix"
}

# Brings the desktop up: its prefix, then its X server. Wine reads the monitors when its
# server starts, so a server left from another layout is stopped first.
mareto_desktop_start() {
    local name="$1"
    if mareto_desktop_layout "$name" >/dev/null && [ "$(id -u)" -ne 0 ]; then
        echo "the multi-monitor desktops need root for Xorg" >&2
        return 77
    fi
    mkdir -p "$MARETO_ROOT/build"
    mareto_desktop_prefix "$name"
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    if mareto_desktop_layout "$name" >/dev/null; then
        mareto_xorg_start "$name"
    else
        mareto_xvfb_start 1920x1080x24
    fi
}

mareto_desktop_stop() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    mareto_xorg_stop
    if [ -n "${MARETO_XVFB_PID:-}" ]; then
        kill "$MARETO_XVFB_PID" 2>/dev/null || true
        wait "$MARETO_XVFB_PID" 2>/dev/null || true
        MARETO_XVFB_PID=
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    [ $# -ge 1 ] || {
        sed -n '2,20p' "$0" >&2
        exit 2
    }
    name="$1"
    shift
    rc=0
    mareto_desktop_start "$name" || exit $?
    if [ $# -eq 0 ]; then
        echo "export DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX   # server pid ${MARETO_XORG_PID:-$MARETO_XVFB_PID}"
        exit 0
    fi
    [ "$1" = "--" ] && shift
    trap mareto_desktop_stop EXIT
    set +e
    MARETO_DESKTOP="$name" "$@"
    rc=$?
    set -e
    exit $rc
fi
