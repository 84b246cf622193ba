// Runs processBlock over a generated 10-minute stereo 48 kHz drum track in 512-sample blocks and
// prints the realtime factor (audio seconds per CPU second); then times aubioonset on the same
// track, written as a WAV file, and prints the ratio of the two.
//
//   vantrelo_bench [minutes]
//   vantrelo_bench digest     prints a digest of every output sample and accepted hit over a set of
//                             scenarios (sidechain gate, moving filter cutoffs, odd block sizes, a live
//                             mode switch, the whole plug-in with four loaded slots and busy voices, the
//                             host's bypass switched in and out, a block of NaN and infinities);
//                             an optimisation of the engine must leave it unchanged.
//   vantrelo_bench editor     times opening an editor and one refresh tick with the repaint it causes, at
//                             100 % and 200 %, on a processor playing hits (needs an X display).
//   vantrelo_bench unloaded   times prepareToPlay and getUnloadedSampleFiles with a kit all of whose 240
//                             cells name a file that is not there (4 slots of 60), and with every file there.
//   vantrelo_bench browser    times building the sample browser's column for a folder of 20,000 sample
//                             files, an idle refresh tick with the pointer resting on a row of it
//                             (counting the file-system calls that tick makes), and ADD ALL and ADD SEL
//                             of the whole folder (needs an X display).
#include "browser/BrowserFolderListing.h"
#include "editor/NewProjectAudioProcessorEditor.h"
#include "tests/support/EngineTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using vantrelo::ParameterIds;

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
           + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

juce::AudioBuffer<float> makeTrack (double rate, double seconds)
{
    using namespace vantrelo::test;
    const auto bars = (int) (seconds / 4.0);
    auto hits = makeGroove (rate, bars);
    return makeDrumTrack (rate, (int) (rate * seconds), hits);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& track, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) track.getNumChannels(), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (track, 0, track.getNumSamples());
}

struct Digest
{
    uint64_t value = 1469598103934665603ull;

    void addBytes (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }

    template <typename T>
    void add (T v)
    {
        addBytes (&v, sizeof (v));
    }

    // A float by its bytes, except that every NaN counts as one value: which NaN an operation yields
    // (its sign and payload) is up to the arithmetic, not the engine. Infinities keep their sign.
    void addFloat (float v)
    {
        add (std::isnan (v) ? std::numeric_limits<float>::quiet_NaN() : v);
    }

    void addSamples (const float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
            addFloat (samples[i]);
    }

    // Both channels of the first n samples of an output block.
    void addOutput (const juce::AudioBuffer<float>& block, int n)
    {
        for (int c = 0; c < 2; ++c)
            addSamples (block.getReadPointer (c), n);
    }
};

void addHits (Digest& digest, const NewProjectAudioProcessor::AcceptedHitLog& log)
{
    digest.add (log.size());
    for (int i = 0; i < log.size(); ++i)
    {
        const auto& h = log[i];
        digest.add (h.onsetIndex);
        digest.add (h.detectedAt);
        digest.add (h.hostTime);
        for (auto v : { h.strength, h.peakConfidence, h.relativeConfidence, h.maxNovelty, h.thresholdGain,
                        h.effectiveThreshold })
            digest.add (v);
        digest.add (h.placedByLookBack);
    }
}

// The state of every voice after a block.
void addVoices (Digest& digest, const NewProjectAudioProcessor& processor)
{
    for (int v = 0; v < NewProjectAudioProcessor::numVoices; ++v)
    {
        const auto& voice = processor.getVoice (v);
        digest.add (voice.active);
        if (voice.active)
            for (auto value : { voice.slot, voice.position, voice.layer, voice.roundRobinIndex })
                digest.add (value);
    }
}

// The display frames the processor produced since the last call (the editor being open).
void addDisplayFrames (Digest& digest, NewProjectAudioProcessor& processor, std::vector<NewProjectAudioProcessor::DisplayFrame>& frames)
{
    const auto numFrames = processor.drainDisplayFrames (frames.data(), (int) frames.size());
    for (int f = 0; f < numFrames; ++f)
    {
        const auto& fr = frames[(size_t) f];
        for (auto v : { fr.detectionLevel, fr.confidence, fr.triggerStrength, fr.strength, fr.levelFast, fr.levelSlow,
                        fr.effectiveThreshold, fr.thresholdGain, fr.novelty, fr.hitStrength, fr.hitVelocity, fr.hitAge,
                        fr.inputSample, fr.suppressedPeak, fr.suppressorBody, fr.suppressorSlow })
            digest.addFloat (v);
        for (auto v : { fr.hitInFrame, fr.triggered, fr.voiceStarted, fr.layer, fr.row, fr.slotMask })
            digest.add (v);
        digest.addBytes (fr.slotLayers.data(), fr.slotLayers.size());
        digest.addBytes (fr.slotRows.data(), fr.slotRows.size());
    }
}

