#!/usr/bin/env bash
# Builds a Debian 13 (trixie) user space once and prints its folder (the root is FOLDER/root):
# the newer compositors the Wayland program is judged on besides Debian 12's (sway 1.10,
# KWin 6, GNOME Shell 48, labwc) and their tools. The tests run them in it as their own user
# (tests/wayland/judge-root.sh) while the program built here runs on the host. Kept outside
# the clone, in $MARETO_DEBIAN13_CACHE (/var/cache/mareto-debian13), under a hash of its
# recipe (tools/root-cache.sh). The mirror is the machine's own (MARETO_DEBIAN_MIRROR
# overrides it). Needs root (debootstrap, chroot).
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
source "$ROOT/tools/root-cache.sh"
CACHE="${MARETO_DEBIAN13_CACHE:-/var/cache/mareto-debian13}"
MIRROR="$(mareto_debian_mirror)"
SUITE=trixie
# Mesa's software rasteriser is for KWin and GNOME Shell, which composite with OpenGL.
PACKAGES=(sway swaybg swayidle swaylock grim wtype labwc wlr-randr kwin-wayland gnome-shell
    dbus-daemon python3-dbus libgl1-mesa-dri)

recipe_key() {
    { declare -p SUITE PACKAGES; declare -f make_root; } | sha256sum | cut -c1-16
}

log() { echo "debian13: $*" >&2; }

make_root() {
    local rootfs="$1" logfile="$2"
    in_root() { DEBIAN_FRONTEND=noninteractive chroot "$rootfs" "$@" >>"$logfile" 2>&1; }
    debootstrap --variant=minbase --arch=amd64 "$SUITE" "$rootfs" "$MIRROR" >"$logfile" 2>&1 || return 1
    mount --bind /proc "$rootfs/proc"
    mount --bind /sys "$rootfs/sys"
    mount --bind /dev "$rootfs/dev"
    in_root apt-get update -q &&
        in_root apt-get install -y -q --no-install-recommends "${PACKAGES[@]}" &&
        in_root apt-get clean || return 1
    unmount_below "$rootfs"
    rm -rf "$rootfs"/var/lib/apt/lists/*
}

build_debian13() {
    local tmp="$1" start=$SECONDS
    log "building the Debian 13 root in $tmp (minutes, once; log: $tmp/build.log)"
    make_root "$tmp/root" "$tmp/build.log" || { tail -20 "$tmp/build.log" >&2; return 1; }
    log "root ready in $((SECONDS - start)) s, $(du -sh --one-file-system "$tmp/root" | cut -f1)"
}

mareto_cached_root "$CACHE" "$(recipe_key)" debian13 build_debian13
