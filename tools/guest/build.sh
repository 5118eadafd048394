#!/usr/bin/env bash
# Builds the test guest once and prints its folder: a Debian bookworm root (stock amd64
# kernel, 32- and 64-bit Wine, Xvfb, CJK fonts, ctest) with a Wine prefix made inside the
# guest. It is kept outside the clone, in $MARETO_GUEST_CACHE (/var/cache/mareto-guest),
# under a hash of its recipe, so a changed recipe builds a new one and the next run only
# boots. A build happens in a temporary folder renamed when complete, so an interrupted
# build is never taken for a finished one. Needs root (debootstrap, chroot).
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
CACHE="${MARETO_GUEST_CACHE:-/var/cache/mareto-guest}"
MIRROR="${MARETO_GUEST_MIRROR:-http://deb.debian.org/debian}"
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

# Unmounts everything below a folder, deepest first.
unmount_below() {
    local m
    for m in $(awk -v d="$1/" 'index($2, d) == 1 { print $2 }' /proc/mounts | sort -r); do
        umount -l "$m" 2>/dev/null || true
    done
}

remove_tree() {
    unmount_below "$1"
    rm -rf --one-file-system "$1"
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

key="$(recipe_key)"
final="$CACHE/$key"
if [ -f "$final/complete" ]; then
    echo "$final"
    exit 0
fi

[ "$(id -u)" -eq 0 ] || { log "building the guest needs root"; exit 1; }
mkdir -p "$CACHE"
exec 9>"$CACHE/lock"
flock 9
if [ -f "$final/complete" ]; then
    echo "$final"
    exit 0
fi

# Leftovers of interrupted builds, and guests of old recipes nobody has used for a day.
for d in "$CACHE"/.build-*; do [ -e "$d" ] && remove_tree "$d"; done
for d in "$CACHE"/*/; do
    d="${d%/}"
    [ -f "$d/complete" ] || continue
    if [ -z "$(find "$d/last-used" -mmin -1440 2>/dev/null)" ] && flock -n -x "$d/complete" true; then
        log "removing the unused guest $d"
        remove_tree "$d"
    fi
done

start=$SECONDS
tmp="$CACHE/.build-$key"
mkdir -p "$tmp"
rootfs="$tmp/root"
trap 'unmount_below "$rootfs"' EXIT
log "building the guest root in $tmp (a few minutes, once; log: $tmp/build.log)"
make_root "$rootfs" "$tmp/build.log" || { tail -20 "$tmp/build.log" >&2; exit 1; }
log "root done after $((SECONDS - start)) s; making the Wine prefix inside the guest"

make_prefix "$tmp" >&2 || { log "making the Wine prefix failed"; exit 1; }
# The new root and prefix are gigabytes not yet on disk; written out while the first tests
# run, they would starve the guest's reads over 9p for minutes.
log "writing the guest out"
sync
touch "$tmp/complete" "$tmp/last-used"
mv "$tmp" "$final"
log "guest ready in $((SECONDS - start)) s: $final"
echo "$final"
