// vantrelo-host: loads a VST3 bundle from disk, lists what a host sees and runs audio through it.
//
//   vantrelo-host make-demo-kit FOLDER      (tagged kick and snare samples and a state that loads them)
//   vantrelo-host make-impulse-kit FOLDER   (a one-sample impulse in slot 1 and a state that loads it)
//   vantrelo-host info BUNDLE [--rate HZ] [--block N] [--live] [--ask-editor]
//   vantrelo-host process BUNDLE --out OUT.wav [--in IN.wav | --generate clicks|silence|noise]
//                 [--seconds S] [--rate HZ] [--block N] [--random-blocks] [--seed N] [--live]
//                 [--playing] [--bypass] [--param "Name=text"]... [--state-in FILE] [--state-out FILE]
//   vantrelo-host editor BUNDLE [--seconds S] [--screenshot OUT.png] [--midway-screenshot OUT.png] [--scale 0|1|2] [--state-in FILE]
//                 [--generate clicks|silence|noise | --in IN.wav] [--rate HZ] [--block N] [--playing] [--output-wav OUT.wav]
//                 [--state-out FILE] [--until-file FILE] [--control FIFO] [--hide-from S [--hide-until S]] [--before-view S]
//                 [--host-run-loop frame|handler|context] [--click-to-focus]
//   vantrelo-host unload-cycles BUNDLE [--cycles N] [--busy THREADS] [--seed N] [--editor]

#include "EditorSession.h"
#include "PluginHost.h"
#include "UnloadCycles.h"
#include "WholeLines.h"

#include "processor/ParameterIds.h"
#include "processor/UserSettings.h"

#include <atomic>
#include <iostream>
#include <map>
#include <thread>

namespace
{
using namespace vantrelo::host;

struct Arguments
{
    juce::String command, bundle;
    std::map<juce::String, juce::String> options;
    juce::StringArray parameterSettings;
    juce::StringArray flags;

    bool has (const juce::String& flag) const { return flags.contains (flag); }
    juce::String get (const juce::String& key, const juce::String& fallback = {}) const
    {
        auto it = options.find (key);
        return it == options.end() ? fallback : it->second;
    }
};

Arguments parse (int argc, char** argv)
{
    Arguments a;
    const juce::StringArray valueOptions { "--rate", "--block", "--out", "--in", "--generate", "--seconds", "--seed",
                                           "--state-in", "--state-out", "--screenshot", "--midway-screenshot", "--scale",
                                           "--output-wav", "--until-file", "--control", "--hide-from", "--hide-until", "--before-view",
                                           "--host-run-loop", "--cycles", "--busy" };
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--param" && i + 1 < argc)
            a.parameterSettings.add (argv[++i]);
        else if (valueOptions.contains (arg) && i + 1 < argc)
            a.options[arg] = argv[++i];
        else if (arg.startsWith ("--"))
            a.flags.add (arg);
        else if (a.command.isEmpty())
            a.command = arg;
        else
            a.bundle = arg;
    }
    return a;
}

int fail (const juce::String& message)
{
    std::cerr << "vantrelo-host: " << message << std::endl;
    return 1;
}

bool applyParameter (juce::AudioPluginInstance& plugin, const juce::String& setting)
{
    const auto name = setting.upToFirstOccurrenceOf ("=", false, false);
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false);
    auto* p = findParameter (plugin, name);
    if (p == nullptr)
        return false;
    const auto value = p->getValueForText (text);
    p->setValueNotifyingHost (value);
    std::cout << "set " << name << " = " << p->getText (value, 256) << std::endl;
    return true;
}

juce::AudioBuffer<float> generate (const juce::String& kind, double rate, double seconds)
{
    const auto n = std::max (1, (int) std::lround (rate * seconds));
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    juce::Random random (1234);
    if (kind == "noise")
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.1f);
    }
    else if (kind == "clicks")
    {
        // A decaying 120 Hz burst every half second, alternating loud and soft.
        const auto period = (int) std::lround (rate * 0.5);
        for (int start = period / 4, k = 0; start < n; start += period, ++k)
        {
            const auto amplitude = (k % 2 == 0) ? 0.8f : 0.3f;
            for (int i = 0; i < (int) (rate * 0.2) && start + i < n; ++i)
            {
                const auto t = (double) i / rate;
                const auto s = amplitude * (float) (std::exp (-t * 30.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 120.0 * t));
                buffer.setSample (0, start + i, s);
                buffer.setSample (1, start + i, s);
            }
        }
    }
    return buffer;
}

int firstNonZero (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (b.getSample (c, i) != 0.0f)
                return i;
    return -1;
}

// True when every output sample is the input sample `delay` samples earlier (zero before it).
bool isDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay)
{
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto source = std::min (c, input.getNumChannels() - 1);
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto expected = i < delay ? 0.0f : input.getSample (source, i - delay);
            if (output.getSample (c, i) != expected)
                return false;
        }
    }
    return true;
}

