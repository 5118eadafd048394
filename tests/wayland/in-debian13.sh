#!/usr/bin/env bash
# Runs a Wayland judge against Debian 13's compositors: makes (once per machine, minutes) the
# Debian 13 root with tools/debian13/build.sh, then runs the judge with MARETO_JUDGE_ROOT
# naming it (tests/wayland/judge-root.sh).
#   in-debian13.sh JUDGE.sh ARGS...
# Exit 77 (skipped) without root, which making and entering the root need.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "skipped: the Debian 13 root needs root"; exit 77; }
command -v debootstrap >/dev/null || { echo "skipped: debootstrap is not installed"; exit 77; }
folder="$(bash "$HERE/../../tools/debian13/build.sh")" || { echo "FAIL: the Debian 13 root could not be made"; exit 1; }
MARETO_JUDGE_ROOT="$folder" exec bash "$@"
