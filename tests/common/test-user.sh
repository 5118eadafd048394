# Sourced by the scripts that run a compositor or a daemon as an ordinary user they make
# (USER_NAME is PREFIX-<the script's pid>).

# A run killed outright (ctest's timeout sends SIGKILL, which no trap sees) leaves its user,
# the user's processes and its folder behind: remove those of every PREFIX- user whose
# script is gone.
sweep_stale_users() {
    local prefix="$1" name pid home
    for name in $(getent passwd | cut -d: -f1 | grep -E "^$prefix-[0-9]+\$" || true); do
        pid="${name##*-}"
        kill -0 "$pid" 2>/dev/null && continue
        home="$(getent passwd "$name" | cut -d: -f6)"
        pkill -KILL -u "$name" 2>/dev/null || true
        userdel -r "$name" >/dev/null 2>&1 || true
        case "$home" in /tmp/mareto-*/home) rm -rf "$(dirname "$home")" ;; esac
    done
}

# The EXIT trap cleans up; these signals end the script through it.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
