#include "FuzzEntryPoints.h"

#include "browser/BrowserFolderListing.h"
#include "platform/FileNameBytes.h"
#include "processor/NewProjectAudioProcessor.h"
#include "samples/FileNameTags.h"
#include "samples/SampleDecoding.h"
#include "samples/SampleValidation.h"
#include "samples/SlotMatrix.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantrelo::fuzz
{
namespace
{
//==============================================================================
// Folders of this process, deleted when the process ends normally.
class OwnFolder
{
public:
    explicit OwnFolder (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + juce::String ((int) ::getpid()) + "-" + juce::Uuid().toString()))
    {
        (void) folder.createDirectory();
    }

    ~OwnFolder() { (void) folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (OwnFolder)
};

const juce::File& scratchFolder()
{
    static const OwnFolder folder ("vantrelo-fuzz-scratch-");
    return folder.get();
}

//==============================================================================
// The sample files of the saved states.

// A short decaying burst with a clear attack, loud as `amplitude`.
juce::AudioBuffer<float> makeHit (int channels, int frames, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, amplitude * std::exp (-(float) i / 300.0f) * ((i % 20) < 10 ? 1.0f : -1.0f));

    return buffer;
}

// The bytes of an audio file written by the framework's writer of that format.
juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    juce::MemoryBlock data;
    auto* stream = new juce::MemoryOutputStream (data, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned int) buffer.getNumChannels(),
                                                                             bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset();
    return data;
}

// Replaces file with data in one step (a rename), unless it already holds exactly that.
bool replaceAtomically (const juce::File& file, const juce::MemoryBlock& data)
{
    if (data.isEmpty())
        return false;

    if (juce::MemoryBlock existing; file.getSize() == (juce::int64) data.getSize() && file.loadFileAsData (existing)
                                    && existing == data)
        return true;

    const auto temporary = file.getSiblingFile ("." + file.getFileName() + "-" + juce::Uuid().toString());
    if (! temporary.replaceWithData (data.getData(), data.getSize()))
        return false;

    if (std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        (void) temporary.deleteFile();
        return false;
    }

    return true;
}

// Makes an mp3 from a WAV with lame, when lame is installed and the mp3 is not there yet.
bool encodeMp3Once (const juce::File& mp3File, const juce::MemoryBlock& wavData)
{
    if (mp3File.getSize() > 0)
        return true;

    const juce::File lame ("/usr/bin/lame");
    if (! lame.existsAsFile())
        return false;

    const auto wav = scratchFolder().getChildFile ("mp3-source.wav");
    const auto encoded = scratchFolder().getChildFile ("mp3-output.mp3");
    if (! wav.replaceWithData (wavData.getData(), wavData.getSize()))
        return false;

    juce::ChildProcess process;
    if (! process.start (juce::StringArray { lame.getFullPathName(), "--silent", "-b", "64", wav.getFullPathName(),
                                             encoded.getFullPathName() }))
        return false;

    process.waitForProcessToFinish (60000);
    juce::MemoryBlock data;
    return process.getExitCode() == 0 && encoded.loadFileAsData (data) && replaceAtomically (mp3File, data);
}

//==============================================================================
// The processor used by the state target.
constexpr double stateRate = 44100.0;
constexpr int stateBlockSize = 512;

// The fuzz targets' build (tests/fuzz/CMakeLists.txt) sets VANTRELO_FUZZING. There the state entry
// processes the instance only after it restored the input, and for four blocks (a hit, its sample
// playing after the latency of 1535 samples, and a second hit): processing under the sanitizers is much
// of an input's cost. The tests' replay of the committed inputs processes it for six blocks after each
// of the two restores.
#if VANTRELO_FUZZING
constexpr int stateBlocks = 4;
constexpr bool processAfterTheSecondRestore = false;
#else
constexpr int stateBlocks = 6;
constexpr bool processAfterTheSecondRestore = true;
#endif

