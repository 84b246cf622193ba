#pragma once

// The entry functions of the fuzz targets. The libFuzzer targets (tests/fuzz/FuzzTarget.cpp) and the
// regression test in vantrelo_tests (tests/fuzz/FuzzRegressionTests.cpp) both call these, so every
// input that ever broke something is replayed in every build exactly as the fuzzer ran it.
//
// Each entry returns empty text when the input was handled, or a description of the broken
// expectation (the fuzz target then aborts, so libFuzzer keeps the input; the test fails). Memory
// faults and undefined behaviour are left to the sanitizers of the build.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace vantrelo::fuzz
{
// [message thread] Once per process, before the first entry: sets HOME and XDG_CONFIG_HOME to a folder
// of this process under the temporary folder (restores write the per-user settings), and writes the
// sample files that saved states refer to (see sampleFolder).
void prepareProcess();

// [any thread] The fixed folder of the sample files that the state seeds and regression inputs name
// by absolute path: /tmp/vantrelo-fuzz-samples.
juce::File sampleFolder();

// [any thread] Writes the sample files into sampleFolder (WAV, AIFF, FLAC, and mp3 when lame is
// installed), each atomically and only when it differs, so several processes may do this at once.
// Returns the paths written or found, in a fixed order.
juce::StringArray writeSampleFolder();

// The targets, by the names used for their binaries' suffixes, corpus and regression folders.
struct Target
{
    const char* name;                                        // "state", "sample_wav", ...
    juce::String (*entry) (const uint8_t* data, size_t size);
};

// [any thread] Every target, in a fixed order.
const juce::Array<Target>& targets();

// [any thread] The target of that name, or null.
const Target* findTarget (const juce::String& name);

// [message thread] A prepared processor that is as a fresh one restores the bytes as a saved state and
// saves its state. When that state is a fresh instance's, the processor must still be as a fresh one
// (parameters, options, link settings and slots). Otherwise it processes a few blocks of drum hits (the
// output must stay finite), restores the state it saved when fresh, which must make it a fresh one
// again, and then the state saved after the input, which must bring back the same parameters, options,
// link settings and slots (and, except in the fuzz targets' build, output that stays finite too).
// The processor is built once per process and kept for the inputs after, each of which finds it as a
// fresh one (see releaseStateProcessor).
juce::String restoreState (const uint8_t* data, size_t size);

// [message thread] Frees the processor that restoreState keeps between inputs; the next input builds
// another. The fuzz targets never call it (the process ends with the processor in place); the tests'
// replay does when it is done.
void releaseStateProcessor();

// [message thread] The bytes are saved as a file of that extension (".wav", ".aif", ".flac", ".mp3")
// in this process's scratch folder, validated as a load would, and decoded and analysed at 48 kHz.
juce::String decodeSample (const uint8_t* data, size_t size, const juce::String& extension);

// [message thread] First the bytes (up to a NUL) as a name read from a folder, whatever they hold: taken
// in as the sample browser lists it (its bytes must come back), shown as a row of a column and of the
// BIN, as a tooltip's "File:" line and as the display name of a path (each must be well-formed UTF-8,
// the only text the framework draws safely, without the folder's bytes), and
// validated as a load would (refused for its name exactly when it is not UTF-8). Then the bytes as a
// name (UTF-8 when valid, else one character per byte) and, on the lines after the first, keywords:
// findTagNumber with both keyword lists and with those keywords, the base name and the velocity and
// round-robin tags of the name as a path.
juce::String readFileNameTags (const uint8_t* data, size_t size);
} // namespace vantrelo::fuzz
