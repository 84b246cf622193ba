# Shared settings of the project's scripts (sourced, not run).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export DEPS_PREFIX="${DEPS_PREFIX:-$HOME/.cache/vantrelo-deps}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 4)}"   # parallel build jobs; set JOBS to share a machine
export JOBS

# ccache (CMakeLists.txt uses it when installed) reuses its results across clones of the project in other
# folders, as CI's fresh clone is: paths inside the clone are hashed relative to it, and the folder a
# compiler runs in is left out of the hash.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"

configure() {
    # configure BUILD_DIR BUILD_TYPE [extra cmake args...]
    local dir="$1" type="$2"; shift 2
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DVANTRELO_DEPS_PREFIX="$DEPS_PREFIX" "$@"
}

build() {
    # build BUILD_DIR [target...]
    local dir="$1"; shift
    local targets=()
    (($#)) && targets=(--target "$@")
    cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}

configure_and_build() {
    # configure_and_build BUILD_DIR BUILD_TYPE [extra cmake args...]
    configure "$@"
    build "$1"
}

# The sanitizer build of the tests, which holds the fuzz targets too (scripts/test.sh, scripts/fuzz.sh):
# clang 22 with AddressSanitizer and UndefinedBehaviorSanitizer, libFuzzer's coverage instrumentation on
# everything (JUCE included), and the developer debug log compiled in, writing into the build folder.
# Both scripts configure it alike, so neither rebuilds what the other built.
ASAN_BUILD="$ROOT/build-asan"
configure_asan_build() {
    CC=clang-22 CXX=clang++-22 configure "$ASAN_BUILD" RelWithDebInfo -DVANTRELO_SANITIZE=address,undefined \
        -DVANTRELO_FUZZERS=ON -DVANTRELO_DEBUG_LOG=ON -DVANTRELO_DEBUG_LOG_DIR="$ASAN_BUILD/debug-log"
}
