#!/usr/bin/env bash
# Runs the settings-file and command-line fuzzers for longer than ctest does.
#   tools/fuzz.sh [seconds per target, default 300] [build dir, default build/fuzz]
# New inputs collect in <build dir>/tests/fuzz/corpus; a crash leaves its input in the
# current directory as crash-*.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
build="${2:-$root/build/fuzz}"

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j2 --target ini_fuzz command_line_fuzz

for pair in ini_fuzz:ini command_line_fuzz:command_line; do
    target="${pair%%:*}"
    corpus="${pair#*:}"
    mkdir -p "$build/tests/fuzz/corpus/$corpus"
    echo "== $target for ${seconds}s"
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        "$build/tests/fuzz/corpus/$corpus" "$root/tests/fuzz/corpus/$corpus"
done
