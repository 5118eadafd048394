#!/usr/bin/env bash
# The settings dialog across monitors of other DPIs: the dialog opened on the dpi192 and dpi144
# desktops is recorded, then on the dpi96 desktop one dialog is taken 96 -> 192 -> 144 -> 96 by
# WM_DPICHANGED and compared with those records.
#   dialog-dpi.sh WINE64 DIALOG_DPI_E2E.EXE
set -euo pipefail
wine="$1"
exe="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dir="$(mktemp -d "${TMPDIR:-/tmp}/mareto-dialog-dpi.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
export MARETO_LAYOUT_DIR="Z:$dir"
for desktop in dpi192 dpi144; do
    bash "$root/tools/desktop.sh" "$desktop" -- "$wine" "$exe" --gtest_filter=DialogDpi.RecordsTheDialogOpenedAtThisDpi
done
bash "$root/tools/desktop.sh" dpi96 -- "$wine" "$exe" --gtest_filter=DialogDpi.FollowsDpiChangesToLookAsOpenedAtEachDpi