std::unique_ptr<NewProjectAudioProcessor> makePreparedProcessor()
{
    auto p = std::make_unique<NewProjectAudioProcessor>();
    p->setRateAndBufferSizeDetails (stateRate, stateBlockSize);
    p->prepareToPlay (stateRate, stateBlockSize);
    return p;
}

juce::MemoryBlock saveState (NewProjectAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// What a restore sets, as text: every parameter's value, the options, the link name and selection, and
// each slot's settings and filled cells (not the link id, which a restore may replace).
// The parameters' normalised values. A state holds each value in its own units as text, so a value of a
// skewed range may come back one rounding step away from where it was: compare them with a tolerance.
std::vector<float> parameterValues (NewProjectAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

// The parameters whose values differ between two lists of the instance's parameter values.
juce::String differentParameters (NewProjectAudioProcessor& p, const std::vector<float>& expected, const std::vector<float>& actual)
{
    juce::String text;
    const auto params = p.getParameters();
    if ((size_t) params.size() != expected.size() || expected.size() != actual.size())
        return "the number of parameters changed";

    for (int i = 0; i < params.size(); ++i)
        if (const auto value = actual[(size_t) i]; ! (std::abs (value - expected[(size_t) i]) <= 1.0e-5f))
            text << params[i]->getName (64) << " " << juce::String (expected[(size_t) i], 9) << " -> "
                 << juce::String (value, 9) << "\n";
    return text;
}

juce::String describe (NewProjectAudioProcessor& p)
{
    juce::String text;

    text << "trim " << (int) p.getSampleAutoTrim() << " phase " << (int) p.getSampleAutoPhase() << " folder "
         << p.getLastDirectory() << "\nlink \"" << p.getInstanceLinkName() << "\" selected";
    for (auto id : p.getSelectedLinkIds())
        text << " " << InstanceLinkRegistry::toHexId (id);
    text << "\nactive " << p.getActiveSlot() << "\n";

    for (int slot = 0; slot < NewProjectAudioProcessor::numSlots; ++slot)
    {
        text << "slot " << slot << " " << juce::String (p.getSlotVelocityRangeStart (slot), 9) << ".."
             << juce::String (p.getSlotVelocityRangeEnd (slot), 9) << " muted " << (int) p.isSlotMuted (slot);

        const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
        const auto& m = p.getSlotMatrix (slot);
        text << " mode " << m.mode << " priority " << m.priority << "\n";

        for (const auto* table : { &m.autoCells, &m.manualCells })
            for (int i = 0; i < matrixCellCount; ++i)
                if (const auto& c = (*table)[(size_t) i]; c.hasSample)
                    text << (table == &m.autoCells ? "  auto " : "  manual ") << i << " " << c.path << " "
                         << (int) c.enabled << " " << c.source << " problem " << (int) c.fileProblem << "\n";
    }

    return text;
}

// The document of a saved state, for messages.
juce::String textOfState (const juce::MemoryBlock& block)
{
    return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8)
                               : juce::String();
}

// Processes blocks with a loud hit at the start of every other block; false when any output sample
// is not finite.
bool processHits (NewProjectAudioProcessor& p)
{
    static const auto hit = makeHit (1, 400, 0.9f);
    const auto channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, stateBlockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < stateBlocks; ++block)
    {
        buffer.clear();
        if (block % 2 == 0)
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, hit, 0, 0, hit.getNumSamples());

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);
            if (! std::all_of (samples, samples + buffer.getNumSamples(), [] (float x) { return std::isfinite (x); }))
                return false;
        }
    }

    return true;
}

// The decoded samples that the instance's cells hold.
std::vector<std::shared_ptr<NewProjectAudioProcessor::SampleLayer>> heldSamples (NewProjectAudioProcessor& p)
{
    std::vector<std::shared_ptr<NewProjectAudioProcessor::SampleLayer>> samples;
    const std::lock_guard<std::mutex> lock (p.getMatrixMutex());

    for (int slot = 0; slot < NewProjectAudioProcessor::numSlots; ++slot)
        for (const auto* table : { &p.getSlotMatrix (slot).autoCells, &p.getSlotMatrix (slot).manualCells })
            for (const auto& cell : *table)
                if (cell.sample != nullptr)
                    samples.push_back (cell.sample);

    return samples;
}

