# Sourced by a Wayland judge that can run its compositor in another Debian's user space (the
# root tools/debian13/build.sh makes) instead of the host's. The compositor and its own tools
# (sway, swaymsg, grim, swayidle, ...) run in the root as the test's user; the program built
# here runs on the host and reaches them through the shared XDG_RUNTIME_DIR (under /tmp).
#
#   MARETO_JUDGE_ROOT=FOLDER    the folder tools/debian13/build.sh prints (its root is
#                               FOLDER/root); unset or empty: the host's own compositor, and
#                               everything below is a no-op (JUDGE_RUN is empty)
#   source tests/wayland/judge-root.sh
#   judge_root_enter "$@"       before anything is started or made, with the script's own
#                               arguments: re-runs the script (same pid) in a mount namespace
#                               of its own, so that every mount below is private to the test
#                               and goes with it; holds the root against being swept
#   judge_has TOOL              whether TOOL is installed where the compositor runs
#   judge_root_mount USER       once USER exists on the host: the root, read-only, gets /proc,
#                               /sys, /dev, /tmp bound in, a tmpfs /run, and USER (same name,
#                               uid, gid, home) in copies of its /etc/passwd and /etc/group
#                               that only this test sees
#   "${JUDGE_RUN[@]}" CMD ...   runs CMD in the root as root; to run it as the user, put
#                               setpriv (the root has it) after it:
#                                 "${JUDGE_RUN[@]}" setpriv --reuid=USER --regid=USER \
#                                     --init-groups -- env -i HOME=... XDG_RUNTIME_DIR=... CMD
#                               exec works too (the first word is a command, never a function)
#   JUDGE_ROOT_DIR              the root's path, for a script that needs a further mount in
#                               it (a tmpfs over a folder the compositor writes, say)
#
# Nothing is written to the cached root; the user and the mounts vanish with the namespace.

JUDGE_RUN=()
JUDGE_ROOT_DIR=""

judge_root_enter() {
    [ -n "${MARETO_JUDGE_ROOT:-}" ] || return 0
    if [ "${MARETO_JUDGE_NAMESPACE:-}" != "$$" ]; then
        [ -f "$MARETO_JUDGE_ROOT/complete" ] || { echo "FAIL: $MARETO_JUDGE_ROOT is no complete root"; exit 1; }
        # unshare execs the script again in this very process: its pid (in the user's name,
        # which sweep_stale_users reads) stays.
        MARETO_JUDGE_NAMESPACE=$$ exec unshare --mount --propagation private -- bash "$0" "$@"
    fi
    # A shared lock on the root while it is used keeps the cache's sweep off it.
    exec 7<"$MARETO_JUDGE_ROOT/complete"
    flock -s 7
    touch "$MARETO_JUDGE_ROOT/last-used"
    JUDGE_ROOT_DIR="$MARETO_JUDGE_ROOT/root"
    JUDGE_RUN=(chroot "$JUDGE_ROOT_DIR")
}

judge_has() {
    if [ -n "$JUDGE_ROOT_DIR" ]; then
        chroot "$JUDGE_ROOT_DIR" sh -c 'command -v "$1"' sh "$1" >/dev/null
    else
        command -v "$1" >/dev/null
    fi
}

judge_root_mount() {
    [ -n "$JUDGE_ROOT_DIR" ] || return 0
    local user="$1" r="$JUDGE_ROOT_DIR" d
    mount --bind "$r" "$r"
    mount -o remount,bind,ro "$r"
    mount --bind /proc "$r/proc"
    for d in sys dev tmp; do mount --rbind "/$d" "$r/$d"; done
    mount -t tmpfs -o mode=755 judge-run "$r/run"
    mkdir "$r/run/judge-etc"
    cp "$r/etc/passwd" "$r/etc/group" "$r/run/judge-etc/"
    getent passwd "$user" >>"$r/run/judge-etc/passwd"
    getent group "$(id -gn "$user")" >>"$r/run/judge-etc/group"
    mount --bind "$r/run/judge-etc/passwd" "$r/etc/passwd"
    mount --bind "$r/run/judge-etc/group" "$r/etc/group"
}