// One scenario: a drum track (and optionally a noisy sidechain) through processBlock with the given
// settings; before each block the callback may change parameters.
uint64_t runScenario (double rate, bool withSidechain, std::initializer_list<std::pair<vantrelo::ParameterId, float>> settings,
                      const std::function<int (int)>& blockSize, const std::function<void (NewProjectAudioProcessor&, int)>& beforeBlock)
{
    using namespace vantrelo::test;
    const auto drums = makeDrumTrack (rate, (int) (rate * 24.0), makeGroove (rate, 6, 137.0));

    auto p = makeProcessor();
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (1) = withSidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
    if (! p->setBusesLayout (layout))
        return 0;
    for (const auto& s : settings)
        setParameter (*p, s.first, s.second);
    p->setRateAndBufferSizeDetails (rate, 512);
    p->prepareToPlay (rate, 512);
    NewProjectAudioProcessor::AcceptedHitLog log;
    p->setAcceptedHitLog (&log);

    const auto channels = withSidechain ? 4 : 2;
    juce::AudioBuffer<float> input (channels, drums.getNumSamples());
    input.clear();
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, drums, c, 0, drums.getNumSamples());
    SignalRandom random (7);
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int c = 2; c < channels; ++c)
            input.setSample (c, i, (i / 3000) % 3 == 0 ? 0.6f * random.bipolar() : 0.0f);

    Digest digest;
    juce::AudioBuffer<float> block (channels, 8192);
    juce::MidiBuffer midi;
    int index = 0;
    for (int position = 0; position < input.getNumSamples(); ++index)
    {
        const auto n = std::min (std::max (1, blockSize (index)), input.getNumSamples() - position);
        if (beforeBlock)
            beforeBlock (*p, index);
        block.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, position, n);
        p->processBlock (block, midi);
        digest.addOutput (block, n);
        position += n;
    }
    p->setAcceptedHitLog (nullptr);
    addHits (digest, log);
    std::printf ("  %d hits, ", log.size());
    return digest.value;
}

// Writes numLayers generated stereo samples for every slot into the folder and loads them; a sample is
// frames (slot, layer) long.
void loadGeneratedKit (NewProjectAudioProcessor& processor, const juce::File& folder, double rate, int numLayers,
                       const std::function<int (int, int)>& frames)
{
    juce::Random random (5);
    for (int slot = 0; slot < NewProjectAudioProcessor::numSlots; ++slot)
    {
        juce::StringArray files;
        for (int layer = 0; layer < numLayers; ++layer)
        {
            juce::AudioBuffer<float> sample (2, frames (slot, layer));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < sample.getNumSamples(); ++i)
                    sample.setSample (c, i, (0.1f + 0.07f * (float) layer) * (random.nextFloat() * 2.0f - 1.0f)
                                                * std::exp (-(float) i / (float) rate * 3.0f));
            const auto file = folder.getChildFile ("Slot" + juce::String (slot + 1) + "_V" + juce::String (layer + 1) + ".wav");
            writeWav (file, sample, rate);
            files.add (file.getFullPathName());
        }
        processor.setActiveSlot (slot);
        processor.loadSamplesIntoActiveSlot (files, nullptr, true);
    }
}

// A stereo track with a hit every 100 ms whose level steps through six values.
juce::AudioBuffer<float> makeHitEvery100Ms (double rate, double seconds)
{
    juce::AudioBuffer<float> track (2, (int) (rate * seconds));
    track.clear();
    const auto period = (int) (rate * 0.1);
    for (int start = period / 2, k = 0; start + 2400 < track.getNumSamples(); start += period, ++k)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2400; ++i)
                track.setSample (c, start + i, (0.3f + 0.1f * (float) (k % 6)) * std::exp (-(float) i / 300.0f)
                                                   * std::sin (0.07f * (float) i));
    return track;
}

