#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantrelo
{
// One decoded and analysed sample: the whole file at the processor's rate with the values measured
// once at load time. Immutable once decoded; cells, snapshots and playback tables share it. The
// processor knows it as NewProjectAudioProcessor::SampleLayer.
struct SampleLayer
{
    juce::AudioBuffer<float> buffer;    // every channel of the file, at the processor's rate
    double sampleRate = 44100.0;        // the file's own rate (resampling keeps it)
    juce::String path;                  // full path as given to the decoder
    float peak = 0.0f;                  // largest absolute value over all channels and frames
    float rms = 0.0f;                   // root mean square over all channels and frames
    float levelDb = -120.0f;            // loudness of the attack
    int numChannels = 0;
    int numFrames = 0;                  // after resampling
    double durationSeconds = 0.0;       // numFrames / analysis rate
    int trimStart = 0;                  // first frame that playback uses
    bool polarityPositive = false;      // the first transient after trimStart goes positive
    int velocityTag = -1;               // -1: no velocity tag (0 is a tag)
    int roundRobinTag = 0;              // 0: no round-robin tag
};
} // namespace vantrelo
