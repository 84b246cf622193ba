/*
 * Loads a VST3 bundle through JUCE's VST3 format, describes its identity, buses and parameters,
 * tests bus layouts, and runs audio through it block by block on the calling thread. The loop
 * helpers step JUCE's system message queue by hand, so that what the plug-in posts to the host (a
 * new latency, parameters to read again) is handled between steps. process relies on them after
 * prepareToPlay and after every block. The file helpers read audio with JUCE's basic formats and
 * write 32-bit WAV. The state helpers build a kit document and wrap plug-in state in the XML a
 * VST3 host saves under "VST3PluginState".
 */
#include "PluginHost.h"

#include <map>
#include <random>

namespace juce::detail
{
// Declared here to reach JUCE's one-step dispatch; the loops below treat a false result as nothing
// having been waiting, and poll or sleep instead of blocking.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // JUCE's message loop, one step
}

namespace vantrelo::host
{
namespace
{
// Names the two common layouts briefly; any other set, a disabled one aside, gets JUCE's own
// description.
juce::String describeSet (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "disabled";
    if (set == juce::AudioChannelSet::mono())
        return "mono";
    if (set == juce::AudioChannelSet::stereo())
        return "stereo";
    return set.getDescription();
}
} // namespace

// Only the first description found is used. When nothing is found, instance stays null. When
// creation fails, JUCE fills errorMessage and instance is likewise null, so callers test instance
// rather than the message.
LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize, juce::String& errorMessage)
{
    LoadedPlugin result;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        errorMessage = "no VST3 plug-in found in " + bundle.getFullPathName();
        return result;
    }

    result.description = *found.getFirst();
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, errorMessage);
    return result;
}

// An exact, case-sensitive match on names cut to 256 characters; when two parameters share a name,
// the first in the list wins.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (256) == name)
            return p;
    return nullptr;
}

// Tab-separated, with the default printed to six decimals and then the plug-in's own text for that
// default.
juce::StringArray describeParameters (juce::AudioPluginInstance& plugin)
{
    juce::StringArray lines;
    for (auto* p : plugin.getParameters())
    {
        const auto def = p->getDefaultValue();
        lines.add (juce::String (p->getParameterIndex()) + "\t" + p->getName (256) + "\t" + juce::String (def, 6) + "\t"
                   + p->getText (def, 256));
    }
    return lines;
}

juce::StringArray describePlugin (const LoadedPlugin& loaded)
{
    juce::StringArray lines;
    const auto& d = loaded.description;
    lines.add ("name: " + d.name);
    lines.add ("vendor: " + d.manufacturerName);
    lines.add ("version: " + d.version);
    lines.add ("category: " + d.category);
    lines.add ("format: " + d.pluginFormatName);
    lines.add ("is instrument: " + juce::String (d.isInstrument ? "yes" : "no"));

    if (auto* plugin = loaded.instance.get())
    {
        // Inputs are listed before outputs, each with its default layout and default enabled
        // state, not the layout currently set.
        for (auto isInput : { true, false })
        {
            for (int i = 0; i < plugin->getBusCount (isInput); ++i)
            {
                auto* bus = plugin->getBus (isInput, i);
                lines.add (juce::String (isInput ? "bus in " : "bus out ") + juce::String (i) + ": " + bus->getName() + " "
                           + describeSet (bus->getDefaultLayout()) + " "
                           + (bus->isEnabledByDefault() ? "active" : "inactive"));
            }
        }
        lines.add ("accepts midi: " + juce::String (plugin->acceptsMidi() ? "yes" : "no"));
        lines.add ("produces midi: " + juce::String (plugin->producesMidi() ? "yes" : "no"));
        lines.add ("latency: " + juce::String (plugin->getLatencySamples()));
        lines.add ("parameters: " + juce::String (plugin->getParameters().size()));
    }
    return lines;
}

// Bus 0 on each side is the main bus; a second input bus is taken as the sidechain and disabled
// when none is asked for. With one input bus, asking for an enabled sidechain fails at once. The
// layout is read back after setting, so a plug-in that answers true but settles on another layout
// counts as refusing.
bool layoutAccepted (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                     std::optional<juce::AudioChannelSet> sidechain)
{
    auto layout = plugin.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = in;
    layout.outputBuses.getReference (0) = out;
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = sidechain.value_or (juce::AudioChannelSet::disabled());
    else if (sidechain.has_value() && ! sidechain->isDisabled())
        return false;

    const auto saved = plugin.getBusesLayout();
    const auto ok = plugin.setBusesLayout (layout) && plugin.getBusesLayout() == layout;
    // Put back whatever the outcome, so the test leaves the plug-in as it found it.
    plugin.setBusesLayout (saved);
    return ok;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> SimplePlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (playing);
    info.setTimeInSamples (timeInSamples);
    return info;
}

void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

