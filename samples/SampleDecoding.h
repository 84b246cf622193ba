#pragma once

#include "samples/SampleLayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace vantrelo
{
class PreviewPlayback;
}

// Decoding sample files into memory at the processor's rate and measuring them once. Nothing here
// runs on the audio thread.
namespace vantrelo::sampleDecoding
{
using vantrelo::SampleLayer;

// [message thread or host thread] Decodes one file completely, resamples it to processorRate
// (when that is above 0 and differs from the file's rate by more than 0.5 Hz), measures it and
// reads its file-name tags, and appends the sample to output. Returns false and appends nothing
// when the file is no regular file, no reader takes it, its header breaks the limits of one file
// (checked again on the reader opened here: the file may have changed since validation, and a saved
// state decodes without validating; a damaged header, such as one claiming more channels or wider
// samples than any real sample has, is refused as unreadable before anything is allocated), the
// resampled audio would exceed the 512 MiB of a whole batch, or memory runs out. An uncompressed file
// is read only as far as its bytes reach (see sampleReader::openReader). When refusing a file for a
// reason the user can act on, the skip message is written to skipMessage (when given).
bool decodeAndAnalyseSample (juce::AudioFormatManager& formats, const juce::String& path, double processorRate,
                             bool autoTrim, bool autoPhase, std::vector<SampleLayer>& output,
                             juce::String* skipMessage = nullptr);

// [any thread] Linear interpolation to a new rate; an unchanged copy when either rate is not above 0.
// The result has round(frames × targetRate / sourceRate) frames (at least 1).
juce::AudioBuffer<float> resampleLinear (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate);

// [any thread] Frame count of resampleLinear's result.
int64_t resampledLength (int64_t sourceFrames, double sourceRate, double targetRate) noexcept;

// [any thread] Largest absolute value of one frame over all channels.
float peakAtFrame (const juce::AudioBuffer<float>& buffer, int frame) noexcept;

// [any thread] RMS over all channels of frames start .. start + length - 1 (clamped to the buffer).
float windowRms (const juce::AudioBuffer<float>& buffer, int start, int length) noexcept;

// [any thread] RMS of the loudest window of `window` frames inside the first `span` frames.
float maxWindowRms (const juce::AudioBuffer<float>& buffer, int window, int span) noexcept;

// [any thread] The frame where the first transient starts, with a 0.15 ms pre-roll; 0 for silence.
int detectAutoTrimStart (const juce::AudioBuffer<float>& buffer, float peak, double rate) noexcept;

// [any thread] True when the first transient at or after start goes positive.
bool detectPolarity (const juce::AudioBuffer<float>& buffer, int start, double rate) noexcept;

// [any thread] a sorts before b: code-point order of the paths, case-sensitive.
bool compareDecodedByPath (const SampleLayer& a, const SampleLayer& b) noexcept;

// [any thread] Sorts a batch by path; samples with equal paths keep their decoding order.
void sortDecodedSamples (std::vector<SampleLayer>& batch);

// [any thread] round(seconds × rate) in single precision with ties to even, as the analysis
// windows are counted.
int framesFor (float seconds, double rate) noexcept;

// [message thread] Validates, decodes and resamples one file for the sample browser's preview
// and publishes it to the audio thread through preview. Returns true when a buffer was published.
// When validation refuses the file, its message is copied into message (when given); an empty
// path, a path that names no existing file, or a file no reader opens leave message untouched.
bool loadPreviewFile (PreviewPlayback& preview, double processorRate, const juce::String& path, juce::String* message);
} // namespace vantrelo::sampleDecoding
