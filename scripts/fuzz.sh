#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, writes their seed corpora, and runs every target for a while.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]     default: 60 seconds, every target
#
# Each target keeps a growing corpus in build-fuzz/fuzz/corpus/<target>/ and starts from it, the
# generated seeds (build-fuzz/fuzz/seeds/<target>/) and the committed regression inputs
# (tests/fuzz/regressions/<target>/). An input that crashes a target, breaks an expectation of its
# entry function, leaks, runs out of memory or times out is saved in build-fuzz/fuzz/crashes/<target>/
# and fails the script; the target's output is in build-fuzz/fuzz/logs/<target>.log.
# FUZZ_SEED=N fixes libFuzzer's random seed (the test command does, so that its result can be
# reproduced); without it every run takes a new seed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SECONDS_PER_TARGET="${1:-60}"
shift || true
ALL_TARGETS=(state sample_wav sample_aif sample_flac sample_mp3 file_names)
if (($#)); then TARGETS=("$@"); else TARGETS=("${ALL_TARGETS[@]}"); fi

BUILD="$ROOT/build-fuzz"
WORK="$BUILD/fuzz"

echo "== building the fuzz targets in $BUILD"
CC=clang-22 CXX=clang++-22 cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTRELO_DEPS_PREFIX="$DEPS_PREFIX" -DVANTRELO_SANITIZE=address,undefined -DVANTRELO_FUZZERS=ON \
    -DVANTRELO_BUILD_TESTS=OFF -DVANTRELO_BUILD_TOOLS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target vantrelo_fuzzers

echo "== writing the seed corpora"
rm -rf "$WORK/seeds"
"$BUILD/tests/fuzz/vantrelo_fuzz_seeds" "$WORK/seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer)}"

failed=()
for target in "${TARGETS[@]}"; do
    corpus="$WORK/corpus/$target"
    crashes="$WORK/crashes/$target"
    log="$WORK/logs/$target.log"
    mkdir -p "$corpus" "$crashes" "$(dirname "$log")"

    inputs=("$corpus" "$WORK/seeds/$target")
    [ -d "$ROOT/tests/fuzz/regressions/$target" ] && inputs+=("$ROOT/tests/fuzz/regressions/$target")
    options=(-max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=4096 -timeout=30 -print_final_stats=1
             -artifact_prefix="$crashes/")
    [ -f "$ROOT/tests/fuzz/$target.dict" ] && options+=(-dict="$ROOT/tests/fuzz/$target.dict")
    [ -n "${FUZZ_SEED:-}" ] && options+=(-seed="$FUZZ_SEED")

    echo "== fuzzing $target for $SECONDS_PER_TARGET s"
    if "$BUILD/tests/fuzz/vantrelo_fuzz_$target" "${options[@]}" "${inputs[@]}" >"$log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" | tr '\n' ' ' || true
        echo
    else
        echo "!! $target failed; input saved in $crashes/, output in $log:"
        grep -E 'ERROR|runtime error|SUMMARY|fuzz target|Test unit written' "$log" | head -n 20 || tail -n 30 "$log"
        failed+=("$target")
    fi
done

if ((${#failed[@]})); then
    echo "fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "fuzzing passed: ${TARGETS[*]}"
