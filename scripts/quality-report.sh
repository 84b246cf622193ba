#!/usr/bin/env bash
# Detection quality report: generates a labelled 48 kHz snare-microphone track (about 60 s, fixed seed:
# snare backbeats, ghost notes, flams and fills as labelled hits; kick and hi-hat bleed and background noise
# as things not to detect), runs it through the built plug-in with a one-sample impulse in slot 1 (fully
# wet, so the output holds one non-zero sample per detected hit) and through aubioonset, and prints
# precision, recall, F-measure and timing error of both against the labels. A report, not a test: it exits
# 0 when it ran, whatever the figures.
#
#   bash scripts/quality-report.sh [--seed N] [--param "Name=text"]...      (writes into build-release/quality/)
#
# The plug-in runs with its default settings; --param sets one of its parameters by name and text, as
# `vantrelo-host process` does (e.g. --param "Threshold=-40 dB").
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SEED=20261212
PARAMS=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seed) SEED="$2"; shift 2 ;;
        --param) PARAMS+=(--param "$2"); shift 2 ;;
        *) echo "usage: bash scripts/quality-report.sh [--seed N] [--param \"Name=text\"]..." >&2; exit 2 ;;
    esac
done

bash "$ROOT/scripts/setup-deps.sh"

BUILD="$ROOT/build-release"
BUILD_LOG="$(mktemp)"
trap 'rm -f "$BUILD_LOG"' EXIT
echo "[quality] building the Release plug-in and host in $BUILD"
if ! configure_and_build "$BUILD" Release -DVANTRELO_BUILD_TESTS=OFF > "$BUILD_LOG" 2>&1; then
    cat "$BUILD_LOG"
    echo "[quality] the build failed" >&2
    exit 1
fi
BUNDLE="$BUILD/Vantrelo_artefacts/Release/VST3/Vantrelo.vst3"
HOST="$BUILD/tools/host/vantrelo-host"
REPORT="python3 $ROOT/scripts/quality-report.py"

OUT="$BUILD/quality"
rm -rf "$OUT"
mkdir -p "$OUT"

echo "[quality] generating the labelled track (seed $SEED)"
$REPORT generate "$OUT" --seed "$SEED"

echo "[quality] the plug-in, Mix 100 %, a one-sample impulse in slot 1, ${PARAMS[*]:-default settings}"
"$HOST" make-impulse-kit "$OUT/impulse-kit" >/dev/null
"$HOST" process "$BUNDLE" --in "$OUT/track.wav" --rate 48000 --block 512 --playing "${PARAMS[@]}" --param "Mix=100" \
    --state-in "$OUT/impulse-kit/impulse-kit.state" --out "$OUT/plugin-out.wav" > "$OUT/host.log"
LATENCY=$(sed -n 's/^latency: \([0-9]*\) samples$/\1/p' "$OUT/host.log")
[ -n "$LATENCY" ] || { cat "$OUT/host.log"; echo "[quality] the host reported no latency" >&2; exit 1; }
$REPORT impulses "$OUT/plugin-out.wav" "$LATENCY" "$OUT/plugin-onsets.txt"

echo "[quality] aubioonset, default settings"
aubioonset -i "$OUT/track.wav" > "$OUT/aubioonset-onsets.txt"
echo "aubioonset: $(grep -c . "$OUT/aubioonset-onsets.txt") onsets"

$REPORT score "$OUT" "plug-in=$OUT/plugin-onsets.txt" "aubioonset=$OUT/aubioonset-onsets.txt"
echo
echo "[quality] track, labels and onset lists are in $OUT"
