# Sourced: installs the Debian packages that are missing. "run" is what building and running
# the saver needs, so that a newcomer sees the trains without waiting for the test tools;
# "all" adds the tests' compilers, emulators, desktops and judges.
MARETO_RUN_PKGS=(cmake ninja-build g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 xvfb imagemagick
    fonts-noto-cjk)
MARETO_TEST_PKGS=(g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
    g++-mingw-w64-i686 binutils-mingw-w64-i686 xdotool file x11-apps e2fsprogs xserver-xorg-core
    xserver-xorg-video-dummy qemu-system-x86 debootstrap libx11-dev libxext-dev xscreensaver xscreensaver-data
    time lintian man-db libwayland-dev wayland-protocols libxkbcommon-dev sway swaybg swayidle swaylock grim wtype weston)

mareto_install_deps() {
    local pkgs=("${MARETO_RUN_PKGS[@]}")
    [ "${1:-all}" = run ] || pkgs+=("${MARETO_TEST_PKGS[@]}")
    local missing=()
    for p in "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
}