// Wraps the plug-in's own state document the way a VST3 host stores it and writes it to a file that
// `process --state-in` reads.
bool writeHostState (const juce::XmlElement& document, const juce::File& file)
{
    const auto hostState = wrapStateForHost (document);
    return file.replaceWithData (hostState.getData(), hostState.getSize());
}

// Writes a small demo kit into a folder: kick samples in four velocity layers with two round robins
// each, snare samples in four layers, and "demo-kit.state", a host state that puts the kick into slot 1
// and the snare into slot 2.
//
// Every sample is scaled to a set peak, from 0.3 in the softest layer to 0.6 in the loudest. With the
// default settings a slot plays each layer at the peak of its loudest layer times the hit's gain, and
// every slot plays on every hit, so a hard hit sounds the kick and the snare together: with their
// loudest layers at 0.6 the replaced demo track peaks about as high as the input and stays below full
// scale.
int makeDemoKit (const juce::File& folder)
{
    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName());

    constexpr double rate = 48000.0;
    const int columns[] = { 2, 5, 8, 11 };
    std::vector<KitCell> cells;
    juce::Random random (99);

    for (int slot = 0; slot < 2; ++slot)
    {
        for (int layer = 0; layer < 4; ++layer)
        {
            for (int rr = 0; rr < (slot == 0 ? 2 : 1); ++rr)
            {
                juce::AudioBuffer<float> hit (1, (int) (rate * 0.3));
                for (int i = 0; i < hit.getNumSamples(); ++i)
                {
                    const auto t = (double) i / rate;
                    const auto s = slot == 0
                                       ? std::sin (2.0 * juce::MathConstants<double>::pi * (55.0 + 3.0 * rr) * t) * std::exp (-t * 12.0)
                                       : (random.nextDouble() * 2.0 - 1.0) * std::exp (-t * 25.0)
                                             + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 190.0 * t) * std::exp (-t * 30.0);
                    hit.setSample (0, i, (float) s);
                }
                const auto peak = 0.3f + 0.1f * (float) layer;
                hit.applyGain (peak / hit.getMagnitude (0, hit.getNumSamples()));
                const auto name = juce::String (slot == 0 ? "Kick" : "Snare") + "_V" + juce::String (layer + 1) + "_RR"
                                  + juce::String (rr + 1) + ".wav";
                const auto file = folder.getChildFile (name);
                if (! writeWav (file, hit, rate))
                    return fail ("cannot write " + file.getFullPathName());

                cells.push_back ({ slot, columns[layer], rr, file });
            }
        }
    }

    const auto stateFile = folder.getChildFile ("demo-kit.state");
    if (! writeHostState (makeKitDocument (cells), stateFile))
        return fail ("cannot write " + stateFile.getFullPathName());
    std::cout << "wrote a demo kit (8 kick and 4 snare samples) and " << stateFile.getFullPathName() << std::endl;
    return 0;
}

// Writes "impulse.wav" (10 ms at 48 kHz, mono, 1.0 in its first frame and silence after it) and
// "impulse-kit.state", a host state that puts it into the top velocity layer of slot 1 and nothing
// anywhere else. Every hit then plays exactly one non-zero output sample, at the hit's onset plus
// the latency, scaled by the hit's gain: the output of a fully wet run lists the detected onsets.
int makeImpulseKit (const juce::File& folder)
{
    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName());

    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> impulse (1, 480);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    const auto file = folder.getChildFile ("impulse.wav");
    if (! writeWav (file, impulse, rate))
        return fail ("cannot write " + file.getFullPathName());

    const auto stateFile = folder.getChildFile ("impulse-kit.state");
    if (! writeHostState (makeKitDocument ({ { 0, 11, 0, file } }), stateFile))
        return fail ("cannot write " + stateFile.getFullPathName());
    std::cout << "wrote " << file.getFullPathName() << " and " << stateFile.getFullPathName() << std::endl;
    return 0;
}

