// The audio path as a host drives it, with everything the audio thread reacts to changing between
// blocks: loaded slots and hits, auditions, previews, a linked instance, parameter changes every block,
// live-mode changes (and the latency report they bring), transport starts and jumps, a sidechain, the
// editor's display feed and the host's bypass. In the RealtimeSanitizer build (VANTRELO_SANITIZE=realtime)
// processBlock and everything it calls is checked for allocation, locks, waits and I/O at run time, and
// these tests fail on any report; in every build they check that each of these paths really ran.
#include "realtime/RealtimeSafety.h"
#include "tests/support/MatrixTestKit.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using vantrelo::ParameterIds;

using namespace vantrelo::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;


// A slot table with a sample in every layer of the given round-robin rows.
vantrelo::CellTable makeTable (int slot, int rows, float level)
{
    vantrelo::CellTable table;
    vantrelo::slotMatrix::clearTable (table);
    for (int row = 0; row < rows; ++row)
    {
        for (int layer = 0; layer < vantrelo::matrixLayers; ++layer)
        {
            const auto name = "/scenario/s" + juce::String (slot) + "l" + juce::String (layer) + "r" + juce::String (row) + ".wav";
            auto sample = makeSample (name, layer, row, -12.0f, level * (float) (layer + 1) / 12.0f, 6000);
            table[(size_t) (layer + vantrelo::matrixLayers * row)] = vantrelo::slotMatrix::makeCell (std::move (sample), true, vantrelo::sourceManual);
        }
    }
    return table;
}

void loadSlot (NewProjectAudioProcessor& p, int slot, int rows, float level)
{
    vantrelo::CellTable empty;
    vantrelo::slotMatrix::clearTable (empty);
    setSlotTables (p, slot, empty, makeTable (slot, rows, level), 1);
}

