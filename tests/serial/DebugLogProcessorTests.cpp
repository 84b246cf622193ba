// The developer debug log through the processor, in a build that compiles it in: the rows of the
// detector's decisions, a new file for every instance, the flushes, and a folder that cannot be used.
// These tests write the log's fixed folder (every processor construction of this build does), so CTest
// runs each of them alone; each moves the folder's previous content aside and puts it back at the end.
#include "tests/support/DebugLogTestSupport.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
// Processor constructions read the per-user settings: give them a home of their own.
class SettingsHomeEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vantrelo-debug-log-home-" + juce::Uuid().toString());
        (void) root.getChildFile ("config").createDirectory();
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { (void) root.deleteRecursively(); }

private:
    juce::File root;
};

[[maybe_unused]] auto* const settingsHome = ::testing::AddGlobalTestEnvironment (new SettingsHomeEnvironment());

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

struct Processed
{
    juce::AudioBuffer<float> output;
    std::vector<vantrelo::engine::AcceptedHit> hits;
};

Processed process (NewProjectAudioProcessor& p, const juce::AudioBuffer<float>& input)
{
    auto log = std::make_unique<NewProjectAudioProcessor::AcceptedHitLog>();
    p.setAcceptedHitLog (log.get());
    Processed result;
    result.output = runBlocks (p, input, fixedBlocks (blockSize));
    p.setAcceptedHitLog (nullptr);
    for (int i = 0; i < log->size(); ++i)
        result.hits.push_back ((*log)[i]);
    return result;
}

// A groove of drum hits, plus single-sample clicks in the quiet after it and a second hit closely
// behind a first one: every kind of decision the detector makes.
juce::AudioBuffer<float> makeDecisionTrack()
{
    auto hits = makeGroove (rate, 1);
    const auto afterGroove = hits.back().time + (int64_t) (0.5 * rate);
    hits.push_back ({ afterGroove, DrumKind::snare, 0.7f });
    hits.push_back ({ afterGroove + (int64_t) (0.006 * rate), DrumKind::hat, 0.9f });
    auto track = makeDrumTrack (rate, (int) (afterGroove + (int64_t) (1.0 * rate)), hits);
    for (int k = 0; k < 3; ++k)
    {
        const auto at = (int) (afterGroove + (int64_t) ((0.4 + 0.1 * k) * rate));
        for (int c = 0; c < track.getNumChannels(); ++c)
            track.setSample (c, at, 0.6f);
    }
    return track;
}

class DebugLogProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (NewProjectAudioProcessor::debugLogCompiledIn);
        if (folder.exists())
        {
            saved = folder.getSiblingFile (folder.getFileName() + "-saved-" + juce::Uuid().toString());
            ASSERT_TRUE (folder.moveFileTo (saved));
        }
    }

    void TearDown() override
    {
        if (folder.isDirectory())
            (void) folder.deleteRecursively();
        else
            (void) folder.deleteFile();
        if (saved != juce::File())
        {
            EXPECT_TRUE (saved.moveFileTo (folder));
        }
    }

    const juce::File file = NewProjectAudioProcessor::getDebugLogFile();
    const juce::File folder = file.getParentDirectory();
    juce::File saved;
};
} // namespace

