#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, processor, integration with the built bundle, validator), and
# builds the tests in Release too.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup-deps.sh"

BUILD="$ROOT/build"
configure_and_build "$BUILD" RelWithDebInfo

run_ctest() {
    local dir="$1"; shift
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@"
    else
        ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@"
    fi
}

echo "== tests"
run_ctest "$BUILD"

# The Release build (gcc, -O3) with the tests: warnings that GCC gives only with more optimisation (its
# -Wrestrict and -Wstringop-* checks run after inlining) stop it, so every build type that the README names
# builds with the tests. Built here, not run: build/ above runs them.
echo "== Release build with the tests"
configure_and_build "$ROOT/build-release-tests" Release

# AddressSanitizer with UndefinedBehaviorSanitizer over the unit, processor and integration tests. The
# validator is not instrumented, so it cannot load the instrumented module; it runs on the normal build above.
# The same build holds the fuzz targets, run last (scripts/common.sh).
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_asan_build
build "$ASAN_BUILD"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$ASAN_BUILD" -E "^validator"

# ThreadSanitizer over the unit and processor tests, which include the concurrency tests (audio threads
# processing while other threads load, edit, restore state and link instances), and the editor tests.
echo "== unit, processor and editor tests under ThreadSanitizer"
TSAN_BUILD="$ROOT/build-tsan"
CC=clang-22 CXX=clang++-22 configure_and_build "$TSAN_BUILD" RelWithDebInfo -DVANTRELO_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1 run_ctest "$TSAN_BUILD" -L "^(unit|editor)$"

# RealtimeSanitizer over the unit and processor tests and the integration tests: processBlock and every
# function of the audio path carry [[clang::nonblocking]] in this build (realtime/RealtimeSafety.h), so any
# allocation, lock, wait or I/O while they run is reported and fails the test. The build also checks the
# attribute at compile time (-Wfunction-effects). The validator cannot load the instrumented module.
echo "== tests under RealtimeSanitizer"
RTSAN_BUILD="$ROOT/build-rtsan"
CC=clang-22 CXX=clang++-22 configure_and_build "$RTSAN_BUILD" RelWithDebInfo -DVANTRELO_SANITIZE=realtime
rtsan_options="halt_on_error=1"
if symbolizer="$(command -v llvm-symbolizer)"; then
    rtsan_options="$rtsan_options:external_symbolizer_path=$symbolizer"   # reports with function names and lines
fi
RTSAN_OPTIONS="$rtsan_options" run_ctest "$RTSAN_BUILD" -E "^validator"

# libFuzzer on the state restore, the sample decoders and the file-name tags, a minute per target, the
# targets side by side (built above, in build-asan). A fixed seed keeps the result reproducible; run
# scripts/fuzz.sh by hand to explore with new seeds.
FUZZ_SEED="${FUZZ_SEED:-1}" bash "$ROOT/scripts/fuzz.sh" 60
