# Shared settings of the project's scripts (sourced, not run).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export DEPS_PREFIX="${DEPS_PREFIX:-$HOME/.cache/vantrelo-deps}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 4)}"   # parallel build jobs; set JOBS to share a machine

configure_and_build() {
    # configure_and_build BUILD_DIR BUILD_TYPE [extra cmake args...]
    local dir="$1" type="$2"; shift 2
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DVANTRELO_DEPS_PREFIX="$DEPS_PREFIX" "$@"
    cmake --build "$dir" -j "$JOBS"
}