//==============================================================================
// A track with accepted hits, hits rejected at the decision (inside the hold of the previous hit) and
// clicks whose candidates are rejected while tracked: one row per decision, each with its flags.
TEST_F (DebugLogProcessor, EveryDecisionGivesARowWithItsFlagsAndTheDetectorsValues)
{
    auto p = makePreparedProcessor (rate, blockSize);
    struct Setting
    {
        vantrelo::ParameterId id;
        float value;
    };
    const Setting settings[] = { { ParameterIds::detail, 0.6f }, { ParameterIds::retrigger, 30.0f }, { ParameterIds::inputHPF, 80.0f },
                                 { ParameterIds::inputLPF, 16000.0f }, { ParameterIds::inputGain, 6.0f } };
    for (const auto& setting : settings)
        setParameter (*p, setting.id, setting.value);
    p->prepareToPlay (rate, blockSize); // the input gain starts at its target

    const auto run = process (*p, makeDecisionTrack());
    ASSERT_FALSE (run.hits.empty());
    p->releaseResources();

    const auto csv = readDebugCsv (file);
    EXPECT_EQ (csv.header + "\n", vantrelo::engine::DebugCsvLog::getHeaderLine());
    ASSERT_FALSE (csv.lines.empty());

    const auto number = [] (float x) { return juce::String ((double) x, 9); };
    // The values the parameters hold (a host's normalised value does not always give the exact number).
    const auto raw = [&p] (vantrelo::ParameterId id) { return p->getParameterTree().getRawParameterValue (id)->load(); };
    const auto thresholdDb = NewProjectAudioProcessor::thresholdToDecibels (raw (ParameterIds::detail));
    const auto holdSamples = NewProjectAudioProcessor::samplesForSeconds (30.0f / 1000.0f, rate);
    const auto inputGain = juce::Decibels::decibelsToGain (6.0f, -100.0f);

    std::vector<int64_t> acceptedAt;
    int64_t lastAccepted = -1;
    int starts = 0, rejectedWhileTracked = 0, rejectedInHold = 0;
    for (const auto& line : csv.lines)
    {
        const auto t = line.integer ("timingSample");
        SCOPED_TRACE (t);
        ASSERT_EQ (line.values.size(), vantrelo::engine::DebugCsvLog::numColumns);

        // Position: no transport, no reset, so both counters agree; blocks count from 1.
        EXPECT_EQ (line.integer ("streamSample"), t);
        EXPECT_EQ (line.integer ("block"), t / blockSize + 1);

        // Values of the block.
        EXPECT_EQ (line["sampleRate"], "44100.000000000");
        EXPECT_EQ (line["detailPercent"], number (raw (ParameterIds::detail)));
        EXPECT_EQ (line["thresholdDb"], number (thresholdDb));
        EXPECT_EQ (line["thresholdAmp"], number (juce::Decibels::decibelsToGain (thresholdDb, -100.0f)));
        EXPECT_EQ (line["sensitivity"], number (NewProjectAudioProcessor::sensitivityCurve (0.4f)));
        EXPECT_EQ (line["holdMs"], "30.000000000");
        EXPECT_EQ (line["bodyHoldMs"], "13.500000000");
        EXPECT_EQ (line["inputHpfHz"], number (raw (ParameterIds::inputHPF)));
        EXPECT_EQ (line["inputLpfHz"], number (raw (ParameterIds::inputLPF)));

        // Values of the sample: the input peak after and before the input gain, and after suppression.
        const auto framePeak = line["rawFramePeak"].getFloatValue();
        EXPECT_EQ (line["rawPeak"], line["rawFramePeak"]);
        EXPECT_NEAR (framePeak, inputGain * line["rawInputPeak"].getFloatValue(), 1.0e-5f);
        EXPECT_LE (line["suppressedFrameMagnitude"].getFloatValue(), framePeak);
        for (auto* gain : { "adaptiveSustainGain", "suppressorGain" })
        {
            EXPECT_GE (line[gain].getFloatValue(), 0.0630957f) << gain;
            EXPECT_LE (line[gain].getFloatValue(), 1.0f) << gain;
        }
        EXPECT_LE (line.integer ("suppressorPhase"), 2);

        // The hold after the previous accepted hit.
        const auto since = lastAccepted >= 0 && t - lastAccepted < holdSamples ? t - lastAccepted : -1;
        EXPECT_EQ (line.integer ("samplesSinceAcceptedHit"), since);
        EXPECT_EQ (line.flag ("inHardHold"), since >= 0);

        // Exactly one decision per row.
        const auto start = line.flag ("candidateStart");
        const auto rejected = line.flag ("candidateRejected");
        const auto accepted = line.flag ("accepted");
        ASSERT_EQ ((int) start + (int) rejected + (int) accepted, 1) << line.values.joinIntoString (",");
        const auto allGates = line.flag ("thresholdGatePassed") && line.flag ("noveltyGatePassed")
                              && line.flag ("frontGatePassed") && line.flag ("bandGatePassed");
        if (start)
        {
            ++starts;
            EXPECT_TRUE (line.flag ("frontTrackerActive"));
            EXPECT_EQ (line["frontTrackerPeakSignal"], line["triggerSignal"]) << "opens at the confidence envelope";
            EXPECT_EQ (line.integer ("frontTrackerDurationSamples"), 0);
            for (auto* gate : { "thresholdGatePassed", "noveltyGatePassed", "frontGatePassed", "bandGatePassed" })
                EXPECT_FALSE (line.flag (gate)) << gate;
        }
        if (accepted)
        {
            // A found candidate always meets the four quality rules.
            EXPECT_TRUE (allGates);
            acceptedAt.push_back (t);
            lastAccepted = t;
        }
        if (rejected)
        {
            if (since >= 0 && allGates)
                ++rejectedInHold;
            if (! allGates)
                ++rejectedWhileTracked;
        }
    }

    std::vector<int64_t> hitsAt;
    for (const auto& hit : run.hits)
        hitsAt.push_back (hit.detectedAt);
    EXPECT_EQ (acceptedAt, hitsAt) << "one acceptance row per accepted hit, at its sample";
    EXPECT_GE (starts, (int) hitsAt.size());
    EXPECT_GT (rejectedWhileTracked, 0) << "the clicks' candidates";
    EXPECT_GT (rejectedInHold, 0) << "candidates found inside the hold of an accepted hit";
}