// The processor with its sidechain bus enabled (main input on channels 0 and 1, sidechain on 2 and 3).
std::unique_ptr<NewProjectAudioProcessor> makeProcessorWithSidechain()
{
    auto p = makeProcessor();
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// One parameter change per block, cycling through the engine's parameters, each kept within values
// that leave the drums detectable.
void changeParameters (NewProjectAudioProcessor& p, int blockIndex)
{
    const auto phase = (float) (blockIndex % 16) / 15.0f;
    switch (blockIndex % 12)
    {
        case 0:  setParameter (p, ParameterIds::inputHPF, 30.0f + 150.0f * phase); break;
        case 1:  setParameter (p, ParameterIds::inputLPF, 20000.0f - 8000.0f * phase); break;
        case 2:  setParameter (p, ParameterIds::mix, 0.5f + 0.5f * phase); break;
        case 3:  setParameter (p, ParameterIds::output, -6.0f + 6.0f * phase); break;
        case 4:  setParameter (p, ParameterIds::velocityCurve, -0.5f + phase); break;
        case 5:  setParameter (p, ParameterIds::leveling, 0.6f * phase); break;
        case 6:  setParameter (p, ParameterIds::rrMode, (float) (blockIndex / 12 % 3)); break;
        case 7:  setParameter (p, ParameterIds::retrigger, 12.0f + 20.0f * phase); break;
        case 8:  setParameter (p, ParameterIds::inputGain, -3.0f + 6.0f * phase); break;
        case 9:  setParameter (p, ParameterIds::sidechainGate, 0.5f * phase); break;
        case 10: setParameter (p, ParameterIds::instanceLinkWindowMs, 6.0f + 20.0f * phase); break;
        default: setParameter (p, ParameterIds::phaseInvert, (blockIndex / 12) % 2 == 0 ? 0.0f : 1.0f); break;
    }
}

TEST (RealtimeScenario, EveryAudioPathRunsInOneBlockLoop)
{
    auto p = makeProcessorWithSidechain();
    auto peer = makePreparedProcessor (rate, blockSize);

    loadSlot (*p, 0, 3, 0.6f);
    loadSlot (*p, 1, 1, 0.4f);
    p->setSelectedLinkIds ({ peer->getInstanceLinkId() });
    peer->setSelectedLinkIds ({ p->getInstanceLinkId() });
    setParameter (*p, ParameterIds::instanceLinkMode, 0.0f);   // Hard
    setParameter (*peer, ParameterIds::instanceLinkMode, 0.0f);
    setParameter (*p, ParameterIds::rrReset, 2.0f);            // threshold timeout

    TestPlayHead head, peerHead;
    head.playing = peerHead.playing = true;
    head.timeInSamples = peerHead.timeInSamples = 48000;
    p->setPlayHead (&head);
    peer->setPlayHead (&peerHead);
    NewProjectAudioProcessor::AcceptedHitLog log, peerLog;
    p->setAcceptedHitLog (&log);
    peer->setAcceptedHitLog (&peerLog);
    p->editorOpened();

    const auto length = (int) (rate * 8.0);
    const auto drums = makeDrumTrack (rate, length, makeGroove (rate, 8));
    juce::AudioBuffer<float> buffer (4, 2 * blockSize);
    juce::AudioBuffer<float> peerBuffer (2, 2 * blockSize);
    juce::MidiBuffer midi;
    SignalRandom random (97);
    std::vector<NewProjectAudioProcessor::DisplayFrame> frames (512);

    std::set<int> latencies;
    std::set<int64_t> triggeredOnsets;
    int framesDrained = 0;
    int auditionsHeard = 0;
    int bypassedBlocks = 0;
    bool previewPlayed = false;

    int position = 0;
    for (int blockIndex = 0; position < length; ++blockIndex)
    {
        // Mostly the prepared size; now and then a longer block, which lengthens the live-mode lookahead.
        const auto n = std::min (length - position, blockIndex % 97 == 50 ? 2 * blockSize : random.between (1, blockSize));

        changeParameters (*p, blockIndex);
        if (blockIndex % 150 == 75)
            setParameter (*p, ParameterIds::liveMode, p->getParameterTree().getRawParameterValue (ParameterIds::liveMode)->load() > 0.5f ? 0.0f : 1.0f);
        if (blockIndex % 40 == 20)
            p->requestAudition (blockIndex % 2, blockIndex % vantrelo::matrixLayers, blockIndex % 3);
        if (blockIndex % 120 == 10)
            p->getPreview().publish (std::make_unique<juce::AudioBuffer<float>> (makeBuffer (2, 3000, [] (int, int) { return 0.05f; })));
        if (blockIndex % 120 == 40)
            p->getPreview().stop();
        if (blockIndex % 200 == 199)
            loadSlot (*p, 1, 2, 0.3f + 0.1f * (float) (blockIndex / 200 % 3));   // new tables while playing
        if (blockIndex % 230 == 229)
            p->resetRoundRobinState();
        if (blockIndex == 400)
            head.playing = false;                                                    // transport stops ...
        if (blockIndex == 420)
            head.playing = true;                                                     // ... and starts again
        if (blockIndex == 600)
            head.timeInSamples -= 24000;                                             // a jump back

        const auto activeBefore = p->getActiveVoiceCount();
        buffer.setSize (4, n, false, false, true);
        peerBuffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
        {
            buffer.copyFrom (c, 0, drums, c, position, n);
            peerBuffer.copyFrom (c, 0, drums, c, position, n);
            peerBuffer.applyGain (c, 0, n, 1.6f);   // the peer hears the same drums louder
            for (int i = 0; i < n; ++i)
                buffer.setSample (2 + c, i, ((position + i) / 4800) % 2 == 0 ? 0.3f * random.bipolar() : 0.0f);
        }

        // The host's bypass now and then; the peer runs first on some blocks and second on others.
        if (blockIndex % 170 == 169)
        {
            p->processBlockBypassed (buffer, midi);
            ++bypassedBlocks;
        }
        else if (blockIndex % 2 == 0)
        {
            peer->processBlock (peerBuffer, midi);
            p->processBlock (buffer, midi);
        }
        else
        {
            p->processBlock (buffer, midi);
            peer->processBlock (peerBuffer, midi);
        }

        head.timeInSamples += n;
        peerHead.timeInSamples += n;
        position += n;

        latencies.insert (p->getLatencySamples());
        if (p->getLastTriggeredOnset() >= 0)
            triggeredOnsets.insert (p->getLastTriggeredOnset());
        if (blockIndex % 40 == 20 && p->getActiveVoiceCount() > activeBefore)
            ++auditionsHeard;
        previewPlayed = previewPlayed || p->getPreview().playing.load();
        framesDrained += p->drainDisplayFrames (frames.data(), (int) frames.size());
        p->getPreview().releaseUnused();
    }

    p->editorClosed();
    p->setPlayHead (nullptr);
    peer->setPlayHead (nullptr);
    p->setAcceptedHitLog (nullptr);
    peer->setAcceptedHitLog (nullptr);

    // Every path ran: hits were detected and played, auditions and the preview sounded, the peer
    // published its hits, live mode changed the reported latency, the display was fed, bypass ran.
    EXPECT_GT (log.size(), 20);
    EXPECT_GT (peerLog.size(), 20);
    EXPECT_GT (triggeredOnsets.size(), 10u);
    EXPECT_GT (auditionsHeard, 0);
    EXPECT_TRUE (previewPlayed);
    EXPECT_GE (latencies.size(), 2u);
    EXPECT_GT (framesDrained, 100);
    EXPECT_GT (bypassedBlocks, 0);
}

#if VANTRELO_REALTIME_SANITIZER
// Stands for any blocking call on the audio path that clang's compile-time check cannot see (here it is
// hidden from that check on purpose): the sanitizer must report it at run time.
 #pragma clang diagnostic push
 #pragma clang diagnostic ignored "-Wfunction-effects"
[[gnu::noinline]] void allocateOnTheAudioPath (int size) VANTRELO_NONBLOCKING
{
    auto* block = static_cast<volatile char*> (std::malloc ((size_t) size));
    block[0] = 1;
    std::free (const_cast<char*> (block));
}
 #pragma clang diagnostic pop
#endif

// The check itself works in the sanitizer build: an allocation inside a VANTRELO_NONBLOCKING function
// is reported (the child process then aborts either way, so the report is what the test looks for).
TEST (RealtimeScenarioDeathTest, AnAllocationOnTheAudioPathIsReported)
{
#if VANTRELO_REALTIME_SANITIZER
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            allocateOnTheAudioPath (64);
            std::abort();
        },
        "RealtimeSanitizer: unsafe-library-call");
#else
    GTEST_SKIP() << "needs the RealtimeSanitizer build (VANTRELO_SANITIZE=realtime)";
#endif
}
} // namespace
