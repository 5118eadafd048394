#!/usr/bin/env bash
# Builds the test guest once and prints its folder: a Debian bookworm root (stock amd64
# kernel, 32- and 64-bit Wine, Xvfb, CJK fonts, ctest) with a Wine prefix made inside the
# guest. It is kept outside the clone, in $MARETO_GUEST_CACHE (/var/cache/mareto-guest),
# under a hash of its recipe, so a changed recipe builds a new one and the next run only
# boots. A build happens in a temporary folder renamed when complete, so an interrupted
# build is never taken for a finished one (tools/root-cache.sh). Needs root (debootstrap,
# chroot). The mirror is the machine's own (MARETO_GUEST_MIRROR or MARETO_DEBIAN_MIRROR
# override it).
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
source "$ROOT/tools/root-cache.sh"
CACHE="${MARETO_GUEST_CACHE:-/var/cache/mareto-guest}"
MIRROR="${MARETO_GUEST_MIRROR:-$(mareto_debian_mirror)}"
SUITE=bookworm
PACKAGES=(linux-image-amd64 wine wine32:i386 wine64 fonts-wine fonts-noto-cjk xvfb cmake)

# The recipe: what make_root and make_prefix do, the guest's init, and how
# tools/wine-env.sh makes a prefix. Logging, locking and caching are not part of it.
recipe_key() {
    {
        declare -p SUITE PACKAGES
        declare -f make_root make_prefix
        cat "$HERE/init"
        (source "$ROOT/tools/wine-env.sh" && declare -f mareto_wine_prefix)
    } | sha256sum | cut -c1-16
}

log() { echo "guest: $*" >&2; }

# debootstrap, then the packages in a chroot; the initramfs gets what a root over 9p needs.
make_root() {
    local rootfs="$1" logfile="$2"
    in_root() { DEBIAN_FRONTEND=noninteractive chroot "$rootfs" "$@" >>"$logfile" 2>&1; }
    apt_install() { in_root apt-get install -y -q --no-install-recommends "$@"; }
    debootstrap --variant=minbase --arch=amd64 "$SUITE" "$rootfs" "$MIRROR" >"$logfile" 2>&1 || return 1
    mount --bind /proc "$rootfs/proc"
    mount --bind /sys "$rootfs/sys"
    mount --bind /dev "$rootfs/dev"
    in_root dpkg --add-architecture i386 &&
        in_root apt-get update -q &&
        apt_install initramfs-tools &&
        printf '%s\n' 9p 9pnet 9pnet_virtio virtio_pci overlay >>"$rootfs/etc/initramfs-tools/modules" &&
        apt_install "${PACKAGES[@]}" &&
        in_root apt-get clean || return 1
    # Booting with the chroot's bind mounts still in place would show the guest the host.
    unmount_below "$rootfs"
    rm -rf "$rootfs"/var/lib/apt/lists/*
    echo mareto-guest >"$rootfs/etc/hostname"
    echo "127.0.0.1 localhost mareto-guest" >"$rootfs/etc/hosts"
    install -m 755 "$HERE/init" "$rootfs/sbin/mareto-init"
}

# Only a 64-bit guest kernel runs 32-bit Wine here, so the prefix is made in a boot of the
# new guest, writable this once. Its 32-bit half must be there.
make_prefix() {
    bash "$HERE/run.sh" --root "$1" --writable --timeout 3600 -- bash -c '
        export WINEPREFIX=/opt/wineprefix
        source tools/wine-env.sh && mareto_wine_prefix &&
            test -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll"'
}

# The root, then the Wine prefix made inside the guest.
build_guest() {
    local tmp="$1" start=$SECONDS
    log "building the guest root in $tmp (a few minutes, once; log: $tmp/build.log)"
    make_root "$tmp/root" "$tmp/build.log" || { tail -20 "$tmp/build.log" >&2; return 1; }
    log "root done after $((SECONDS - start)) s; making the Wine prefix inside the guest"
    make_prefix "$tmp" >&2 || { log "making the Wine prefix failed"; return 1; }
    # The new root and prefix are gigabytes not yet on disk; written out while the first tests
    # run, they would starve the guest's reads over 9p for minutes.
    log "writing the guest out"
    sync
    log "guest ready in $((SECONDS - start)) s"
}

mareto_cached_root "$CACHE" "$(recipe_key)" guest build_guest