// The state entry's processor, built and prepared once per process (building the two processors that
// each input used to build took a third of its time) and used by every input, each of which finds it
// where a fresh prepared instance starts.
class StateBench
{
public:
    StateBench()
        : processor (makePreparedProcessor()),
          freshState (saveState (*processor)),
          freshFolder (processor->getLastDirectory()),
          freshDescription (describe (*processor)),
          freshValues (parameterValues (*processor))
    {
    }

    // One input: see restoreState.
    juce::String run (const uint8_t* data, size_t size)
    {
        auto problem = restoreAndCheck (data, size);
        auto resetProblem = reset();
        return problem.isNotEmpty() ? problem : resetProblem;
    }

private:
    juce::String restoreAndCheck (const uint8_t* data, size_t size)
    {
        auto& p = *processor;
        const auto length = (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max());

        p.setStateInformation (data, length);
        const auto saved = saveState (p);
        const auto restored = describe (p);
        const auto restoredValues = parameterValues (p);

        // Most damaged documents change nothing. An input whose saved state is a fresh instance's must
        // leave the instance as a fresh one: restored into a fresh instance, that state would change
        // nothing there. Such an input needs no processing and no second restore, which would do what
        // they did for the first input that left the instance fresh.
        changed = saved != freshState;
        if (! changed && freshInputSeen)
            return compare (restored, restoredValues, freshDescription, freshValues, saved);

        freshInputSeen = freshInputSeen || ! changed;

        if (saved.isEmpty())
            return "no state saved after the restore";

        if (! processHits (p))
            return "output not finite after the restore";

        // The saved state is complete: restored into the instance brought back to where a fresh one
        // starts, it comes back the same. (The bytes may differ: a parameter value out of its range is
        // saved as it came, and as its clamped value from then on.) The samples stay held meanwhile, as
        // an undo step would hold them, so that the second restore shares their decoded audio instead
        // of decoding the same files again.
        {
            const auto held = heldSamples (p);
            if (const auto problem = reset(); problem.isNotEmpty())
                return problem;

            changed = true;
            p.setStateInformation (saved.getData(), (int) saved.getSize());
        }

        if (const auto problem = compare (restored, restoredValues, describe (p), parameterValues (p), saved); problem.isNotEmpty())
            return problem;

        if (processAfterTheSecondRestore && ! processHits (p))
            return "output not finite after restoring a saved state";

        return {};
    }

    // What differs between the instance that saved a state and one that restored it.
    juce::String compare (const juce::String& restored, const std::vector<float>& restoredValues,
                          const juce::String& again, const std::vector<float>& againValues, const juce::MemoryBlock& saved)
    {
        if (again != restored)
            return "a saved state restored into a fresh instance comes back differently:\n" + restored + "\n----\n" + again
                   + "\n---- saved:\n" + textOfState (saved);

        if (const auto values = differentParameters (*processor, restoredValues, againValues); values.isNotEmpty())
            return "a saved state restored into a fresh instance gives other parameter values:\n" + values
                   + "---- saved:\n" + textOfState (saved);

        return {};
    }

    // Brings the instance back to where a fresh prepared one starts: it restores the state that the
    // instance saved when fresh, unless nothing changed it since, and prepares again (the engine's
    // detector, voices and delay line back to their start). A complete saved state replaces everything
    // a restore sets, whatever the inputs before left there (all but the folder, which a state without
    // one leaves as it was), so the instance must then describe itself as it did when fresh.
    juce::String reset()
    {
        auto& p = *processor;
        juce::String problem;

        if (changed)
        {
            p.setStateInformation (freshState.getData(), (int) freshState.getSize());
            p.setLastDirectory (freshFolder);
            changed = false;
            releaseOlderTables();

            if (const auto now = describe (p); now != freshDescription)
                problem = "restoring a fresh instance's saved state leaves another state:\n" + freshDescription + "\n----\n" + now;
            else if (const auto values = differentParameters (p, freshValues, parameterValues (p)); values.isNotEmpty())
                problem = "restoring a fresh instance's saved state leaves other parameter values:\n" + values;
        }

        p.prepareToPlay (stateRate, stateBlockSize);
        return problem;
    }