// A processor prepared at 48 kHz in blocks of 512 with a generated kit of numLayers samples per slot,
// written to a temporary folder that goes with the scenario.
struct KitScenario
{
    KitScenario (const char* name, int numLayers, const std::function<int (int, int)>& frames)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (juce::String ("vantrelo-digest-") + name + "-kit-" + juce::Uuid().toString())),
          processor (vantrelo::test::makeProcessor())
    {
        folder.createDirectory();
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);
        loadGeneratedKit (*processor, folder, rate, numLayers, frames);
    }

    ~KitScenario()
    {
        processor.reset();
        folder.deleteRecursively();
    }

    static constexpr double rate = 48000.0;
    juce::File folder;
    std::unique_ptr<NewProjectAudioProcessor> processor;
};

// The whole plug-in: four loaded slots of different sample lengths on a hit every 100 ms, so that voices
// end, start and are stolen inside blocks of odd sizes; leveling, a velocity curve, velocity ranges, phase
// invert, a muted stretch, auditions, previews, a round-robin reset and an open editor whose display frames
// join the digest, as do the voices' states after every block.
uint64_t runFullPluginScenario()
{
    using namespace vantrelo::test;
    constexpr double rate = KitScenario::rate;
    KitScenario kit ("full", 9, [rate] (int slot, int layer) { return (int) (rate * (0.5 + 0.25 * slot)) - 37 * layer; });
    auto& p = kit.processor;
    for (const auto& s : std::initializer_list<std::pair<vantrelo::ParameterId, float>> {
             { ParameterIds::mix, 0.8f }, { ParameterIds::output, -3.0f }, { ParameterIds::leveling, 0.45f }, { ParameterIds::velocityCurve, 0.35f }, { ParameterIds::phaseInvert, 1.0f } })
        setParameter (*p, s.first, s.second);
    p->setSlotVelocityRange (1, 0.2f, 0.8f);
    p->setSlotVelocityRange (3, 0.5f, 1.0f);
    p->editorOpened();
    NewProjectAudioProcessor::AcceptedHitLog log;
    p->setAcceptedHitLog (&log);

    const auto input = makeHitEvery100Ms (rate, 16.0);
    Digest digest;
    juce::AudioBuffer<float> block (2, 8192);
    juce::MidiBuffer midi;
    std::vector<NewProjectAudioProcessor::DisplayFrame> frames (1024);
    int index = 0;
    for (int position = 0; position < input.getNumSamples(); ++index)
    {
        const auto n = std::min (1 + (index * 733) % 1500, input.getNumSamples() - position);
        p->setSlotMuted (2, index >= 40 && index < 55);
        setParameter (*p, ParameterIds::velocityCurve, index >= 70 && index < 90 ? -0.6f : 0.35f);
        if (index == 20 || index == 61)
            p->requestAudition (index == 20 ? 1 : 3, 4, 0);
        if (index == 30 || index == 33)
        {
            auto preview = std::make_unique<juce::AudioBuffer<float>> (2, (int) rate / 2);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < preview->getNumSamples(); ++i)
                    preview->setSample (c, i, 0.2f * std::sin (0.01f * (float) (i * (c + 1))));
            p->getPreview().publish (std::move (preview));
        }
        if (index == 80)
            p->resetRoundRobinState();

        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, position, n);
        p->processBlock (block, midi);
        digest.addOutput (block, n);
        addVoices (digest, *p);
        addDisplayFrames (digest, *p, frames);
        position += n;
    }
    p->setAcceptedHitLog (nullptr);
    addHits (digest, log);
    std::printf ("  %d hits, ", log.size());
    return digest.value;
}

// The host's bypass engaged and released mid-stream: a drum track with a running transport through the
// whole plug-in (four loaded slots whose samples outlast the gaps between hits, so voices are playing
// whenever the bypass engages) at Mix 60 %, in odd block sizes. The bypass lasts from one block to about
// two seconds, is released for a single block once, and Mix moves while it is engaged; the output, the
// voices after every block and the accepted hits join the digest.
uint64_t runBypassSwitchScenario()
{
    using namespace vantrelo::test;
    constexpr double rate = KitScenario::rate;
    KitScenario kit ("bypass", 6, [rate] (int slot, int layer) { return (int) (rate * (0.4 + 0.3 * slot)) - 53 * layer; });
    auto& p = kit.processor;
    setParameter (*p, ParameterIds::mix, 0.6f);
    TestPlayHead head;
    head.playing = true;
    p->setPlayHead (&head);
    NewProjectAudioProcessor::AcceptedHitLog log;
    p->setAcceptedHitLog (&log);

    // The blocks at which the bypass engages or releases, in turn.
    const std::vector<int> switches { 100, 140, 141, 161, 300, 301, 520, 700, 1000, 1003 };
    const auto bypassedAt = [&switches] (int index)
    {
        int crossed = 0;
        for (const auto s : switches)
            crossed += index >= s ? 1 : 0;
        return crossed % 2 == 1;
    };

    const auto input = makeDrumTrack (rate, (int) (rate * 16.0), makeGroove (rate, 8));
    Digest digest;
    juce::AudioBuffer<float> block (2, 8192);
    juce::MidiBuffer midi;
    int index = 0;
    for (int position = 0; position < input.getNumSamples(); ++index)
    {
        const auto n = std::min (1 + (index * 389) % 1100, input.getNumSamples() - position);
        if (index == 600)
            setParameter (*p, ParameterIds::mix, 0.85f);
        head.timeInSamples = position;

        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, position, n);
        if (bypassedAt (index))
            p->processBlockBypassed (block, midi);
        else
            p->processBlock (block, midi);
        digest.addOutput (block, n);
        addVoices (digest, *p);
        position += n;
    }
    p->setAcceptedHitLog (nullptr);
    p->setPlayHead (nullptr);
    addHits (digest, log);
    std::printf ("  %d hits, ", log.size());
    return digest.value;
}

