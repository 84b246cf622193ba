#!/usr/bin/env bash
# Sets up, builds Vantrelo.vst3, installs it into ~/.vst3 and runs it headlessly on a demo input.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup-deps.sh"

BUILD="$ROOT/build-release"
configure_and_build "$BUILD" Release -DVANTRELO_BUILD_TESTS=OFF

BUNDLE="$BUILD/Vantrelo_artefacts/Release/VST3/Vantrelo.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vantrelo.vst3"
cp -R "$BUNDLE" "$HOME/.vst3/"
INSTALLED="$HOME/.vst3/Vantrelo.vst3"
echo "[demo] installed $INSTALLED"

HOST="$BUILD/tools/host/vantrelo-host"
OUT="$BUILD/demo"
mkdir -p "$OUT"
echo "[demo] what a host sees:"
"$HOST" info "$INSTALLED" --rate 48000 --block 512
echo "[demo] two seconds of generated drum hits at 48 kHz, dry only (Mix 0):"
"$HOST" process "$INSTALLED" --generate clicks --seconds 2 --rate 48000 --block 512 --playing \
    --param "Mix=0" --out "$OUT/demo-dry.wav"
echo "[demo] the same hits in random block sizes, in live mode:"
"$HOST" process "$INSTALLED" --generate clicks --seconds 2 --rate 48000 --block 256 --random-blocks --playing \
    --live --param "Mix=0" --out "$OUT/demo-live.wav"
echo "[demo] a generated demo kit: kick samples in slot 1, snare samples in slot 2, loaded through a saved state:"
"$HOST" make-demo-kit "$OUT/kit"
echo "[demo] the hits replaced by the kit (Mix 100 %):"
REPLACED="$("$HOST" process "$INSTALLED" --generate clicks --seconds 4 --rate 48000 --block 512 --playing \
    --state-in "$OUT/kit/demo-kit.state" --out "$OUT/demo-replaced.wav" --state-out "$OUT/demo-state.bin")"
echo "$REPLACED"
# The replaced track is meant to stay below full scale (1.0), where a fixed-point file would clip.
PEAK="$(sed -n 's/^output peak: //p' <<< "$REPLACED")"
if awk -v peak="$PEAK" 'BEGIN { exit !(peak < 1.0) }'; then
    echo "[demo] the replaced track peaks at $PEAK (full scale is 1.0)"
else
    echo "[demo] warning: the replaced track peaks at $PEAK, at or above full scale (1.0)"
fi
echo "[demo] listen to $OUT/demo-replaced.wav (the replaced track) and $OUT/demo-dry.wav (the delayed input)"
# The editor as a Linux VST3 host opens it, on the same kit while the hits play; on a machine without a
# display it runs on a virtual one.
echo "[demo] the editor on the kit while the hits play (3 s):"
RUN_X=()
if [ -z "${DISPLAY:-}" ]; then
    RUN_X=(xvfb-run -a -s "-screen 0 1600x1200x24")
fi
"${RUN_X[@]}" "$HOST" editor "$INSTALLED" --state-in "$OUT/kit/demo-kit.state" --generate clicks --playing \
    --rate 48000 --block 512 --seconds 3 --scale 0 --screenshot "$OUT/demo-editor.png" | grep -E '^(restored state|view size|audio|X errors):'
echo "[demo] the editor's picture: $OUT/demo-editor.png"