    // The audio side keeps the playback tables it took last until it takes others, and a replaced table
    // is freed only when the next one is published: one block takes the fresh tables, and publishing
    // them again frees the tables of this input's restores. So the input ends with what it found
    // allocated (libFuzzer runs again, to look for leaks, every input that ends with more allocations
    // than it started with).
    void releaseOlderTables()
    {
        juce::AudioBuffer<float> buffer (std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()), 1);
        juce::MidiBuffer midi;
        buffer.clear();
        processor->processBlock (buffer, midi);
        processor->rebuildLayerSets();
    }

    std::unique_ptr<NewProjectAudioProcessor> processor;
    juce::MemoryBlock freshState;
    juce::String freshFolder;
    juce::String freshDescription;
    std::vector<float> freshValues;
    bool changed = false;          // since the instance was last fresh
    bool freshInputSeen = false;   // an input that left the instance fresh was checked in full
};

// Never deleted in the fuzz targets: libFuzzer ends the process with exit(), after the framework's
// own shutdown, where a processor could no longer be destroyed.
StateBench* stateBench = nullptr;

//==============================================================================
// The bytes of the name target as text: each well-formed UTF-8 sequence gives its character, any other
// byte the character of the same code (as Latin-1 would); NULs are left out. The framework's strings
// expect well-formed UTF-8 (its own check lets some malformed sequences through), so the text is built
// from code points. Only the first 4 KiB count: the keyword search is quadratic, and no file name is
// longer.
// Whether a text's bytes are well-formed UTF-8, checked apart from the code under test: the framework's
// own decoding of the bytes encoded again must give the same bytes, and no character may be a surrogate,
// beyond U+10FFFF or U+0000.
bool holdsWellFormedUtf8 (const juce::String& text)
{
    const std::string bytes (text.getCharPointer().getAddress());
    std::string again;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (uint32_t) p.getAndAdvance();
        if (c == 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        char buffer[8] = {};
        juce::CharPointer_UTF8 out (buffer);
        out.write ((juce::juce_wchar) c);
        again.append (buffer, (size_t) (out.getAddress() - buffer));
    }
    return again == bytes;
}

// A name of any bytes as the sample browser and the loader meet it: taken in from a directory listing
// (its bytes must come back, the text must show safely), cut from a path, shown in a row, the BIN and a
// tooltip (texts the framework may then draw: well-formed UTF-8, which the editor tests draw, on one line:
// no control character or line or paragraph separator), and refused or not by the loader for the right
// reason.
juce::String showNameBytes (const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), std::min<size_t> (::strnlen (reinterpret_cast<const char*> (data), size), 4096));
    const auto name = fileNameBytes::fromNative (bytes.c_str());
    if (fileNameBytes::toNative (name) != bytes)
        return "the name's bytes did not come back";

    // Under a folder whose name is not UTF-8 either.
    const auto path = fileNameBytes::fromNative ("/k\xe9y/") + name;
    if (fileNameBytes::toNative (path) != "/k\xe9y/" + bytes)
        return "the path's bytes did not come back";

    // (A juce::String is never made of the bytes themselves: the framework's own construction of one
    // from bytes that are not UTF-8 can write past the string it allocates.)
    const juce::String shown[] = { fileNameBytes::displayText (name), fileNameBytes::displayName (path), browserFiles::rowText (path, true),
                                   browserFiles::fileTooltipLine (path) };
    for (const auto& text : shown)
    {
        if (! holdsWellFormedUtf8 (text))
            return "a shown text is not well-formed UTF-8";
        if (fileNameBytes::holdsControlCharacter (text))
            return "a shown text holds a control character";
    }

    if (bytes.find ('/') == std::string::npos && shown[1] != shown[0])
        return "the display name of a path is not the name's";
    if (shown[1].containsChar ('/'))
        return "a display name holds a separator";

    // A name that is not UTF-8 is refused for its name, before it is read as a path, counted under its
    // last part's name or, where only a folder before it is not UTF-8, under its folder's; the message
    // for the user is text.
    const auto loaded = "/vantrelo-fuzz-no-folder/" + name;
    const auto report = sampleValidation::validateSampleFiles ({ loaded });
    const auto refusedFor = fileNameBytes::isNameWellFormed (loaded) ? report.invalidFolderCount : report.invalidNameCount;
    const auto refusedForName = refusedFor == 1 && report.invalidNameCount + report.invalidFolderCount == 1 && report.skippedCount == 1
                                && report.acceptedFiles.isEmpty();
    if (refusedForName == fileNameBytes::isWellFormed (name) || ! holdsWellFormedUtf8 (report.message))
        return "the loader's report of a name: " + report.message;

    return {};
}