// A host block of NaN, +Inf and -Inf on both channels in the middle of a drum track, through the whole
// plug-in (four loaded slots) at Mix 50 % with the editor open, in odd block sizes; more hits follow.
// The dry path carries the bad block through the delay line, so the output holds NaN and infinities for
// one block's length; the digest takes every NaN as one value (Digest::addFloat). The output, the
// voices, the display frames and the accepted hits join the digest.
uint64_t runNonFiniteBlockScenario()
{
    using namespace vantrelo::test;
    constexpr double rate = KitScenario::rate;
    KitScenario kit ("nonfinite", 4, [rate] (int slot, int layer) { return (int) (rate * (0.3 + 0.2 * slot)) - 29 * layer; });
    auto& p = kit.processor;
    setParameter (*p, ParameterIds::mix, 0.5f);
    p->editorOpened();
    NewProjectAudioProcessor::AcceptedHitLog log;
    p->setAcceptedHitLog (&log);

    const auto input = makeDrumTrack (rate, (int) (rate * 12.0), makeGroove (rate, 6, 112.0));
    constexpr int badBlock = 640;   // about 5.5 s in, while samples are playing
    constexpr int badBlockSize = 1024;
    const float values[3] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() };

    Digest digest;
    juce::AudioBuffer<float> block (2, 8192);
    juce::MidiBuffer midi;
    std::vector<NewProjectAudioProcessor::DisplayFrame> frames (1024);
    int index = 0;
    for (int position = 0; position < input.getNumSamples(); ++index)
    {
        const auto size = index == badBlock ? badBlockSize : 1 + (index * 577) % 900;
        const auto n = std::min (size, input.getNumSamples() - position);

        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
        {
            block.copyFrom (c, 0, input, c, position, n);
            if (index == badBlock)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, values[(i + c) % 3]);
        }
        p->processBlock (block, midi);
        digest.addOutput (block, n);
        addVoices (digest, *p);
        addDisplayFrames (digest, *p, frames);
        position += n;
    }
    p->setAcceptedHitLog (nullptr);
    addHits (digest, log);
    std::printf ("  %d hits, ", log.size());
    return digest.value;
}

int printDigests()
{
    using vantrelo::test::setParameter;
    const auto fixed = [] (int size) { return [size] (int) { return size; }; };
    const auto odd = [] (int index) { return 1 + (index * 733) % 1500; };

    struct Scenario
    {
        const char* name;
        uint64_t value;
    };
    std::vector<Scenario> results;
    const auto add = [&results] (const char* name, uint64_t value)
    {
        std::printf ("%-34s %016llx\n", name, (unsigned long long) value);
        results.push_back ({ name, value });
    };

    add ("default", runScenario (48000.0, false, {}, fixed (512), {}));
    add ("half mix, 44.1 kHz, odd blocks", runScenario (44100.0, false, { { ParameterIds::mix, 0.5f }, { ParameterIds::inputGain, 6.0f } }, odd, {}));
    add ("sidechain gate", runScenario (48000.0, true, { { ParameterIds::mix, 0.3f }, { ParameterIds::sidechainGate, 0.8f } }, fixed (256), {}));
    add ("moving cutoffs", runScenario (96000.0, true, { { ParameterIds::mix, 0.7f }, { ParameterIds::sidechainGate, 0.4f }, { ParameterIds::detail, 0.8f } }, fixed (300),
                                        [] (NewProjectAudioProcessor& p, int index)
                                        {
                                            setParameter (p, ParameterIds::inputHPF, 24.0f + (float) ((index * 37) % 900));
                                            setParameter (p, ParameterIds::inputLPF, 1000.0f + (float) ((index * 911) % 19000));
                                            setParameter (p, ParameterIds::inputGain, (float) ((index % 13) - 6));
                                        }));
    add ("live mode switch", runScenario (48000.0, false, { { ParameterIds::mix, 0.5f }, { ParameterIds::sensitivity, 0.7f } }, odd,
                                          [] (NewProjectAudioProcessor& p, int index)
                                          {
                                              setParameter (p, ParameterIds::liveMode, (index / 200) % 2 == 1 ? 1.0f : 0.0f);
                                              setParameter (p, ParameterIds::retrigger, index % 2 == 0 ? 40.0f : 15.0f);
                                          }));
    add ("full plug-in, odd blocks", runFullPluginScenario());
    add ("host bypass switch", runBypassSwitchScenario());
    add ("non-finite block", runNonFiniteBlockScenario());
    Digest all;
    for (const auto& r : results)
        all.add (r.value);
    std::printf ("%-34s %016llx\n", "all", (unsigned long long) all.value);
    return 0;
}
} // namespace

