#!/usr/bin/env bash
# Static checks of the two savers in dist/: machine type, GUI subsystem, no MinGW runtime DLL
# among the imports (the .scr must run on a bare Windows), no reading of its own file, and the
# manifest's execution level.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
fail=0
check() {
    local file="$1" format="$2" objdump="$3"
    if [ ! -f "$file" ]; then echo "missing: $file"; fail=1; return; fi
    local info
    info="$(file -b "$file")"
    case "$info" in
        *"$format"*"(GUI)"*) echo "ok: $(basename "$file"): $info" ;;
        *) echo "wrong format: $file: $info"; fail=1 ;;
    esac
    local dlls
    dlls="$($objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
    echo "   imports: $(echo $dlls)"
    if grep -Eq 'libgcc|libstdc|libwinpthread|mingw' <<<"$dlls"; then
        echo "a MinGW runtime DLL is imported by $file"; fail=1
    fi
    # The version strings come from the loaded module's resources. Read through the file's
    # path they fail for a 32-bit saver in System32 on 64-bit Windows (the File System
    # Redirector), which Wine cannot show: it answers a program's own path from memory.
    if $objdump -p "$file" | grep -q 'GetFileVersionInfo'; then
        echo "$(basename "$file") reads its version resource from its file"; fail=1
    fi
    # Both files run as the user who starts them, with no file virtualisation: a save that a
    # protected folder refuses goes to the user's own copy, the same rule for both.
    if ! grep -aq 'requestedExecutionLevel level="asInvoker"' "$file"; then
        echo "$(basename "$file") declares no asInvoker execution level"; fail=1
    fi
    local allowed='^(kernel32|user32|gdi32|comctl32|shell32|version|advapi32|imm32|uxtheme|wtsapi32|powrprof|oleacc|oleaut32|msvcrt|ole32|shlwapi|api-ms-win-crt-.*)\.dll$'
    while read -r d; do
        [ -z "$d" ] && continue
        grep -Eq "$allowed" <<<"$d" || { echo "unexpected import $d in $file"; fail=1; }
    done <<<"$dlls"
}
check "$ROOT/dist/Mareto.scr" "PE32 executable" i686-w64-mingw32-objdump
check "$ROOT/dist/Mareto64.scr" "PE32+ executable" x86_64-w64-mingw32-objdump
file -b "$ROOT/dist/Mareto.scr" | grep -q "Intel 80386" || { echo "Mareto.scr is not i386"; fail=1; }
exit $fail