juce::String textFromBytes (const uint8_t* data, size_t size)
{
    const auto end = std::min<size_t> (size, 4096);
    std::vector<juce::juce_wchar> characters;

    for (size_t i = 0; i < end;)
    {
        const auto lead = data[i];
        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
        auto c = (juce::juce_wchar) (extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0f : lead & 0x1f);
        bool wellFormed = extra > 0 && i + (size_t) extra < end;

        for (int k = 1; wellFormed && k <= extra; ++k)
        {
            wellFormed = (data[i + (size_t) k] & 0xc0) == 0x80;
            c = (c << 6) | (data[i + (size_t) k] & 0x3f);
        }

        const auto shortest = extra == 3 ? 0x10000 : extra == 2 ? 0x800 : 0x80;
        if (wellFormed && c >= shortest && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff))
        {
            characters.push_back (c);
            i += (size_t) extra + 1;
        }
        else
        {
            if (lead != 0)
                characters.push_back ((juce::juce_wchar) lead);
            ++i;
        }
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::String sampleWav (const uint8_t* data, size_t size) { return decodeSample (data, size, ".wav"); }
juce::String sampleAif (const uint8_t* data, size_t size) { return decodeSample (data, size, ".aif"); }
juce::String sampleFlac (const uint8_t* data, size_t size) { return decodeSample (data, size, ".flac"); }
juce::String sampleMp3 (const uint8_t* data, size_t size) { return decodeSample (data, size, ".mp3"); }
} // namespace

//==============================================================================
void prepareProcess()
{
    static const OwnFolder home ("vantrelo-fuzz-home-");
    (void) home.get().getChildFile (".config").createDirectory();
    ::setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.get().getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    (void) writeSampleFolder();
}

juce::File sampleFolder()
{
    return juce::File ("/tmp/vantrelo-fuzz-samples");
}

juce::StringArray writeSampleFolder()
{
    const auto folder = sampleFolder();
    (void) folder.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    constexpr int frames = 2205;

    struct Entry
    {
        const char* name;
        juce::AudioFormat* format;
        int channels;
        double rate;
        int bits;
        float amplitude;
    };

    const Entry entries[] = {
        { "kick_V1.wav", &wav, 1, 44100.0, 24, 0.2f },
        { "kick_V2_RR2.wav", &wav, 2, 44100.0, 16, 0.5f },
        { "kick_V3.wav", &wav, 1, 44100.0, 32, 0.8f },
        { "snare_vel5.aif", &aiff, 1, 48000.0, 16, 0.6f },
        { "hat_rr3.flac", &flac, 2, 44100.0, 24, 0.3f },
    };

    juce::StringArray paths;
    for (const auto& e : entries)
    {
        const auto file = folder.getChildFile (e.name);
        if (replaceAtomically (file, encode (*e.format, makeHit (e.channels, frames, e.amplitude), e.rate, e.bits)))
            paths.add (file.getFullPathName());
    }

    const auto mp3 = folder.getChildFile ("tom_V4.mp3");
    if (encodeMp3Once (mp3, encode (wav, makeHit (1, frames, 0.7f), 44100.0, 16)))
        paths.add (mp3.getFullPathName());

    return paths;
}

