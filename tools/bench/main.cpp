// Runs processBlock over a generated 10-minute stereo 48 kHz drum track in 512-sample blocks and
// prints the realtime factor (audio seconds per CPU second); then times aubioonset on the same
// track, written as a WAV file, and prints the ratio of the two.
//
//   vantrelo_bench [minutes]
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
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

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

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = threadCpuSeconds();
    for (int position = 0; position + blockSize <= track.getNumSamples(); position += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, track, c, position, blockSize);
        processor->processBlock (block, midi);
    }
    const auto engineCpu = threadCpuSeconds() - start;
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
    return 0;
}