// Runs a stereo track through processBlock in blocks of blockSize; returns the CPU seconds it took.
static double processTrackCpuSeconds (NewProjectAudioProcessor& processor, const juce::AudioBuffer<float>& track, int blockSize)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = threadCpuSeconds();
    for (int position = 0; position + blockSize <= track.getNumSamples(); position += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, track, c, position, blockSize);
        processor.processBlock (block, midi);
    }
    return threadCpuSeconds() - start;
}

// Bytes the process has allocated and not freed (the C library's own count).
static long heapInUse()
{
    const auto info = mallinfo2();
    return (long) (info.uordblks + info.hblkhd);
}

// Resident memory of this process in bytes.
static long residentBytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * 4096;
}

// The whole plug-in with every slot loaded (12 layers of 1-second samples each) on a track with a hit every
// 100 ms, so that all 32 voices stay busy. Prints the realtime factor and the memory of one instance.
static int benchFullPlugin (double rate, double seconds)
{
    constexpr int blockSize = 512;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bench-kit-" + juce::Uuid().toString());
    folder.createDirectory();

    const auto memoryBefore = residentBytes();
    auto processor = std::make_unique<NewProjectAudioProcessor>();
    processor->prepareToPlay (rate, blockSize);
    const auto memoryEmpty = residentBytes() - memoryBefore;

    const auto heapBefore = heapInUse();
    loadGeneratedKit (*processor, folder, rate, NewProjectAudioProcessor::numVelocityLayers, [rate] (int, int) { return (int) rate; });
    const auto memoryLoaded = residentBytes() - memoryBefore;
    const auto heapLoaded = heapInUse() - heapBefore;
    const auto decodedAudio = 4.0 * NewProjectAudioProcessor::numVelocityLayers * 2.0 * rate * (double) sizeof (float);

    // Twenty restores of the same state, as a host switching presets or undoing would send them.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    for (int i = 0; i < 20; ++i)
    {
        processor->setStateInformation (state.getData(), (int) state.getSize());
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        block.clear();
        processor->processBlock (block, midi);
    }
    const auto heapRestored = heapInUse() - heapBefore;

    const auto track = makeHitEvery100Ms (rate, seconds);

    const auto cpu = processTrackCpuSeconds (*processor, track, blockSize);
    std::printf ("full plug-in, 4 slots loaded, a hit every 100 ms, 32 voices busy: %.2f s CPU for %.0f s of audio, "
                 "realtime factor %.0fx\n", cpu, seconds, seconds / cpu);
    std::printf ("memory per instance: %.1f MB object, %.1f MB resident after preparation, %.1f MB with 48 one-second "
                 "stereo samples loaded\n",
                 (double) sizeof (NewProjectAudioProcessor) / 1.0e6, (double) memoryEmpty / 1.0e6, (double) memoryLoaded / 1.0e6);
    std::printf ("loaded samples: %.1f MB of decoded audio, %.1f MB allocated when loaded, %.1f MB after twenty restores "
                 "of the same state\n",
                 decodedAudio / 1.0e6, (double) heapLoaded / 1.0e6, (double) heapRestored / 1.0e6);
    processor.reset();
    folder.deleteRecursively();
    return 0;
}

