#!/usr/bin/env bash
# The install rules and the .deb put the hack and its settings description where Debian's
# XScreenSaver looks: libexec/xscreensaver and share/xscreensaver/config (under /usr in the
# package).
#   package-test.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

FILES=(libexec/xscreensaver/mareto share/xscreensaver/config/mareto.xml)
# A build with the Wayland program installs and packages it too, on the PATH.
[ -e "$BUILD/mareto-wayland" ] && FILES+=(bin/mareto-wayland)
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
for f in "${FILES[@]}"; do
    [ -f "$WORK/prefix/$f" ] || { echo "install: $f is missing"; exit 1; }
done
[ -x "$WORK/prefix/libexec/xscreensaver/mareto" ] || { echo "install: mareto is not executable"; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK/deb" >/dev/null)
DEB="$(ls "$WORK"/deb/*.deb)"
dpkg-deb -c "$DEB" >"$WORK/contents"
for f in "${FILES[@]}"; do
    grep -q " ./usr/$f\$" "$WORK/contents" || { echo "package: $f is missing"; cat "$WORK/contents"; exit 1; }
done
echo "installed and packaged: $(basename "$DEB")"
