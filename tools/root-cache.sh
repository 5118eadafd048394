# Sourced by the scripts that build a Debian root once per machine (tools/guest/build.sh,
# tools/debian13/build.sh):
#
#   mareto_debian_mirror            prints the Debian mirror this machine's apt uses
#   mareto_cached_root CACHE KEY NAME BUILD
#                                   prints CACHE/KEY, first building it with "BUILD TMP" when
#                                   it is not complete (TMP/root is the root to make)
#   unmount_below DIR, remove_tree DIR
#
# A root is kept outside the clone under a hash of its recipe, so a changed recipe builds a
# new one and the next run finds it. A build happens in a temporary folder renamed when
# complete, so an interrupted build is never taken for a finished one; one build at a time
# (flock on CACHE/lock). Users of a root hold a shared flock on its "complete" file and touch
# its "last-used", which keeps it from being swept.

# The URI from which this machine's apt takes its own suite of the main archive (not
# -security or -updates), from one-line and deb822 sources alike; MARETO_DEBIAN_MIRROR
# overrides it. The project names no mirror: a machine behind its own mirror or proxy uses
# that one.
mareto_debian_mirror() {
    if [ -n "${MARETO_DEBIAN_MIRROR:-}" ]; then
        echo "$MARETO_DEBIAN_MIRROR"
        return 0
    fi
    local suite uri
    suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    uri="$(
        {
            cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
                awk -v s="$suite" '
                    { sub(/#.*/, "") }
                    $1 == "deb" {
                        i = 2
                        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                        if ($(i + 1) == s) print $i
                    }'
            for f in /etc/apt/sources.list.d/*.sources; do
                [ -f "$f" ] || continue
                # Paragraphs end at a blank line; continuation lines are joined.
                awk -v s="$suite" '
                    function flush() {
                        if (types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " s " "))
                            { split(uris, u, " "); print u[1] }
                        types = ""; suites = ""; uris = ""; enabled = ""; key = ""
                    }
                    /^[ \t]*#/ { next }
                    /^[ \t]*$/ { flush(); next }
                    /^[ \t]/ { v = $0; sub(/^[ \t]+/, "", v)
                               if (key == "uris") uris = uris " " v; else if (key == "suites") suites = suites " " v
                               next }
                    {
                        key = tolower($0); sub(/:.*/, "", key)
                        v = $0; sub(/^[^:]*:[ \t]*/, "", v); sub(/[ \t]+$/, "", v)
                        if (key == "types") types = v
                        else if (key == "uris") uris = v
                        else if (key == "suites") suites = v
                        else if (key == "enabled") enabled = tolower(v)
                    }
                    END { flush() }' "$f"
            done
        } | grep -E '^(https?|ftp|file):' | head -1
    )"
    if [ -z "$uri" ]; then
        echo "no Debian mirror for \"$suite\" in this machine's apt sources: set MARETO_DEBIAN_MIRROR" >&2
        return 1
    fi
    echo "${uri%/}"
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

mareto_cached_root() {
    local cache="$1" key="$2" name="$3" build="$4"
    local final="$cache/$key"
    if [ -f "$final/complete" ]; then
        echo "$final"
        return 0
    fi
    [ "$(id -u)" -eq 0 ] || { echo "$name: building the root needs root" >&2; return 1; }
    mkdir -p "$cache"
    exec 9>"$cache/lock"
    flock 9
    if [ -f "$final/complete" ]; then
        exec 9>&-
        echo "$final"
        return 0
    fi
    # Leftovers of interrupted builds, and roots of old recipes nobody has used for a day.
    local d
    for d in "$cache"/.build-*; do [ -e "$d" ] && remove_tree "$d"; done
    for d in "$cache"/*/; do
        d="${d%/}"
        [ -f "$d/complete" ] || continue
        if [ -z "$(find "$d/last-used" -mmin -1440 2>/dev/null)" ] && flock -n -x "$d/complete" true; then
            echo "$name: removing the unused root $d" >&2
            remove_tree "$d"
        fi
    done
    local tmp="$cache/.build-$key"
    mkdir -p "$tmp"
    # shellcheck disable=SC2064  # the folder is fixed now
    trap "unmount_below '$tmp'" EXIT
    "$build" "$tmp" || return 1
    touch "$tmp/complete" "$tmp/last-used"
    mv "$tmp" "$final"
    trap - EXIT
    exec 9>&-
    echo "$final"
}