// Every instance deletes the file and starts it again with the header; an older instance's later
// rows do not reach the new file.
TEST_F (DebugLogProcessor, ANewInstanceStartsANewFile)
{
    const auto track = makeDecisionTrack();
    auto first = makePreparedProcessor (rate, blockSize);
    process (*first, track);
    first->flushDebugLogs();
    const auto firstText = file.loadFileAsString();
    ASSERT_GT (readDebugCsv (file).lines.size(), 0u);

    auto second = makeProcessor();
    EXPECT_EQ (file.loadFileAsString(), vantrelo::engine::DebugCsvLog::getHeaderLine());

    process (*first, track);
    first.reset(); // flushes into the file it opened, which is no longer this one
    EXPECT_EQ (file.loadFileAsString(), vantrelo::engine::DebugCsvLog::getHeaderLine());

    second->setRateAndBufferSizeDetails (rate, blockSize);
    second->prepareToPlay (rate, blockSize);
    process (*second, track);
    second->releaseResources();
    EXPECT_EQ (file.loadFileAsString(), firstText) << "the same track gives the same rows";
}

// The rows wait in the ring until a flush: releaseResources, the timer's flush or the destructor.
TEST_F (DebugLogProcessor, EveryFlushWritesTheQueuedRows)
{
    const auto track = makeDecisionTrack();
    juce::String reference;
    for (const auto* path : { "flushDebugLogs", "releaseResources", "destructor" })
    {
        SCOPED_TRACE (path);
        auto p = makePreparedProcessor (rate, blockSize);
        process (*p, track);
        EXPECT_EQ (file.loadFileAsString(), vantrelo::engine::DebugCsvLog::getHeaderLine()) << "nothing before a flush";

        if (juce::String (path) == "flushDebugLogs")
            p->flushDebugLogs();
        else if (juce::String (path) == "releaseResources")
            p->releaseResources();
        else
            p.reset();

        const auto text = file.loadFileAsString();
        EXPECT_GT (readDebugCsv (file).lines.size(), 0u);
        if (reference.isEmpty())
            reference = text;
        EXPECT_EQ (text, reference);
    }
}

// The log's folder is a regular file: the processor opens no log, processes exactly as usual and
// writes nothing.
TEST_F (DebugLogProcessor, AnUnusableFolderChangesNothingAndWritesNothing)
{
    const auto track = makeDecisionTrack();
    const auto makeHalfDry = []
    {
        auto p = makePreparedProcessor (rate, blockSize);
        setParameter (*p, ParameterIds::mix, 0.5f);
        return p;
    };
    Processed usual;
    {
        auto p = makeHalfDry();
        usual = process (*p, track);
    }
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    Processed unlogged;
    {
        auto p = makeHalfDry();
        unlogged = process (*p, track);
        p->flushDebugLogs();
        p->releaseResources();
    }

    ASSERT_EQ (unlogged.output.getNumSamples(), usual.output.getNumSamples());
    for (int c = 0; c < usual.output.getNumChannels(); ++c)
        for (int i = 0; i < usual.output.getNumSamples(); ++i)
            ASSERT_EQ (unlogged.output.getSample (c, i), usual.output.getSample (c, i)) << c << ", " << i;
    ASSERT_EQ (unlogged.hits.size(), usual.hits.size());
    for (size_t i = 0; i < usual.hits.size(); ++i)
    {
        EXPECT_EQ (unlogged.hits[i].onsetIndex, usual.hits[i].onsetIndex);
        EXPECT_EQ (unlogged.hits[i].strength, usual.hits[i].strength);
    }

    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
}
