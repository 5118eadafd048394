# Sourced: installs the Debian packages the build and the tests need, when any is missing.
mareto_install_deps() {
    local pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
        libbenchmark-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
        binutils-mingw-w64-x86-64 wine64 xvfb xdotool imagemagick fonts-noto-cjk file x11-apps
        e2fsprogs xserver-xorg-core xserver-xorg-video-dummy qemu-system-x86 debootstrap
        libx11-dev libxext-dev xscreensaver xscreensaver-data time lintian man-db
        libwayland-dev wayland-protocols libxkbcommon-dev sway swaybg swayidle grim wtype weston)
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
