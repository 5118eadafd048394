#!/usr/bin/env bash
# The install rules and the .deb put the hack and its settings description where Debian's
# XScreenSaver looks (libexec/xscreensaver and share/xscreensaver/config, under /usr in the
# package) and its manual page in section 6, which renders without a warning; Debian's own
# checker, lintian, finds nothing to object to in the package: no error, no warning, no note.
#   package-test.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FILES=(libexec/xscreensaver/mareto share/xscreensaver/config/mareto.xml share/man/man6/mareto.6.gz)
# A build with the Wayland program installs and packages it too, on the PATH.
[ -e "$BUILD/mareto-wayland" ] &&
    FILES+=(bin/mareto-wayland share/man/man6/mareto-wayland.6.gz share/mareto/mareto-wayland-idle.desktop)
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
for f in "${FILES[@]}"; do
    [ -f "$WORK/prefix/$f" ] || { echo "install: $f is missing"; exit 1; }
done
[ -x "$WORK/prefix/libexec/xscreensaver/mareto" ] || { echo "install: mareto is not executable"; exit 1; }
# man reports what groff warns about on standard error; every page must render cleanly.
for page in "$WORK"/prefix/share/man/man6/*.6.gz; do
    name="$(basename "$page" .6.gz)"
    MANWIDTH=80 man --warnings -l "$page" >"$WORK/man.txt" 2>"$WORK/man.err" || true
    if [ -s "$WORK/man.err" ] || ! grep -qi "^$name(6)" "$WORK/man.txt"; then
        echo "man 6 $name does not render cleanly:"
        cat "$WORK/man.err" "$WORK/man.txt"
        exit 1
    fi
done

# The autostart entry as the desktops read it, and its command the one the manual gives.
ENTRY="$WORK/prefix/share/mareto/mareto-wayland-idle.desktop"
if [ -f "$ENTRY" ]; then
    desktop-file-validate "$ENTRY" || { echo "the autostart entry is not a valid desktop entry"; exit 1; }
    exec_line="$(sed -n 's/^Exec=//p' "$ENTRY")"
    zcat "$WORK/prefix/share/man/man6/mareto-wayland.6.gz" | sed 's/\\-/-/g' | grep -qF -- "$exec_line" ||
        { echo "the manual does not give the autostart entry's command: $exec_line"; exit 1; }
fi

(cd "$BUILD" && cpack -G DEB -B "$WORK/deb" >/dev/null)
DEB="$(ls "$WORK"/deb/*.deb)"
dpkg-deb -c "$DEB" >"$WORK/contents"
for f in "${FILES[@]/#//usr/}" /usr/share/doc/mareto/copyright /usr/share/doc/mareto/changelog.Debian.gz; do
    grep -q " \.$f\$" "$WORK/contents" || { echo "package: $f is missing"; cat "$WORK/contents"; exit 1; }
done
# Its notes too, the pedantic ones among them: they name missing hardening (fortified calls,
# bind-now) and sections the programs need not carry.
if ! lintian --fail-on error,warning,info,pedantic -I --pedantic --tag-display-limit 0 "$DEB" >"$WORK/lintian" 2>&1; then
    echo "lintian objects to $(basename "$DEB"):"
    cat "$WORK/lintian"
    exit 1
fi
echo "installed and packaged: $(basename "$DEB"); lintian: no error, no warning, no note"
cat "$WORK/lintian"
