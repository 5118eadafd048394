#!/usr/bin/env bash
# Runs a command in the test guest (a Debian amd64 VM under qemu's software emulation, which
# runs 32-bit code where this kernel will not) and exits with its status. The command runs
# as root in the project folder, which the guest sees at the same path as here, writable in
# the guest but read-only to it on the host. Its output streams through the guest's serial
# console. Builds the guest first when there is none for the current recipe.
#
#   tools/guest/run.sh [--timeout SECONDS] -- command [argument...]
#
# The whole boot is bounded by the timeout (MARETO_GUEST_TIMEOUT, default 3600 s): a guest
# that hangs is killed and the run fails.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
guest=""
writable=0
timeout="${MARETO_GUEST_TIMEOUT:-3600}"
while [ $# -gt 0 ]; do
    case "$1" in
        --root) guest="$2"; shift 2 ;;  # build.sh's own boot of a guest not yet complete
        --writable) writable=1; shift ;;
        --timeout) timeout="$2"; shift 2 ;;
        --) shift; break ;;
        *) echo "usage: $0 [--timeout SECONDS] -- command [argument...]" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--timeout SECONDS] -- command [argument...]" >&2; exit 2; }
[ -n "$guest" ] || guest="$(bash "$HERE/build.sh")"

rootfs="$guest/root"
kernel="$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -1)"
initrd="$rootfs/boot/initrd.img-${kernel##*/vmlinuz-}"

# Builds prune guests they can take an exclusive lock on; ours is shared while it runs.
if [ -f "$guest/complete" ]; then
    exec 8<"$guest/complete"
    flock -s 8
    touch "$guest/last-used"
fi

results="$(mktemp -d "${TMPDIR:-/tmp}/mareto-guest.XXXXXX")"
trap 'rm -rf "$results"' EXIT
echo "$ROOT" >"$results/project"
printf '%q ' "$@" >"$results/job"
echo >>"$results/job"

ro=on mode=ro
[ "$writable" -eq 1 ] && ro=off mode=rw
cpus="$(nproc)"
[ "$cpus" -le 4 ] || cpus=4
p9="security_model=passthrough,multidevs=remap"
start=$SECONDS
set +e
# -smap: with it, qemu 7.2's emulation crashes the guest kernel in every 64-bit Wine process.
timeout --kill-after=30 "$timeout" qemu-system-x86_64 \
    -accel tcg,thread=multi -cpu max,-smap -smp "$cpus" -m "${MARETO_GUEST_MEMORY:-3G}" \
    -kernel "$kernel" -initrd "$initrd" \
    -append "root=rootfs rootfstype=9p rootflags=trans=virtio,version=9p2000.L,msize=262144,cache=loose $mode fastboot console=ttyS0 quiet loglevel=3 panic=1 init=/sbin/mareto-init" \
    -fsdev "local,id=root,path=$rootfs,$p9,readonly=$ro" -device virtio-9p-pci,fsdev=root,mount_tag=rootfs \
    -fsdev "local,id=project,path=$ROOT,$p9,readonly=on" -device virtio-9p-pci,fsdev=project,mount_tag=project \
    -fsdev "local,id=results,path=$results,$p9" -device virtio-9p-pci,fsdev=results,mount_tag=results \
    -nic none -display none -monitor none -serial stdio -no-reboot </dev/null | sed -u 's/\r$//'
qemu_rc=${PIPESTATUS[0]}
set -e
if [ ! -f "$results/rc" ]; then
    if [ "$qemu_rc" -eq 124 ] || [ "$qemu_rc" -eq 137 ]; then
        echo "guest: killed after ${timeout} s" >&2
    else
        echo "guest: ended without a result (qemu status $qemu_rc)" >&2
    fi
    exit 125
fi
rc="$(cat "$results/rc")"
echo "guest: command ended with status $rc after $((SECONDS - start)) s in the guest" >&2
exit "$rc"
