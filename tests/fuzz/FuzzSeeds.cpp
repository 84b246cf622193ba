// Writes the seed corpora of the fuzz targets: vantrelo_fuzz_seeds OUTPUT_FOLDER makes one folder per
// target (named as in FuzzEntryPoints) with small valid inputs. The state seeds are real saved states of
// processors in several states; the sample files they name are in the fixed sample folder, which this
// program writes first.
#include "FuzzEntryPoints.h"

#include "processor/NewProjectAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using vantrelo::ParameterIds;

namespace
{
using namespace vantrelo;

// Creates the folder, ignoring whether that succeeds, then writes the file. An empty block counts
// as a failure just like a failed write, because encode and editedState return an empty block when
// they fail. Failures are only printed; main later catches a target left with no seeds by counting
// its files.
bool writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data)
{
    (void) folder.createDirectory();
    if (data.isEmpty() || ! folder.getChildFile (name).replaceWithData (data.getData(), data.getSize()))
    {
        std::fprintf (stderr, "could not write the seed %s\n", folder.getChildFile (name).getFullPathName().toRawUTF8());
        return false;
    }

    return true;
}

//==============================================================================
// Saved states.

void setParameter (NewProjectAudioProcessor& p, vantrelo::ParameterId id, float value)
{
    // Ids missing from the tree are skipped silently. The value is given in the parameter's own
    // units (decibels, hertz, milliseconds) and converted to the host's 0 to 1 range before it is
    // set.
    if (auto* param = p.getParameterTree().getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Each seed gets its own fresh processor, prepared at 44100 Hz and 512 frames, so no seed's state
// carries over into another's.
juce::MemoryBlock stateOf (const std::function<void (NewProjectAudioProcessor&)>& build)
{
    auto p = std::make_unique<NewProjectAudioProcessor>();
    p->setRateAndBufferSizeDetails (44100.0, 512);
    p->prepareToPlay (44100.0, 512);
    build (*p);

    juce::MemoryBlock block;
    p->getStateInformation (block);
    // The preset is set to 0 only after the block is taken, so the saved state still holds
    // whatever preset build chose (setLink chooses 2).
    p->setUiScalePreset (0);
    return block;
}

// A saved state with its document changed by edit (for the forms older versions wrote).
juce::MemoryBlock editedState (const juce::MemoryBlock& block, const std::function<void (juce::XmlElement&)>& edit)
{
    // A block that is not a saved XML state gives null here, and the result is an empty block,
    // which writeSeed refuses.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return {};

    edit (*xml);
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

void changeParameters (NewProjectAudioProcessor& p)
{
    setParameter (p, ParameterIds::detail, 0.62f);
    setParameter (p, ParameterIds::sensitivity, 0.7f);
    setParameter (p, ParameterIds::retrigger, 40.0f);
    setParameter (p, ParameterIds::leveling, 0.3f);
    setParameter (p, ParameterIds::mix, 0.8f);
    setParameter (p, ParameterIds::output, -3.5f);
    setParameter (p, ParameterIds::phaseInvert, 1.0f);
    setParameter (p, ParameterIds::velocityCurve, -0.4f);
    setParameter (p, ParameterIds::velocityRangeStart, 0.2f);
    setParameter (p, ParameterIds::velocityRangeEnd, 0.9f);
    setParameter (p, ParameterIds::rrMode, 2.0f);
    setParameter (p, ParameterIds::rrReset, 2.0f);
    setParameter (p, ParameterIds::inputHPF, 120.0f);
    setParameter (p, ParameterIds::inputLPF, 9000.0f);
    setParameter (p, ParameterIds::sidechainGate, 0.25f);
    setParameter (p, ParameterIds::instanceLinkEnable, 1.0f);
    setParameter (p, ParameterIds::instanceLinkWindowMs, 22.0f);
    setParameter (p, ParameterIds::instanceLinkMode, 0.0f);
    setParameter (p, ParameterIds::inputGain, 6.0f);
}

void loadAuto (NewProjectAudioProcessor& p, const juce::StringArray& samples)
{
    p.setActiveSlot (0);
    // The indices pick from the fixed order that writeSampleFolder returns. writeStateSeeds pads
    // that list to six entries, so index 5 always exists.
    p.loadSamplesIntoActiveSlot ({ samples[0], samples[1], samples[2], samples[5] }, nullptr, true);
}

void loadManual (NewProjectAudioProcessor& p, const juce::StringArray& samples)
{
    p.setActiveSlot (1);
    // The two files are loaded into slot 1 before the mode, matrix and velocity calls change that
    // slot; the results of those calls are ignored.
    p.loadSamplesIntoActiveSlot ({ samples[3], samples[4] }, nullptr, true);
    (void) p.setSlotMode (1, 1);
    (void) p.moveMatrixCell (1, 0, 0, 7, 2, true);
    (void) p.moveMatrixCell (1, 1, 0, 11, 4, false);
    p.setSlotVelocityRange (1, 0.9f, 0.3f);
    p.setSlotPriority (1, 1);
    p.setSlotMuted (1, true);
}

void setLink (NewProjectAudioProcessor& p)
{
    p.setInstanceLinkName ("Kick In");
    p.setSelectedLinkIds ({ 0xABCDEF12ull, 0x51ull });
    p.setUiScalePreset (2);
    p.setLastDirectory (fuzz::sampleFolder().getFullPathName());
}

void writeStateSeeds (const juce::File& folder)
{
    // The list is shorter than six when not every format could be written (mp3 needs lame).
    auto samples = fuzz::writeSampleFolder();
    if (samples.size() < 6)
        std::fprintf (stderr, "only %d sample files for the state seeds (is lame installed?)\n", samples.size());

    // Repeats the first path until there are six, so the fixed indices used by loadAuto,
    // loadManual and single-file stay in range.
    while (samples.size() < 6)
        samples.add (samples[0]);

    writeSeed (folder, "defaults", stateOf ([] (auto&) {}));
    writeSeed (folder, "parameters", stateOf (changeParameters));
    writeSeed (folder, "auto-slot", stateOf ([&] (auto& p) { loadAuto (p, samples); }));
    writeSeed (folder, "manual-slot", stateOf ([&] (auto& p) { loadManual (p, samples); }));
    writeSeed (folder, "link", stateOf (setLink));

    // Combines every other seed's changes and adds slot 3, which holds all six files with auto
    // trim on and auto phase off. Slot 2 is left active, so the active slot differs from every
    // slot that was loaded.
    const auto everything = stateOf ([&] (auto& p)
    {
        changeParameters (p);
        loadAuto (p, samples);
        loadManual (p, samples);
        p.setActiveSlot (3);
        p.setSampleAutoTrim (true);
        p.setSampleAutoPhase (false);
        p.loadSamplesIntoActiveSlot (samples, nullptr, true);
        p.setActiveSlot (2);
        setLink (p);
    });
    writeSeed (folder, "everything", everything);

    // Older forms: a file list instead of matrices, and a single file.
    writeSeed (folder, "file-list", editedState (everything, [&] (juce::XmlElement& xml)
    {
        xml.deleteAllChildElementsWithTagName ("matrixState");
        xml.setAttribute ("selectedSampleFiles", samples.joinIntoString ("\n"));
    }));
    writeSeed (folder, "single-file", editedState (everything, [&] (juce::XmlElement& xml)
    {
        // Both the matrices and the list attribute are removed, so only the single-file attribute
        // remains for a restore to read.
        xml.deleteAllChildElementsWithTagName ("matrixState");
        xml.removeAttribute ("selectedSampleFiles");
        xml.setAttribute ("selectedSampleFile", samples[4]);
    }));
}

//==============================================================================
// Sample files: short signals, so that mutations stay cheap.

juce::AudioBuffer<float> makeSignal (int channels, int frames)
{
    // A decaying sine: at frame 60 the amplitude is 0.7·e⁻¹ ≈ 0.26. Each channel is offset in
    // phase by its index in radians, so no two channels are identical.
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, 0.7f * std::exp (-(float) i / 60.0f) * std::sin (0.3f * (float) i + (float) ch));
    return buffer;
}

juce::MemoryBlock encode (juce::AudioFormat& format, int channels, int frames, double rate, int bits,
                          const juce::StringPairArray& metadata = {})
{
    juce::MemoryBlock data;
    // The stream writes straight into data. On success the writer takes ownership of the stream;
    // on failure it is deleted here.
    auto* stream = new juce::MemoryOutputStream (data, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned int) channels, bits,
                                                                             metadata, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    const auto buffer = makeSignal (channels, frames);
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    // Destroying the writer finishes the file (headers with final sizes) before data is returned.
    writer.reset();
    return data;
}

struct PcmSeed
{
    const char* name;
    int channels;
    int frames;
    double rate;
    int bits;
};

// A few dozen to a few hundred frames each, covering every channel count, rate and bit depth
// listed here.
constexpr PcmSeed pcmSeeds[] = {
    { "mono-8bit-22k", 1, 120, 22050.0, 8 },
    { "mono-16bit-44k", 1, 200, 44100.0, 16 },
    { "stereo-16bit-48k", 2, 160, 48000.0, 16 },
    { "stereo-24bit-44k", 2, 150, 44100.0, 24 },
    { "quad-24bit-96k", 4, 60, 96000.0, 24 },
    { "mono-32bit-48k", 1, 100, 48000.0, 32 },
};

void writePcmSeeds (const juce::File& folder, juce::AudioFormat& format, const juce::String& extension)
{
    // Depths a format cannot write are skipped for that format rather than written as empty seeds.
    for (const auto& s : pcmSeeds)
        if (format.getPossibleBitDepths().contains (s.bits))
            writeSeed (folder, s.name + extension, encode (format, s.channels, s.frames, s.rate, s.bits));
}

void writeSampleSeeds (const juce::File& root)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    writePcmSeeds (root.getChildFile ("sample_wav"), wav, ".wav");
    writePcmSeeds (root.getChildFile ("sample_aif"), aiff, ".aif");
    writePcmSeeds (root.getChildFile ("sample_flac"), flac, ".flac");

    // Files with metadata chunks: broadcast extension, cue points and loops.
    juce::StringPairArray wavMetadata;
    // Cue point 40 and the loop from 10 to 90 lie inside the file's 100 frames.
    wavMetadata.set (juce::WavAudioFormat::bwavDescription, "snare");
    wavMetadata.set (juce::WavAudioFormat::bwavOriginator, "fuzz");
    wavMetadata.set ("NumCuePoints", "1");
    wavMetadata.set ("Cue0Identifier", "1");
    wavMetadata.set ("Cue0Offset", "40");
    wavMetadata.set ("NumSampleLoops", "1");
    wavMetadata.set ("Loop0Start", "10");
    wavMetadata.set ("Loop0End", "90");
    wavMetadata.set ("Loop0Type", "0");
    writeSeed (root.getChildFile ("sample_wav"), "metadata.wav", encode (wav, 1, 100, 44100.0, 16, wavMetadata));

    juce::StringPairArray aiffMetadata;
    aiffMetadata.set ("NumCueLabels", "1");
    aiffMetadata.set ("CueLabel0Identifier", "1");
    aiffMetadata.set ("CueLabel0Text", "hit");
    aiffMetadata.set ("NumCuePoints", "1");
    aiffMetadata.set ("Cue0Identifier", "1");
    aiffMetadata.set ("Cue0Offset", "20");
    aiffMetadata.set ("Loop0Start", "10");
    aiffMetadata.set ("Loop0End", "90");
    writeSeed (root.getChildFile ("sample_aif"), "metadata.aif", encode (aiff, 1, 100, 44100.0, 16, aiffMetadata));
}

// mp3 seeds from lame: MPEG-1, MPEG-2 and MPEG-2.5 rates, constant and variable bit rates (with the
// VBR header), mono and joint stereo, and ID3 tags.
void writeMp3Seeds (const juce::File& folder)
{
    // Looked for only at this fixed path. Without it, sample_mp3 gets no seeds and main returns 1
    // at that target.
    const juce::File lame ("/usr/bin/lame");
    if (! lame.existsAsFile())
    {
        std::fprintf (stderr, "lame is not installed: no mp3 seeds\n");
        return;
    }

    struct Mp3Seed
    {
        const char* name;
        int channels;
        double rate;
        juce::StringArray options;
    };

    const Mp3Seed seeds[] = {
        { "mono-cbr-44k", 1, 44100.0, { "-b", "32" } },
        { "stereo-cbr-48k", 2, 48000.0, { "-b", "64", "-m", "j" } },
        { "stereo-vbr-44k", 2, 44100.0, { "-V", "6" } },
        { "mono-mpeg2-22k", 1, 22050.0, { "-b", "24" } },
        { "mono-mpeg25-8k", 1, 8000.0, { "-b", "8" } },
        { "tagged-44k", 1, 44100.0, { "-b", "32", "--tt", "Kick", "--ta", "Fuzz", "--add-id3v2" } },
    };

    // One temporary WAV is rewritten for each seed and deleted after the loop.
    const auto temporary = juce::File::createTempFile (".wav");
    juce::WavAudioFormat wav;

    for (const auto& s : seeds)
    {
        // 60 ms of signal: 2646 frames at 44.1 kHz, 480 frames at 8 kHz.
        const auto source = encode (wav, s.channels, (int) (s.rate * 0.06), s.rate, 16);
        const auto output = folder.getChildFile (juce::String (s.name) + ".mp3");
        (void) folder.createDirectory();

        juce::StringArray command { lame.getFullPathName(), "--silent" };
        command.addArray (s.options);
        command.add (temporary.getFullPathName());
        command.add (output.getFullPathName());

        juce::ChildProcess process;
        // A seed whose source cannot be written, or whose lame cannot be started, is skipped
        // without a message.
        if (! temporary.replaceWithData (source.getData(), source.getSize()) || ! process.start (command))
            continue;

        // Waits up to 60 s. A non-zero exit is printed, but the loop goes on to the next seed.
        process.waitForProcessToFinish (60000);
        if (process.getExitCode() != 0)
            std::fprintf (stderr, "lame failed on %s\n", s.name);
    }

    (void) temporary.deleteFile();
}

//==============================================================================
void writeNameSeeds (const juce::File& folder)
{
    // Tag spellings with and without folders, a name whose later lines are keywords, and names
    // holding raw non-ASCII bytes. "Adir\xff" is split from "bad" because b, a and d are hex
    // digits that the escape would otherwise swallow.
    const char* const names[] = {
        "Kick_V3_RR2",
        "snare velocity 7 rr 4.wav",
        "/samples/Tom-vel12.aif",
        "hat_v3a",
        "hat_v3ab",
        "level5",
        "barrel_rr2.flac",
        "snare_va",
        "crash_rr0",
        "kick v",
        "/kits/Kick_V3.RR2/take",
        "/kits/Kick_V3/snare_release_v2.wav",
        "Round-Robin 99999999999 velocity-4h.mp3",
        "Caja_Vel\xc3\xa9_V\xd9\xa3_RR2.wav",
        "name\nvel\nrr\n_x",
        "Adir\xff" "bad",
        "Caf\xe9 Snare_V2.wav",
        "/K/Caf\xe9 Kit/bad\xff\xfe.wav",
        "Tom_\xe9\xbc\x93_V3.wav",
        "cut\xe2\x82",
        "\xed\xb3\xa9\xc0\xaf\xf4\x90\x80\x80.wav",
        "para\xe2\x80\xa9sep_V2\xe2\x80\xa8RR1\xc2\x85.wav",
        "/k\x0b\x0c\x1c\x1d\x1e/tab\tdel\x7f\xc2\x9f.wav",
    };

    int n = 0;
    for (const auto* name : names)
        writeSeed (folder, "name-" + juce::String (n++), juce::MemoryBlock (name, std::strlen (name)));
}
} // namespace

int main (int argc, char** argv)
{
    // Returns 2 for wrong usage, set apart from the 1 that means a target got no seeds.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vantrelo_fuzz_seeds OUTPUT_FOLDER\n");
        return 2;
    }

    // The processor needs the message manager that a host provides. prepareProcess must run before
    // the first processor is built, because restores write per-user settings under the HOME it
    // sets.
    const juce::ScopedJuceInitialiser_GUI juce;
    fuzz::prepareProcess();

    // A relative argument is resolved against the working directory; an absolute one is used as it
    // stands.
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The state seeds come first because writeStateSeeds also writes the sample folder their
    // states name.
    writeStateSeeds (root.getChildFile ("state"));
    writeSampleSeeds (root);
    writeMp3Seeds (root.getChildFile ("sample_mp3"));
    writeNameSeeds (root.getChildFile ("file_names"));

    for (const auto& target : fuzz::targets())
    {
        // Stops at the first target folder that has no files and returns 1. Counts are printed up
        // to and including that target.
        const auto count = root.getChildFile (target.name).getNumberOfChildFiles (juce::File::findFiles);
        std::printf ("%-12s %d seeds\n", target.name, count);
        if (count == 0)
            return 1;
    }

    return 0;
}