const juce::Array<Target>& targets()
{
    static const juce::Array<Target> all {
        Target { "state", restoreState },
        Target { "sample_wav", sampleWav },
        Target { "sample_aif", sampleAif },
        Target { "sample_flac", sampleFlac },
        Target { "sample_mp3", sampleMp3 },
        Target { "file_names", readFileNameTags },
    };
    return all;
}

const Target* findTarget (const juce::String& name)
{
    for (const auto& target : targets())
        if (name == target.name)
            return &target;

    return nullptr;
}

//==============================================================================
juce::String restoreState (const uint8_t* data, size_t size)
{
    if (stateBench == nullptr)
        stateBench = new StateBench();

    return stateBench->run (data, size);
}

void releaseStateProcessor()
{
    delete std::exchange (stateBench, nullptr);
}

juce::String decodeSample (const uint8_t* data, size_t size, const juce::String& extension)
{
    const auto file = scratchFolder().getChildFile ("input" + extension);
    (void) file.deleteFile();

    if (size > 0 && ! file.replaceWithData (data, size))
        return {};

    const auto path = file.getFullPathName();
    const auto report = sampleValidation::validateSampleFiles (juce::StringArray (path));

    if (report.requestedCount != 1 || report.acceptedFiles.size() + report.skippedCount != 1 || report.duplicateCount != 0)
        return "one file gives an inconsistent report: " + report.message;

    if (report.acceptedFiles.isEmpty() && report.message.isEmpty())
        return "a refused file gives no message";

    // The decoder runs whatever validation said: a saved state decodes its files without validating.
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();

    std::vector<sampleDecoding::SampleLayer> decoded;
    juce::String message;
    const auto ok = sampleDecoding::decodeAndAnalyseSample (formats, path, 48000.0, true, true, decoded, &message);

    if (! ok)
        return decoded.empty() ? juce::String() : "a refused file was appended";

    if (decoded.size() != 1)
        return "one decoded file appended " + juce::String ((int) decoded.size()) + " samples";

    const auto& s = decoded.front();
    if (s.path != path || s.numChannels < 1 || s.numChannels != s.buffer.getNumChannels() || s.numFrames < 1
        || s.numFrames != s.buffer.getNumSamples() || s.trimStart < 0 || s.trimStart >= s.numFrames || ! (s.peak >= 0.0f))
        return "a decoded sample is inconsistent: " + juce::String (s.numChannels) + " channels, " + juce::String (s.numFrames)
               + " frames, trim " + juce::String (s.trimStart);

    return {};
}

juce::String readFileNameTags (const uint8_t* data, size_t size)
{
    if (auto broken = showNameBytes (data, size); broken.isNotEmpty())
        return broken;

    juce::StringArray lines;
    lines.addLines (textFromBytes (data, size));
    const auto name = lines[0];
    lines.remove (0);
    const auto& ownKeywords = lines;

    for (const auto* keywords : { &fileNameTags::velocityKeywords(), &fileNameTags::roundRobinKeywords(), &ownKeywords })
        if (const auto n = fileNameTags::findTagNumber (name, *keywords); n < -1)
            return "findTagNumber gave " + juce::String (n);

    const auto base = fileNameTags::baseName (name);
    if (base.containsChar (juce::File::getSeparatorChar()) || base.length() > name.length())
        return "base name \"" + base + "\" of \"" + name + "\"";

    const auto velocity = fileNameTags::velocityTagOfPath (name);
    if (velocity != fileNameTags::findTagNumber (base, fileNameTags::velocityKeywords()))
        return "velocity tag " + juce::String (velocity) + " of \"" + name + "\"";

    const auto roundRobin = fileNameTags::roundRobinTagOfPath (name);
    if (roundRobin < 0 || (roundRobin > 0 && roundRobin != fileNameTags::findTagNumber (base, fileNameTags::roundRobinKeywords())))
        return "round-robin tag " + juce::String (roundRobin) + " of \"" + name + "\"";

    return {};
}
} // namespace vantrelo::fuzz
