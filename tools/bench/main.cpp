// Runs processBlock over a generated 10-minute stereo 48 kHz drum track in 512-sample blocks and
// prints the realtime factor (audio seconds per CPU second); then times aubioonset on the same
// track, written as a WAV file, and prints the ratio of the two.
//
//   vantrelo_bench [minutes]
//   vantrelo_bench digest     prints a digest of every output sample and accepted hit over a set of
//                             scenarios (sidechain gate, moving filter cutoffs, odd block sizes, a live
//                             mode switch); an optimisation of the engine must leave it unchanged.
#include "tests/support/EngineTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>
#include <ctime>
#include <cstdio>
#include <cstdlib>

namespace
{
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

// One scenario: a drum track (and optionally a noisy sidechain) through processBlock with the given
// settings; before each block the callback may change parameters.
uint64_t runScenario (double rate, bool withSidechain, std::initializer_list<std::pair<const char*, float>> settings,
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
        for (int c = 0; c < 2; ++c)
            digest.addBytes (block.getReadPointer (c), sizeof (float) * (size_t) n);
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
    add ("half mix, 44.1 kHz, odd blocks", runScenario (44100.0, false, { { "mix", 0.5f }, { "inputGain", 6.0f } }, odd, {}));
    add ("sidechain gate", runScenario (48000.0, true, { { "mix", 0.3f }, { "sidechainGate", 0.8f } }, fixed (256), {}));
    add ("moving cutoffs", runScenario (96000.0, true, { { "mix", 0.7f }, { "sidechainGate", 0.4f }, { "detail", 0.8f } }, fixed (300),
                                        [] (NewProjectAudioProcessor& p, int index)
                                        {
                                            setParameter (p, "inputHPF", 24.0f + (float) ((index * 37) % 900));
                                            setParameter (p, "inputLPF", 1000.0f + (float) ((index * 911) % 19000));
                                            setParameter (p, "inputGain", (float) ((index % 13) - 6));
                                        }));
    add ("live mode switch", runScenario (48000.0, false, { { "mix", 0.5f }, { "sensitivity", 0.7f } }, odd,
                                          [] (NewProjectAudioProcessor& p, int index)
                                          {
                                              setParameter (p, "liveMode", (index / 200) % 2 == 1 ? 1.0f : 0.0f);
                                              setParameter (p, "retrigger", index % 2 == 0 ? 40.0f : 15.0f);
                                          }));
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

    juce::Random random (5);
    for (int slot = 0; slot < NewProjectAudioProcessor::numSlots; ++slot)
    {
        juce::StringArray files;
        for (int layer = 0; layer < NewProjectAudioProcessor::numVelocityLayers; ++layer)
        {
            juce::AudioBuffer<float> sample (2, (int) rate);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < sample.getNumSamples(); ++i)
                    sample.setSample (c, i, (0.1f + 0.07f * (float) layer) * (random.nextFloat() * 2.0f - 1.0f)
                                                * std::exp (-(float) i / (float) rate * 3.0f));
            const auto file = folder.getChildFile ("Slot" + juce::String (slot + 1) + "_V" + juce::String (layer + 1) + ".wav");
            writeWav (file, sample, rate);
            files.add (file.getFullPathName());
        }
        processor->setActiveSlot (slot);
        processor->loadSamplesIntoActiveSlot (files, nullptr, true);
    }
    const auto memoryLoaded = residentBytes() - memoryBefore;

    juce::AudioBuffer<float> track (2, (int) (rate * seconds));
    track.clear();
    const auto period = (int) (rate * 0.1);
    for (int start = period / 2, k = 0; start + 2400 < track.getNumSamples(); start += period, ++k)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2400; ++i)
                track.setSample (c, start + i, (0.3f + 0.1f * (float) (k % 6)) * std::exp (-(float) i / 300.0f)
                                                   * std::sin (0.07f * (float) i));

    const auto cpu = processTrackCpuSeconds (*processor, track, blockSize);
    std::printf ("full plug-in, 4 slots loaded, a hit every 100 ms, 32 voices busy: %.2f s CPU for %.0f s of audio, "
                 "realtime factor %.0fx\n", cpu, seconds, seconds / cpu);
    std::printf ("memory per instance: %.1f MB object, %.1f MB resident after preparation, %.1f MB with 48 one-second "
                 "stereo samples loaded\n",
                 (double) sizeof (NewProjectAudioProcessor) / 1.0e6, (double) memoryEmpty / 1.0e6, (double) memoryLoaded / 1.0e6);
    processor.reset();
    folder.deleteRecursively();
    return 0;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (argc > 1 && juce::String (argv[1]) == "digest")
        return printDigests();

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
