#include "processor/NewProjectAudioProcessor.h"

void NewProjectAudioProcessor::resetProcessingState()
{
    lookaheadBuffer.clear();
    lookaheadWriteIndex = 0;
    historyFill = 0;
    sampleIndex = 0;

    for (int role = sidechainHighPass; role < numFilterRoles; ++role)
        for (auto& filter : filterBank[(size_t) role])
            filter.reset();

    sidechainEnvelope = 0.0f;
    sidechainHoldCount = 0;
}

void NewProjectAudioProcessor::prepareDetectorTiming()
{
    if (! (currentSampleRate > 0.0))
        return;
    timingSampleRate = currentSampleRate;
}

void NewProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    ++blockCounter;

    const auto n = buffer.getNumSamples();
    const auto numOut = buffer.getNumChannels();
    const auto numIn = juce::jlimit (1, 2, getMainBusNumInputChannels());
    const auto delayChannels = lookaheadBuffer.getNumChannels();

    // Not prepared yet, or more channels than the delay line holds: silence, never a write outside a buffer.
    if (n <= 0 || delayChannels == 0 || numOut == 0 || lookaheadLength < 1)
    {
        buffer.clear();
        return;
    }

    const auto channelsUsed = std::min ({ numIn, delayChannels, numOut });
    for (int c = channelsUsed; c < numOut; ++c)
        buffer.clear (c, 0, n);

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < channelsUsed; ++c)
        {
            auto* line = lookaheadBuffer.getWritePointer (c);
            auto* io = buffer.getWritePointer (c);
            const auto delayed = line[lookaheadWriteIndex];
            line[lookaheadWriteIndex] = io[i];
            io[i] = delayed;
        }
        lookaheadWriteIndex = (lookaheadWriteIndex + 1) % lookaheadLength;
        ++sampleIndex;
    }
}

void NewProjectAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto numOut = buffer.getNumChannels();
    const auto delayChannels = bypassDelayBuffer.getNumChannels();
    const auto length = juce::jlimit (1, maxDelaySamples, lookaheadLength);

    if (n <= 0 || numOut == 0)
        return;
    if (delayChannels == 0)
    {
        buffer.clear();
        return;
    }

    const auto numIn = std::min (numOut, juce::jlimit (1, 2, getMainBusNumInputChannels()));
    const auto channelsUsed = std::min (numIn, delayChannels);
    for (int c = channelsUsed; c < numOut; ++c)
        buffer.clear (c, 0, n);

    auto writeIndex = bypassWriteIndex % length;
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < channelsUsed; ++c)
        {
            auto* line = bypassDelayBuffer.getWritePointer (c);
            auto* io = buffer.getWritePointer (c);
            const auto delayed = line[writeIndex];
            line[writeIndex] = io[i];
            io[i] = delayed;
        }
        writeIndex = (writeIndex + 1) % length;
    }
    bypassWriteIndex = writeIndex;
}