//==============================================================================
// The editor. The bench drives the refresh tick as the editor tests do, through the class the editor
// grants access to its tick and its seams.
class EditorTestAccess
{
public:
    explicit EditorTestAccess (NewProjectAudioProcessorEditor& e) : editor (e) {}
    void tick() { editor.timerCallback(); }
    vantrelo::EditorSeams& seams() { return editor.seams; }
    juce::ListBox& browserColumn (int k) { return *editor.columnLists[(size_t) k]; }
    juce::Button& addAllButton() { return editor.addAllButton; }
    juce::Button& addSelectedButton() { return editor.addSelectedButton; }
    vantrelo::SampleBrowserState& browser() { return editor.sampleBrowser.state; }
    const juce::String& browserToast() const { return editor.browserToast.text; }

    NewProjectAudioProcessorEditor& editor;
};

namespace
{
double wallSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

struct Timings
{
    std::vector<double> values;

    double mean() const { return std::accumulate (values.begin(), values.end(), 0.0) / (double) std::max<size_t> (1, values.size()); }
    double quantile (double q)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[std::min (values.size() - 1, (size_t) (q * (double) values.size()))];
    }
};

int benchEditor()
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bench-editor-" + juce::Uuid().toString());
    folder.createDirectory();

    auto processor = std::make_unique<NewProjectAudioProcessor>();
    processor->prepareToPlay (rate, blockSize);
    loadGeneratedKit (*processor, folder, rate, NewProjectAudioProcessor::numVelocityLayers, [rate] (int, int) { return (int) (rate / 4); });
    processor->setActiveSlot (0);
    const auto track = makeHitEvery100Ms (rate, 20.0);

    for (const auto preset : { 0, 2 })
    {
        UserSettings::getProcessWide().publishUiScalePreset (preset);

        // Opening: the editor's construction and its first paint of the whole window.
        Timings opening;
        for (int i = 0; i < 10; ++i)
        {
            const auto start = wallSeconds();
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
            juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                editor->paintEntireComponent (g, true);
            }
            opening.values.push_back (wallSeconds() - start);
        }

        std::unique_ptr<juce::AudioProcessorEditor> base (processor->createEditor());
        auto& editor = dynamic_cast<NewProjectAudioProcessorEditor&> (*base);
        EditorTestAccess access (editor);
        juce::RectangleList<int> dirty;
        access.seams().onRepaint = [&dirty] (juce::Rectangle<int> area) { dirty.add (area); };
        juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), false, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }

        // Each tick: 16 ms of the track through the processor (not timed), then the tick and the paint of
        // what it asked to repaint, as the window would paint it.
        Timings ticks;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        const auto samplesPerTick = (int) (rate * 0.016);
        for (int tick = 0; tick < 1200; ++tick)
        {
            for (int done = 0; done < samplesPerTick; done += blockSize)
            {
                if (position + blockSize > track.getNumSamples())
                    position = 0;
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, track, c, position, blockSize);
                processor->processBlock (block, midi);
                position += blockSize;
            }

            dirty.clear();
            const auto start = wallSeconds();
            access.tick();
            if (! dirty.isEmpty())
            {
                juce::Graphics g (image);
                g.reduceClipRegion (dirty);
                editor.paintEntireComponent (g, true);
            }
            if (tick >= 60) // after the meters and animations have settled into the track
                ticks.values.push_back (wallSeconds() - start);
        }

        std::printf ("editor at %d %% (%d x %d): opening %.1f ms (median of 10, max %.1f); refresh tick with its repaint "
                     "%.3f ms mean, %.3f ms median, %.3f ms at the 99th percentile\n",
                     preset == 0 ? 100 : 200, editor.getWidth(), editor.getHeight(), opening.quantile (0.5) * 1.0e3,
                     opening.quantile (1.0) * 1.0e3, ticks.mean() * 1.0e3, ticks.quantile (0.5) * 1.0e3, ticks.quantile (0.99) * 1.0e3);
        access.seams().onRepaint = nullptr;
    }

    UserSettings::getProcessWide().publishUiScalePreset (0);
    processor.reset();
    folder.deleteRecursively();
    return 0;
}

