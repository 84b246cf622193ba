#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) in the sanitizer build of the tests, build-asan/
# (AddressSanitizer and UndefinedBehaviorSanitizer, see scripts/common.sh), writes their seed corpora,
# and runs every target for a while, several at once.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]     default: 60 seconds, every target
#
# Each target keeps a growing corpus in build-asan/fuzz/corpus/<target>/ and starts from it, the
# generated seeds (build-asan/fuzz/seeds/<target>/) and the committed regression inputs
# (tests/fuzz/regressions/<target>/). An input that crashes a target, breaks an expectation of its
# entry function, leaks, runs out of memory or times out is saved in build-asan/fuzz/crashes/<target>/
# and fails the script; the target's output is in build-asan/fuzz/logs/<target>.log.
# FUZZ_SEED=N fixes libFuzzer's random seed (the test command does, so that its result can be
# reproduced); without it every run takes a new seed. FUZZ_JOBS=N runs at most N targets at once; the
# default is JOBS, the number of build jobs. Each target is one process (one core), or, with
# FUZZ_FORKS=N, N processes of libFuzzer's fork mode sharing the target's corpus (for long runs by hand).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SECONDS_PER_TARGET="${1:-60}"
shift || true
ALL_TARGETS=(state sample_wav sample_aif sample_flac sample_mp3 file_names)
if (($#)); then TARGETS=("$@"); else TARGETS=("${ALL_TARGETS[@]}"); fi
FUZZ_JOBS="${FUZZ_JOBS:-$JOBS}"
FUZZ_FORKS="${FUZZ_FORKS:-0}"

BUILD="$ASAN_BUILD"
WORK="$BUILD/fuzz"

echo "== building the fuzz targets in $BUILD"
configure_asan_build >/dev/null
build "$BUILD" vantrelo_fuzzers

# The seeds are written aside and moved into place file by file (a rename each), only where they
# changed, so that fuzzers of another run of this script that are reading them never see a part.
echo "== writing the seed corpora"
fresh="$(mktemp -d "$WORK.seeds.XXXXXX")"
"$BUILD/tests/fuzz/vantrelo_fuzz_seeds" "$fresh"
for dir in "$fresh"/*/; do
    dest="$WORK/seeds/$(basename "$dir")"
    mkdir -p "$dest"
    for f in "$dest"/*; do
        if [ -e "$f" ] && [ ! -e "$dir$(basename "$f")" ]; then rm -f "$f"; fi
    done
    for f in "$dir"*; do
        if [ -f "$f" ] && ! cmp -s "$f" "$dest/$(basename "$f")"; then mv -f "$f" "$dest/"; fi
    done
done
rm -rf "$fresh"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer)}"

# Fuzzes one target; its exit status goes to logs/<target>.status.
fuzz_target() {
    local target="$1"
    local corpus="$WORK/corpus/$target"
    local crashes="$WORK/crashes/$target"
    local log="$WORK/logs/$target.log"
    mkdir -p "$corpus" "$crashes" "$(dirname "$log")"

    local inputs=("$corpus" "$WORK/seeds/$target")
    [ -d "$ROOT/tests/fuzz/regressions/$target" ] && inputs+=("$ROOT/tests/fuzz/regressions/$target")
    local options=(-max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=4096 -timeout=30 -print_final_stats=1
                   -artifact_prefix="$crashes/")
    [ -f "$ROOT/tests/fuzz/$target.dict" ] && options+=(-dict="$ROOT/tests/fuzz/$target.dict")
    [ -n "${FUZZ_SEED:-}" ] && options+=(-seed="$FUZZ_SEED")
    ((FUZZ_FORKS > 0)) && options+=(-fork="$FUZZ_FORKS")

    local status=0
    "$BUILD/tests/fuzz/vantrelo_fuzz_$target" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || status=$?
    echo "$status" >"$WORK/logs/$target.status"
}

echo "== fuzzing ${TARGETS[*]} for $SECONDS_PER_TARGET s each, $((FUZZ_JOBS < ${#TARGETS[@]} ? FUZZ_JOBS : ${#TARGETS[@]})) at once"
mkdir -p "$WORK/logs"
for target in "${TARGETS[@]}"; do
    rm -f "$WORK/logs/$target.status"
    while (($(jobs -rp | wc -l) >= FUZZ_JOBS)); do wait -n || true; done
    fuzz_target "$target" &
done
wait

failed=()
for target in "${TARGETS[@]}"; do
    log="$WORK/logs/$target.log"
    if [ "$(cat "$WORK/logs/$target.status" 2>/dev/null || echo 1)" = 0 ]; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        # Fork mode prints no final statistics: its last progress line counts the inputs run.
        [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
        echo "$target: ${runs:-?} inputs in $SECONDS_PER_TARGET s ($(( ${runs:-0} / SECONDS_PER_TARGET )) a second)," \
             "corpus of $(find "$WORK/corpus/$target" -type f | wc -l) inputs"
    else
        echo "!! $target failed; input saved in $WORK/crashes/$target/, output in $log:"
        grep -E 'ERROR|runtime error|SUMMARY|fuzz target|Test unit written' "$log" | head -n 20 || tail -n 30 "$log"
        failed+=("$target")
    fi
done

if ((${#failed[@]})); then
    echo "fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "fuzzing passed: ${TARGETS[*]}"