bool runHostLoopUntil (const std::function<bool()>& done, int milliseconds)
{
    // A negative time clamps to zero, so done is still asked once. The final call to done lets a
    // condition met during the last step count.
    const auto deadline = juce::Time::getMillisecondCounter() + (uint32_t) std::max (0, milliseconds);
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

void runHostLoopUntilPluginMessagesRan()
{
    struct Probe final : juce::Timer
    {
        void timerCallback() override { ++calls; }
        int calls = 0;
    } probe;

    // Three calls of a 10 ms timer means the timer thread has served at least that many rounds.
    // The 10 s bound stops a stalled thread from hanging the host.
    probe.startTimer (10);
    runHostLoopUntil ([&probe] { return probe.calls >= 3; }, 10000);
    probe.stopTimer();
    dispatchPendingMessages();
}

juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const ProcessOptions& options)
{
    const auto channels = std::max (1, options.channels);
    const auto maxBlock = std::max (1, options.blockSize);
    const auto totalSamples = input.getNumSamples();

    SimplePlayHead playHead;
    playHead.playing = options.playing;
    playHead.timeInSamples = options.timelineStart;
    plugin.setPlayHead (&playHead);
    plugin.setNonRealtime (false);
    plugin.prepareToPlay (options.sampleRate, maxBlock);
    // Messages posted during preparation, such as a new latency, are handled before the first
    // block is played.
    runHostLoopUntilPluginMessagesRan();

    juce::AudioBuffer<float> output (channels, totalSamples);
    // At least as many channels as the plug-in has inputs, so processBlock never gets too few;
    // channels the input lacks stay silent.
    juce::AudioBuffer<float> block (std::max (channels, plugin.getTotalNumInputChannels()), maxBlock);
    juce::MidiBuffer midi;
    std::mt19937 random (options.randomSeed);
    std::uniform_int_distribution<int> sizes (1, maxBlock);

    auto* bypass = plugin.getBypassParameter();
    bool bypassed = options.hostBypass;
    if (bypass != nullptr)
        bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
    size_t nextSwitch = 0;

    for (int start = 0; start < totalSamples;)
    {
        bool switched = false;
        // Expects sorted positions. Each position at or before this block's start toggles once, so
        // two falling in one gap cancel. For example, switches {100, 300} with 512-sample blocks
        // are both consumed at start 512, and bypass stays as it was.
        for (; nextSwitch < options.bypassSwitches.size() && options.bypassSwitches[nextSwitch] <= start; ++nextSwitch)
            switched = ! switched;
        if (switched && bypass != nullptr)
        {
            bypassed = ! bypassed;
            bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        }

        // Random sizes come from the seeded generator, so one seed always replays the same blocks;
        // the last block is cut to what remains.
        const auto n = std::min (totalSamples - start, options.randomBlockSizes ? sizes (random) : maxBlock);
        // Keeps the allocation, since n never exceeds maxBlock.
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        for (int c = 0; c < std::min (channels, input.getNumChannels()); ++c)
            block.copyFrom (c, 0, input, c, start, n);

        plugin.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, std::min (c, block.getNumChannels() - 1), 0, n);

        start += n;
        // A stopped transport reports the same position on every block.
        if (playHead.playing)
            playHead.timeInSamples += n;
        dispatchPendingMessages();
    }

    plugin.releaseResources();
    // The play head is a local object, so the plug-in must not keep a pointer to it past this
    // return.
    plugin.setPlayHead (nullptr);
    return output;
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double& sampleRate, juce::String& errorMessage)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        errorMessage = "cannot read " + file.getFullPathName();
        return {};
    }
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    // sampleRate is written only on success; on failure an empty buffer returns and the caller's
    // value stays untouched.
    sampleRate = reader->sampleRate;
    return buffer;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // JUCE's file stream writes after any existing content, so an old file would otherwise be
    // appended to.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // On success the writer owns the stream and deletes it. Releasing here avoids deleting it
    // twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::XmlElement makeKitDocument (const std::vector<KitCell>& cells)
{
    juce::XmlElement document ("PARAMETERS");
    auto* matrix = document.createNewChildElement ("matrixState");
    matrix->setAttribute ("activeSlot", 0);

    // One "state" list per slot, made on the slot's first cell. Later cells of that slot join it,
    // and slots appear in the order first named.
    std::map<int, juce::XmlElement*> autoCellsOfSlot;
    for (const auto& c : cells)
    {
        auto& list = autoCellsOfSlot[c.slot];
        if (list == nullptr)
        {
            auto* slot = matrix->createNewChildElement ("slot");
            slot->setAttribute ("index", c.slot);
            slot->setAttribute ("mode", 0);
            list = slot->createNewChildElement ("state");
            list->setAttribute ("name", "auto");
        }

        auto* cell = list->createNewChildElement ("cell");
        cell->setAttribute ("col", c.col);
        cell->setAttribute ("row", c.row);
        cell->setAttribute ("path", c.file.getFullPathName());
    }
    return document;
}

juce::MemoryBlock wrapStateForHost (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement head ("VST3PluginState");
    // The plug-in's bytes go under IComponent as base64, and the whole document is then stored as
    // JUCE binary XML.
    head.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (head, wrapped);
    return wrapped;
}

juce::MemoryBlock wrapStateForHost (const juce::XmlElement& pluginDocument)
{
    juce::MemoryBlock pluginState;
    // The document is first turned into the plug-in's binary XML, the form the other overload
    // expects.
    juce::AudioProcessor::copyXmlToBinary (pluginDocument, pluginState);
    return wrapStateForHost (pluginState);
}
} // namespace vantrelo::host