int benchBrowser()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bench-browser-" + juce::Uuid().toString());
    const auto big = folder.getChildFile ("a").getChildFile ("b").getChildFile ("twenty thousand");
    big.createDirectory();

    // Hard links of one valid sample file of 0.2 s.
    const auto original = folder.getChildFile ("hit.wav");
    juce::AudioBuffer<float> hit (1, 9600);
    hit.clear();
    hit.setSample (0, 10, 0.8f);
    if (! writeWav (original, hit, 48000.0))
        return 1;
    for (int i = 0; i < 20000; ++i)
        if (::link (original.getFullPathName().toRawUTF8(),
                    big.getChildFile ("hit" + juce::String (i).paddedLeft ('0', 5) + ".wav").getFullPathName().toRawUTF8()) != 0)
            return 1;

    auto processor = std::make_unique<NewProjectAudioProcessor>();
    UserSettings::getProcessWide().publishUiScalePreset (0);
    std::unique_ptr<juce::AudioProcessorEditor> base (processor->createEditor());
    auto& editor = dynamic_cast<NewProjectAudioProcessorEditor&> (*base);
    EditorTestAccess access (editor);
    editor.openSampleBrowser();

    // Building: navigating from the folder's parent to it lists it (and its three ancestors) anew.
    Timings building;
    for (int i = 0; i < 10; ++i)
    {
        editor.navigateBrowserTo (big.getParentDirectory().getFullPathName(), false, -1);
        const auto start = wallSeconds();
        editor.navigateBrowserTo (big.getFullPathName(), false, -1);
        building.values.push_back (wallSeconds() - start);
    }

    // Idle ticks with the pointer on the fifth row of the last column, each with the paint it asks for, once
    // the browser has faded in (its fade moves for about 40 ticks, repainting the whole overlay each).
    for (int i = 0; i < 60; ++i)
        access.tick();
    auto& column = access.browserColumn (3);
    const auto row = column.getRowPosition (4, true).translated (column.getX(), column.getY());
    access.seams().mousePosition = [&editor, row] { return editor.localPointToGlobal (row.getCentre()); };
    juce::RectangleList<int> dirty;
    access.seams().onRepaint = [&dirty] (juce::Rectangle<int> area) { dirty.add (area); };
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), false, juce::SoftwareImageType());
    access.tick();

    Timings ticks;
    const auto callsBefore = vantrelo::browserFiles::fileSystemCalls();
    for (int tick = 0; tick < 1000; ++tick)
    {
        dirty.clear();
        const auto start = wallSeconds();
        access.tick();
        if (! dirty.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (dirty);
            editor.paintEntireComponent (g, true);
        }
        ticks.values.push_back (wallSeconds() - start);
    }
    const auto calls = vantrelo::browserFiles::fileSystemCalls() - callsBefore;

    // ADD ALL and ADD SEL of the whole folder into an empty BIN, each median of ten; the selection of every
    // row is made before the timing starts.
    auto& state = access.browser();
    state.autoPreview = false;
    const auto timeAdd = [&] (juce::Button& button, bool selectAll)
    {
        Timings adding;
        for (int i = 0; i < 10; ++i)
        {
            access.editor.getSampleBrowser().getBin().clear();
            if (selectAll)
            {
                column.selectRangeOfRows (0, column.getListBoxModel()->getNumRows() - 1, true);
                state.activeBrowserList = 3;
            }
            const auto start = wallSeconds();
            button.onClick();
            adding.values.push_back (wallSeconds() - start);
        }
        return adding;
    };
    auto addAll = timeAdd (access.addAllButton(), false);
    const auto addAllToast = access.browserToast();
    auto addSelected = timeAdd (access.addSelectedButton(), true);
    const auto addSelectedToast = access.browserToast();

    std::printf ("browser: a column of 20000 sample files built in %.1f ms (median of 10, max %.1f); an idle tick with the "
                 "pointer on a row %.3f ms mean, %.3f ms at the 99th percentile, %llu file-system calls in 1000 ticks\n",
                 building.quantile (0.5) * 1.0e3, building.quantile (1.0) * 1.0e3, ticks.mean() * 1.0e3, ticks.quantile (0.99) * 1.0e3,
                 (unsigned long long) calls);
    std::printf ("browser: ADD ALL of the 20000 files %.1f ms (median of 10, max %.1f): \"%s\"; ADD SEL of every row %.1f ms "
                 "(median of 10, max %.1f): \"%s\"\n",
                 addAll.quantile (0.5) * 1.0e3, addAll.quantile (1.0) * 1.0e3, addAllToast.toRawUTF8(), addSelected.quantile (0.5) * 1.0e3,
                 addSelected.quantile (1.0) * 1.0e3, addSelectedToast.toRawUTF8());
    access.seams() = {};
    base.reset();
    processor.reset();
    folder.deleteRecursively();
    return calls == 0 ? 0 : 1;
}
} // namespace

