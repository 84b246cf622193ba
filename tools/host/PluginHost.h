#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

// A small VST3 host for tools and integration tests. [message thread]
namespace vantrelo::host
{
struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Loads the first plug-in of a .vst3 bundle from disk. On failure returns an empty instance and
// fills errorMessage.
LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize, juce::String& errorMessage);

// Finds a host-facing parameter by its display name (nullptr when absent).
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& name);

// One line per parameter: index, name, default value, text of the default.
juce::StringArray describeParameters (juce::AudioPluginInstance&);

// Identity and buses, one fact a line ("name: Vantrelo", "bus in 0: Input stereo active", ...).
juce::StringArray describePlugin (const LoadedPlugin&);

// Whether the plug-in accepts a layout of main in/out and an optional sidechain.
bool layoutAccepted (juce::AudioPluginInstance&, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                     std::optional<juce::AudioChannelSet> sidechain);

struct ProcessOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool randomBlockSizes = false;
    uint32_t randomSeed = 1;
    bool playing = false;
    int64_t timelineStart = 0;
    bool hostBypass = false;
    // Sample positions at which the host's bypass switches (at the first block that starts there or later).
    std::vector<int64_t> bypassSwitches;
    int channels = 2;
};

// A transport that plays from a start position and advances with every block.
class SimplePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;
    bool playing = false;
    int64_t timeInSamples = 0;
};

// [message thread] Runs the host's message loop until nothing waits in it: among what waits are the plug-in's
// messages, which run on this thread once the plug-in has found the host's run loop (JUCE's hosting offers
// it), and with them the plug-in's calls into the host (a new latency, parameter values to read again).
void dispatchPendingMessages();

// [message thread] Runs the host's message loop, its timers included, until `done` answers true or
// `milliseconds` have passed; returns what `done` answers last.
bool runHostLoopUntil (const std::function<bool()>& done, int milliseconds);

// [message thread] Runs the host's message loop, its timers included, until the run-loop timer through which
// the plug-in runs its own messages has been called since this call began (a JUCE plug-in calls it every 10 ms;
// a timer of the host's with that interval is called three times first, on the same timer thread), then until
// nothing waits: what the plug-in told the host meanwhile (a new latency after a preparation or a switch of
// Live Mode) has reached it. Returns after 10 s at most.
void runHostLoopUntilPluginMessagesRan();

// Prepares the plug-in and runs the input through it block by block, with the host's messages handled
// after the preparation and after each block; returns the output.
juce::AudioBuffer<float> process (juce::AudioPluginInstance&, const juce::AudioBuffer<float>& input, const ProcessOptions&);

juce::AudioBuffer<float> readAudioFile (const juce::File&, double& sampleRate, juce::String& errorMessage);
bool writeWav (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate);

// A sample placed in a kit: slot 0..3, column (velocity layer) 0..11, row (round robin) 0..4.
struct KitCell
{
    int slot = 0;
    int col = 0;
    int row = 0;
    juce::File file;
};

// [any thread] A plug-in state document that puts each cell's file into its slot's auto-mode matrix (the
// slots named by the cells, in auto mode; slot 0 active). Other settings keep their defaults on restore.
juce::XmlElement makeKitDocument (const std::vector<KitCell>& cells);

// [any thread] The plug-in's own state (its binary XML) wrapped as a VST3 host saves it, ready for
// setStateInformation of a loaded instance or for `process --state-in`.
juce::MemoryBlock wrapStateForHost (const juce::MemoryBlock& pluginState);
juce::MemoryBlock wrapStateForHost (const juce::XmlElement& pluginDocument);
} // namespace vantrelo::host