// The plug-in's per-user settings, for one run, in a folder of its own: $XDG_CONFIG_HOME points to a new
// temporary folder whose settings file holds the given UI scale preset, so that every instance created
// in this process starts at that preset, and nothing the run saves reaches the user's own settings.
// The folder goes when the object does.
class TemporarySettings final
{
public:
    // [message thread]
    explicit TemporarySettings (int uiScalePreset)
        // A name of its own: hosts running side by side never share (and delete) each other's folder.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-host-settings-" + juce::Uuid().toString()))
    {
        const auto file = folder.getChildFile (UserSettings::vendorFolderName)
                              .getChildFile (UserSettings::productFolderName)
                              .getChildFile (UserSettings::settingsFileName);
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings (file, options);
        settings.setValue (UserSettings::uiScalePresetKey, uiScalePreset);
        written = file.getParentDirectory().createDirectory() && settings.save();
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    // [message thread]
    ~TemporarySettings() { folder.deleteRecursively(); }

    const juce::File folder;
    bool written = false;
};

int showEditor (const Arguments& args)
{
    EditorOptions options;
    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    options.seconds = args.get ("--seconds", "2").getDoubleValue();
    options.sampleRate = args.get ("--rate", "48000").getDoubleValue();
    options.blockSize = args.get ("--block", "512").getIntValue();
    options.playing = args.has ("--playing");
    if (args.options.count ("--state-in") > 0)
        options.stateIn = juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--state-in"));
    if (args.options.count ("--screenshot") > 0)
        options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--screenshot"));
    if (args.options.count ("--midway-screenshot") > 0)
        options.midwayScreenshot = juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--midway-screenshot"));
    if (args.options.count ("--control") > 0)
        options.control = juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--control"));
    if (args.options.count ("--output-wav") > 0)
        options.outputWav = juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--output-wav"));
    if (args.options.count ("--state-out") > 0)
        options.stateOut = juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--state-out"));
    if (args.options.count ("--until-file") > 0)
        options.untilFile = juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--until-file"));
    if (args.options.count ("--hide-until") > 0 && args.options.count ("--hide-from") == 0)
        return fail ("--hide-until needs --hide-from");
    if (args.options.count ("--hide-from") > 0)
        options.hideFrom = args.get ("--hide-from").getDoubleValue();
    if (args.options.count ("--hide-until") > 0)
        options.hideUntil = args.get ("--hide-until").getDoubleValue();
    if (args.options.count ("--before-view") > 0)
        options.beforeView = args.get ("--before-view").getDoubleValue();
    if (const auto offer = args.get ("--host-run-loop", "frame"); offer == "handler")
        options.runLoopOffer = RunLoopOffer::handler;
    else if (offer == "context")
        options.runLoopOffer = RunLoopOffer::context;
    else if (offer != "frame")
        return fail ("--host-run-loop takes frame, handler or context");
    options.clickToFocus = args.has ("--click-to-focus");

    if (args.options.count ("--in") > 0)
    {
        juce::String error;
        options.audio = readAudioFile (juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--in")), options.sampleRate, error);
        if (error.isNotEmpty())
            return fail (error);
    }
    else if (args.options.count ("--generate") > 0)
    {
        options.audio = generate (args.get ("--generate"), options.sampleRate, args.get ("--seconds", "2").getDoubleValue());
    }

    std::unique_ptr<TemporarySettings> settings;
    if (args.options.count ("--scale") > 0)
    {
        const auto preset = args.get ("--scale");
        if (! preset.containsOnly ("0123456789") || preset.isEmpty() || preset.getIntValue() > UserSettings::maxUiScalePreset)
            return fail ("--scale takes 0 (100 %), 1 (150 %) or 2 (200 %)");
        settings = std::make_unique<TemporarySettings> (preset.getIntValue());
        if (! settings->written)
            return fail ("cannot write the settings file in " + settings->folder.getFullPathName());
        std::cout << "ui scale preset: " << preset << " (settings in " << settings->folder.getFullPathName() << ")" << std::endl;
    }

    return runEditorSession (options);
}

// The plug-in's calls into the host as JUCE's hosting passes them on as they come (its edits, gestures
// and setDirty, and its restarts made on the host's thread), each noted with its thread: one on another
// thread than the host's (the one that loaded the plug-in) is printed and counted. JUCE's hosting turns a
// restart from another thread into a message of its own, which only the editor command's handler sees.
// [any thread]
class HostCallThreads final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { note ("performEdit"); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { note ("setDirty or restartComponent"); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { note ("beginEdit"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { note ("endEdit"); }

    std::atomic<int> fromOtherThreads { 0 };

private:
    void note (const char* call)
    {
        if (std::this_thread::get_id() == hostThread)
            return;
        ++fromOtherThreads;
        std::cout << "call into the host from another thread: " << call << std::endl;
    }

    const std::thread::id hostThread = std::this_thread::get_id();
};

int run (const Arguments& args)
{
    if (args.command == "make-demo-kit")
        return makeDemoKit (juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle));
    if (args.command == "make-impulse-kit")
        return makeImpulseKit (juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle));

    if (args.command == "editor")
        return showEditor (args);

    if (args.command == "unload-cycles")
    {
        UnloadCycleOptions options;
        options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
        options.cycles = std::max (1, args.get ("--cycles", "20").getIntValue());
        options.busyThreads = std::max (0, args.get ("--busy", "0").getIntValue());
        options.seed = (uint32_t) args.get ("--seed", "1").getIntValue();
        options.editor = args.has ("--editor");
        return runUnloadCycles (options);
    }

    if (args.command != "info" && args.command != "process")
        return fail ("usage: vantrelo-host make-demo-kit|make-impulse-kit FOLDER | info|process|editor|unload-cycles BUNDLE [options]");

    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.bundle);
    const auto rate = args.get ("--rate", "48000").getDoubleValue();
    const auto block = args.get ("--block", "512").getIntValue();

    juce::String error;
    auto loaded = loadPlugin (bundle, rate, block, error);
    if (loaded.instance == nullptr)
        return fail (error);
    auto& plugin = *loaded.instance;
    HostCallThreads hostCalls;
    plugin.addListener (&hostCalls);
    const juce::ErasedScopeGuard stopListening ([&plugin, &hostCalls] { plugin.removeListener (&hostCalls); });

    // The state first: restoring it sets every parameter, and the settings given here override them.
    if (args.options.count ("--state-in") > 0)
    {
        juce::MemoryBlock state;
        if (! juce::File (args.get ("--state-in")).loadFileAsData (state))
            return fail ("cannot read " + args.get ("--state-in"));
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        std::cout << "restored state: " << state.getSize() << " bytes" << std::endl;
    }

    for (const auto& setting : args.parameterSettings)
        if (! applyParameter (plugin, setting))
            return fail ("no parameter named in \"" + setting + "\"");
    if (args.has ("--live") && ! applyParameter (plugin, juce::String (vantrelo::ParameterIds::liveMode.name()) + "=1"))
        return fail ("no Live Mode parameter");

    if (args.command == "info")
    {
        plugin.prepareToPlay (rate, block);
        runHostLoopUntilPluginMessagesRan();
        for (const auto& line : describePlugin (loaded))
            std::cout << line << std::endl;
        for (const auto& line : describeParameters (plugin))
            std::cout << "param " << line << std::endl;
        if (args.has ("--ask-editor"))
        {
            // The plug-in's view, as a host asks for it before it opens a window for it (none is opened
            // here): "none" when the plug-in gives no view.
            const std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
            if (editor == nullptr)
                std::cout << "editor: none" << std::endl;
            else
                std::cout << "editor: " << editor->getWidth() << "x" << editor->getHeight() << std::endl;
        }
        plugin.releaseResources();
        return 0;
    }

    juce::AudioBuffer<float> input;
    double inputRate = rate;
    if (args.options.count ("--in") > 0)
    {
        input = readAudioFile (juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--in")), inputRate, error);
        if (error.isNotEmpty())
            return fail (error);
    }
    else
    {
        input = generate (args.get ("--generate", "clicks"), rate, args.get ("--seconds", "2").getDoubleValue());
    }

    ProcessOptions options;
    options.sampleRate = inputRate;
    options.blockSize = block;
    options.randomBlockSizes = args.has ("--random-blocks");
    options.randomSeed = (uint32_t) args.get ("--seed", "1").getIntValue();
    options.playing = args.has ("--playing");
    options.hostBypass = args.has ("--bypass");
    options.channels = std::max (1, input.getNumChannels());

    const auto output = process (plugin, input, options);
    std::cout << "processed " << input.getNumSamples() << " samples at " << inputRate << " Hz in "
              << (options.randomBlockSizes ? "random blocks of at most " : "blocks of ") << block << std::endl;
    std::cout << "latency: " << plugin.getLatencySamples() << " samples" << std::endl;
    std::cout << "first non-zero input sample: " << firstNonZero (input) << std::endl;
    std::cout << "first non-zero output sample: " << firstNonZero (output) << std::endl;
    std::cout << "output peak: " << output.getMagnitude (0, output.getNumSamples()) << std::endl;
    std::cout << "output is the input delayed by exactly the reported latency: "
              << (isDelayedCopy (input, output, plugin.getLatencySamples()) ? "yes" : "no") << std::endl;

    if (args.options.count ("--out") > 0)
    {
        const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--out"));
        if (! writeWav (out, output, inputRate))
            return fail ("cannot write " + out.getFullPathName());
        std::cout << "wrote " << out.getFullPathName() << std::endl;
    }

    if (args.options.count ("--state-out") > 0)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        const juce::File stateFile (juce::File::getCurrentWorkingDirectory().getChildFile (args.get ("--state-out")));
        if (! stateFile.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + stateFile.getFullPathName());
        std::cout << "wrote state: " << state.getSize() << " bytes to " << stateFile.getFullPathName() << std::endl;
    }
    std::cout << "calls into the host from another thread: " << hostCalls.fromOtherThreads.load() << std::endl;
    return hostCalls.fromOtherThreads.load() == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Lines printed at once by the host's thread and a plug-in's thread stay whole.
    std::mutex output;
    vantrelo::host::WholeLines outLines (std::cout, output), errorLines (std::cerr, output);
    juce::ScopedJuceInitialiser_GUI juce;
    return run (parse (argc, argv));
}
