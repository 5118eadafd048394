#!/usr/bin/env bash
# no-test-code.sh PROGRAM TEST_ONLY_FILES TEST_ONLY_LIBRARIES
# Fails when the program was linked from a test-only source file (its symbol table names the
# file), defines a symbol that a test-only library defines, or defines anything of the in-memory
# test interface (namespace plat::mem). Lists are comma-separated.
set -euo pipefail
program=$1
IFS=, read -r -a test_only_files <<<"$2"
IFS=, read -r -a test_only_libraries <<<"$3"

failures=0
fail() {
    echo "FAIL: $(basename "$program"): $*"
    failures=$((failures + 1))
}

mapfile -t linked_files < <(readelf -sW "$program" | awk '$4 == "FILE" { print $8 }' | sort -u)
if [[ ${#linked_files[@]} -eq 0 ]]; then
    echo "FAIL: $program names no source file: stripped? The check needs its symbol table."
    exit 1
fi
for file in "${test_only_files[@]}"; do
    [[ -z $file ]] && continue
    for linked in "${linked_files[@]}"; do
        [[ $linked == "$file" ]] && fail "linked from the test-only $file"
    done
done

mapfile -t defined < <(nm --defined-only --extern-only "$program" | awk '{ print $3 }' | sort -u)
for library in "${test_only_libraries[@]}"; do
    [[ -z $library ]] && continue
    mapfile -t hooks < <(nm --defined-only --extern-only "$library" | awk '$2 ~ /^[TDBR]$/ { print $3 }' | sort -u)
    if [[ ${#hooks[@]} -eq 0 ]]; then
        echo "FAIL: $library defines nothing: the check would pass anything"
        exit 1
    fi
    while IFS= read -r symbol; do
        fail "defines $(c++filt "$symbol") of $(basename "$library")"
    done < <(comm -12 <(printf '%s\n' "${defined[@]}") <(printf '%s\n' "${hooks[@]}"))
done

while IFS= read -r name; do
    fail "defines $name of the in-memory test interface"
done < <(nm -C --defined-only "$program" | awk 'NF >= 3 { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
         grep -E '^plat::mem::' | sort -u)

if [[ $failures -gt 0 ]]; then
    exit 1
fi
echo "$(basename "$program"): linked from ${#linked_files[@]} files, none test-only"