//==============================================================================
// A kit whose four slots name 60 files each, in a folder: the files are there or not.
int benchUnloadedKit()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantrelo-bench-unloaded-" + juce::Uuid().toString());
    folder.createDirectory();

    juce::String xml ("<PARAMETERS><matrixState activeSlot=\"0\">");
    juce::StringArray paths;
    for (int slot = 0; slot < 4; ++slot)
    {
        xml << "<slot index=\"" << slot << "\"><state name=\"auto\">";
        for (int row = 0; row < 5; ++row)
        {
            for (int column = 0; column < 12; ++column)
            {
                const auto path = folder.getChildFile ("s" + juce::String (slot) + "_c" + juce::String (column) + "_r"
                                                       + juce::String (row) + ".wav").getFullPathName();
                paths.add (path);
                xml << "<cell col=\"" << column << "\" row=\"" << row << "\" path=\"" << path << "\"/>";
            }
        }
        xml << "</state></slot>";
    }
    xml << "</matrixState></PARAMETERS>";

    juce::MemoryBlock state;
    if (const auto document = juce::parseXML (xml))
        juce::AudioProcessor::copyXmlToBinary (*document, state);

    const auto milliseconds = [] (const std::function<void()>& run)
    {
        std::vector<double> times;
        for (int i = 0; i < 9; ++i)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            run();
            times.push_back (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1.0e3);
        }
        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    };

    for (const auto filesThere : { false, true })
    {
        if (filesThere)
        {
            juce::AudioBuffer<float> click (1, 480);
            click.clear();
            click.setSample (0, 10, 0.8f);
            for (const auto& path : paths)
                writeWav (juce::File (path), click, 48000.0);
        }

        auto processor = std::make_unique<NewProjectAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        processor->prepareToPlay (48000.0, 512);

        const auto prepare = milliseconds ([&] { processor->prepareToPlay (48000.0, 512); });
        int counted = 0;
        const auto unloaded = milliseconds ([&] { counted = processor->getUnloadedSampleFiles().count(); });
        std::printf ("240 cells, files %s (%d not loaded): prepareToPlay %.3f ms, getUnloadedSampleFiles %.3f ms (medians of 9)\n",
                     filesThere ? "there" : "missing", counted, prepare, unloaded);
    }

    folder.deleteRecursively();
    return 0;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (argc > 1 && juce::String (argv[1]) == "digest")
        return printDigests();

    if (argc > 1 && juce::String (argv[1]) == "editor")
        return benchEditor();

    if (argc > 1 && juce::String (argv[1]) == "browser")
        return benchBrowser();

    if (argc > 1 && juce::String (argv[1]) == "unloaded")
        return benchUnloadedKit();

    const auto minutes = argc > 1 ? std::max (0.1, std::atof (argv[1])) : 10.0;
    const auto rate = 48000.0;
    const auto seconds = minutes * 60.0;
    constexpr int blockSize = 512;

    std::printf ("Generating %.1f minutes of stereo drums at %.0f Hz...\n", minutes, rate);
    const auto track = makeTrack (rate, seconds);

    auto processor = std::make_unique<NewProjectAudioProcessor>();
    processor->prepareToPlay (rate, blockSize);
    NewProjectAudioProcessor::AcceptedHitLog log;
    processor->setAcceptedHitLog (&log);

    const auto engineCpu = processTrackCpuSeconds (*processor, track, blockSize);
    processor->setAcceptedHitLog (nullptr);
    const auto engineFactor = seconds / engineCpu;
    std::printf ("processBlock: %.2f s CPU for %.0f s of audio, realtime factor %.0fx (%d hits logged)\n",
                 engineCpu, seconds, engineFactor, log.size() + log.droppedCount());

    const auto wavFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vantrelo-bench-" + juce::String (juce::Time::currentTimeMillis()) + ".wav");
    if (! writeWav (wavFile, track, rate))
    {
        std::printf ("Could not write %s\n", wavFile.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto command = "aubioonset -i '" + wavFile.getFullPathName() + "' > /dev/null";
    const auto before = childrenCpuSeconds();
    const auto status = std::system (command.toRawUTF8());
    const auto aubioCpu = childrenCpuSeconds() - before;
    wavFile.deleteFile();

    if (status != 0)
    {
        std::printf ("aubioonset failed (status %d); is the Debian package aubio-tools installed?\n", status);
        return 1;
    }

    const auto aubioFactor = seconds / aubioCpu;
    std::printf ("aubioonset:   %.2f s CPU for %.0f s of audio, realtime factor %.0fx\n", aubioCpu, seconds, aubioFactor);
    std::printf ("ratio (processBlock / aubioonset): %.2f\n", engineFactor / aubioFactor);
    return benchFullPlugin (rate, seconds);
}
