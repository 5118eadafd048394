# Sourced: installs the Debian packages that are missing. "run" is what building and running
# the saver needs, so that a newcomer sees the trains without waiting for the test tools;
# "all" adds the tests' compilers, emulators, desktops and judges.
MARETO_RUN_PKGS=(cmake ninja-build g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 xvfb imagemagick
    fonts-noto-cjk)
MARETO_TEST_PKGS=(g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
    g++-mingw-w64-i686 binutils-mingw-w64-i686 xdotool file x11-apps e2fsprogs xserver-xorg-core
    xserver-xorg-video-dummy qemu-system-x86 debootstrap libx11-dev libxext-dev libxrandr-dev libxinerama-dev xscreensaver xscreensaver-data
    time lintian man-db libwayland-dev wayland-protocols libxkbcommon-dev libsystemd-dev sway swaybg swayidle swaylock
    grim wtype weston plasma-wayland-protocols desktop-file-utils)
# Installed without what they recommend: KWin's and GNOME Shell's would bring most of two
# desktops (some 550 and 320 packages more) that their headless compositors do not use.
# PowerDevil is what Plasma passes screen-saver inhibitions on to; its Qt runs in the KWin
# test's session through qtwayland5's platform plugin.
MARETO_TEST_BARE_PKGS=(kwin-wayland gnome-shell dbus-daemon python3-dbus powerdevil qtwayland5)

# The packages of a list that are not installed.
mareto_missing() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

mareto_install_deps() {
    local pkgs=("${MARETO_RUN_PKGS[@]}") bare=()
    if [ "${1:-all}" != run ]; then
        pkgs+=("${MARETO_TEST_PKGS[@]}")
        bare=("${MARETO_TEST_BARE_PKGS[@]}")
    fi
    local missing missing_bare
    mapfile -t missing < <(mareto_missing "${pkgs[@]}")
    mapfile -t missing_bare < <(mareto_missing "${bare[@]}")
    [ ${#missing[@]} -gt 0 ] || [ ${#missing_bare[@]} -gt 0 ] || return 0
    echo "Installing: ${missing[*]} ${missing_bare[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
    if [ ${#missing_bare[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing_bare[@]}" >/dev/null
    fi
}
