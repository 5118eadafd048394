# Sourced first by the scripts that build or run the saver: strict mode, the repository's
# root as ROOT and as the working folder, the packages they need (MARETO_DEPS=run: only those
# of building and running the saver), and the Wine environment.
#
#   source "$(dirname "$0")/common.sh"

set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
source tools/deps.sh
source tools/wine-env.sh
mareto_install_deps "${MARETO_DEPS:-all}"

# Builds the 64-bit saver (and any further targets named) without the tests.
mareto_build_saver() {
    cmake --preset win64 -DMARETO_TESTS=OFF >/dev/null
    cmake --build --preset win64 -j "$(nproc)" --target Mareto "$@"
}
