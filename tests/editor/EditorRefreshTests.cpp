// The refresh tick and what it feeds: meter ballistics and peak hold, the scope's history, the cell flashes,
// the repaints it asks for; and the pure functions of the scope, the VEL CURVE panel and the indicators.
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"
#include "tests/editor/ScriptedConnection.h"
#include "tests/support/EngineTestSupport.h"

#include "editor/EditorAnimation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <limits>

using vantrelo::ParameterIds;

// The platform's dispatch of one pending message (JUCE's own loop runs it; the tests run no loop of their own).
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using vantrelo::test::EditorTest;
using vantrelo::test::ScriptedConnection;
using Frame = vantrelo::engine::DisplayFrame;
using Editor = NewProjectAudioProcessorEditor;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

//==============================================================================
// Meters.

struct MeterTick
{
    float measuredDb;
    float level, peak, alpha; // after the tick
};

// One meter driven tick by tick from the floor; each case lists the ticks it checks (others run between).
TEST (MeterBallistics, RiseHoldFallAndThePeakMarker)
{
    struct Case
    {
        const char* what;
        std::vector<float> measured;            // dB per tick
        std::vector<std::pair<int, MeterTick>> checks; // tick index, expected state after it
    };

    std::vector<float> hitThenSilence { 0.0f };
    hitThenSilence.resize (40, -68.0f);

    std::vector<float> hitThenQuiet { -6.0f };
    hitThenQuiet.resize (60, -30.0f);

    const Case cases[] = {
        { "a hit then silence", hitThenSilence,
          {
              { 0, { 0.0f, 0.0f, 0.0f, 0.0f } },        // instant rise; no marker while the bar follows the signal
              { 1, { 0.0f, 0.0f, 0.0f, 1.0f } },        // signal below the bar: the marker shows at its top
              { 7, { 0.0f, 0.0f, 0.0f, 1.0f } },        // the bar holds 0.11 s
              { 8, { 0.0f, -1.7333f, 0.0f, 1.0f } },    // then falls at 104 dB/s from 0 dB
              { 9, { 0.0f, -3.4928f, 0.0f, 1.0f } },
              { 12, { 0.0f, -8.9544f, 0.0f, 1.0f } },   // the marker holds 0.2 s at full opacity
              { 20, { 0.0f, -25.6116f, 0.0f, 0.972f } }, // then fades
              { 31, { 0.0f, -64.9326f, 0.0f, 0.928f } }, // falling fastest near the floor
              { 32, { 0.0f, -68.0f, -68.0f, 0.0f } },   // down at the signal: the marker is gone
              { 39, { 0.0f, -68.0f, -68.0f, 0.0f } },
          } },
        { "a hit then a quieter signal", hitThenQuiet,
          {
              { 0, { 0.0f, -6.0f, -6.0f, 0.0f } },
              { 8, { 0.0f, -7.8328f, -6.0f, 1.0f } },   // 110 dB/s at -6 dB
              { 59, { 0.0f, -30.0f, -30.0f, 0.0f } },   // the bar rests on the signal, no marker
          } },
        { "levels beyond the range", { 12.0f, -200.0f, nan },
          {
              { 0, { 0.0f, 0.0f, 0.0f, 0.0f } },        // above 0 dB counts as 0 dB
              { 1, { 0.0f, 0.0f, 0.0f, 1.0f } },        // below -68 dB as -68 dB
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        float level = -68.0f, hold = 0.0f, peak = -68.0f, peakHold = 0.0f, alpha = 0.0f;
        size_t next = 0;
        for (int tick = 0; tick < (int) c.measured.size(); ++tick)
        {
            const auto m = c.measured[(size_t) tick];
            vantrelo::updateMeterLevel (m, level, hold);
            vantrelo::updatePeakHold (m, level, peak, peakHold, alpha);

            if (next < c.checks.size() && c.checks[next].first == tick)
            {
                const auto& expected = c.checks[next++].second;
                EXPECT_NEAR (level, expected.level, 0.001f) << "tick " << tick;
                EXPECT_NEAR (peak, expected.peak, 0.001f) << "tick " << tick;
                EXPECT_NEAR (alpha, expected.alpha, 0.0005f) << "tick " << tick;
            }
        }
        EXPECT_EQ (next, c.checks.size());
    }
}

TEST (MeterBallistics, PeaksInDecibels)
{
    struct Case
    {
        float peak, db;
    };

    for (const auto& c : { Case { 1.0f, 0.0f }, Case { 0.5f, -6.0206f }, Case { 1.5f, 3.5218f }, Case { 7.0f, 3.5218f },
                           Case { 0.0001f, -68.0f }, Case { 0.0f, -68.0f }, Case { -0.5f, -68.0f }, Case { nan, -68.0f },
                           Case { inf, -68.0f }, Case { -inf, -68.0f } })
        EXPECT_NEAR (vantrelo::meterPeakToDecibels (c.peak), c.db, 0.001f) << c.peak;
}

//==============================================================================
// The scope's scale, the velocity curve, the indicator texts.

TEST (ScopeScale, LevelsMapBetweenMinus46AndMinus8Point5Decibels)
{
    struct Case
    {
        float level, height;
    };

    const Case cases[] = {
        { 0.0f, 0.0f },        { 0.005f, 0.0f },      { 0.0050119f, 0.0f },  // -46 dB and below: the centre line
        { 0.3758374f, 1.0f },  { 0.5f, 1.0f },        { 1.0f, 1.0f },        // -8.5 dB and above: the edge
        { 0.1904246f, 0.5f },  { -0.1904246f, 0.5f }, { -4.0f, 1.0f },       // linear in amplitude, by magnitude
        { nan, 0.0f },         { inf, 0.0f },         { -inf, 0.0f },        // non-finite: silence
    };

    for (const auto& c : cases)
        EXPECT_NEAR (vantrelo::mapLevelToDetectionRange (c.level), c.height, 0.0001f) << c.level;
}

TEST (ScopeScale, ThresholdLinesFollowDetail)
{
    struct Case
    {
        float detail, height;
    };

    // detail 0: -8.5 dB (the edges); 1: -46 dB (the centre line); 0.5: -19 dB.
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f }, Case { 0.5f, (0.1122018f - 0.0050119f) / (0.3758374f - 0.0050119f) },
                           Case { -3.0f, 1.0f }, Case { 4.0f, 0.0f }, Case { nan, 1.0f } })
        EXPECT_NEAR (vantrelo::thresholdLineHeight (c.detail), c.height, 0.0001f) << c.detail;
}

TEST (VelocityCurve, EndsMidpointAndClamping)
{
    struct Case
    {
        float x, cv, result;
    };

    const Case cases[] = {
        { 0.5f, 0.5f, 0.875f },   { 0.5f, -0.5f, 0.125f },                    // p = 3
        { 0.5f, 1.0f, 0.96875f }, { 0.5f, -1.0f, 0.03125f },                  // p = 5
        { 0.0f, 1.0f, 0.0f },     { 1.0f, 1.0f, 1.0f },     { 0.0f, -1.0f, 0.0f }, { 1.0f, -1.0f, 1.0f },
        { 0.3f, 0.0f, 0.3f },     { 0.3f, 0.00009f, 0.3f }, { 0.3f, -0.00009f, 0.3f }, // the diagonal
        { 0.5f, 3.0f, 0.96875f }, { 0.5f, -3.0f, 0.03125f },                  // cv limited to -1..1
        { 1.7f, 0.5f, 1.0f },     { -0.2f, -0.5f, 0.0f },                     // x limited to 0..1
        { nan, 0.5f, 0.0f },      { 0.5f, nan, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Editor::applyVelocityCurve (c.x, c.cv), c.result, 1.0e-5f) << c.x << " " << c.cv;
}

TEST (IndicatorTexts, ChoicesFiltersAndSwitches)
{
    struct Case
    {
        juce::String text, expected;
    };

    const Case cases[] = {
        { Editor::roundRobinModeText (0.0f), "CYCLE" },   { Editor::roundRobinModeText (1.0f), "RANDOM" },
        { Editor::roundRobinModeText (2.0f), "NOREP" },   { Editor::roundRobinModeText (1.4f), "RANDOM" },
        { Editor::roundRobinResetText (0.0f), "OFF" },    { Editor::roundRobinResetText (1.0f), "HOST" },
        { Editor::roundRobinResetText (2.0f), "TIMEOUT" }, { Editor::roundRobinResetText (nan), "OFF" },
        { Editor::highPassText (57.6f), "58Hz" },         { Editor::highPassText (20.0f), "20Hz" },
        { Editor::highPassText (42.5f), "42Hz" },         { Editor::highPassText (43.5f), "44Hz" }, // halves to even
        { Editor::lowPassText (20000.0f), "20.0kHz" },    { Editor::lowPassText (8260.0f), "8.3kHz" },
        { Editor::lowPassText (999.0f), "1.0kHz" },       { Editor::lowPassText (inf), "0.0kHz" },
        { Editor::onOffText (true), "ON" },               { Editor::onOffText (false), "OFF" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

//==============================================================================
// The scope's history.

Frame frameWith (float confidence)
{
    Frame frame;
    frame.confidence = confidence;
    return frame;
}

Frame hitFrame (float confidence, float strength, float velocity, float age)
{
    auto frame = frameWith (confidence);
    frame.hitInFrame = 1;
    frame.triggered = 1;
    frame.voiceStarted = 1;
    frame.hitStrength = strength;
    frame.hitVelocity = velocity;
    frame.hitAge = age;
    return frame;
}

TEST (ScopeHistory, EveryWidthShowsTheLast1024FramesWithoutGaps)
{
    for (const auto width : { 700, 1050, 1400, 1024, 1, 4096 })
    {
        SCOPED_TRACE (width);
        vantrelo::ScopeHistory history;
        history.resize (width);
        const auto step = vantrelo::ScopeHistory::framesPerColumnFor (width);
        EXPECT_FLOAT_EQ (step, 1024.0f / (float) width);

        for (int i = 0; i < 1024; ++i)
            history.addFrame (frameWith (0.05f + 0.9f * (float) (i % 7) / 6.0f), step);

        // 1024 frames fill the whole width (within a column): no empty column anywhere.
        const auto& levels = history.getLevels();
        ASSERT_EQ ((int) levels.size(), width);
        for (int c = 1; c < width; ++c)
            ASSERT_GT (levels[(size_t) c], 0.0f) << "column " << c;
    }
}

TEST (ScopeHistory, AHitIsMarkedOnItsFramesColumnWithItsHeldValues)
{
    for (const auto width : { 700, 1050, 1400, 4096 })
    {
        SCOPED_TRACE (width);
        vantrelo::ScopeHistory history;
        history.resize (width);
        const auto step = vantrelo::ScopeHistory::framesPerColumnFor (width);

        for (int i = 0; i < 100; ++i)
            history.addFrame (frameWith (0.0f), step);
        history.addFrame (hitFrame (0.5f, 0.7f, 0.4f, 0.0f), step); // the only frame with a level
        for (int i = 0; i < 100; ++i)
            history.addFrame (frameWith (0.0f), step);

        const auto& levels = history.getLevels();
        const auto& marks = history.getHitMarks();
        std::vector<int> levelColumns, markColumns;
        for (int c = 0; c < width; ++c)
        {
            if (levels[(size_t) c] > 0.0f)
                levelColumns.push_back (c);
            if (marks[(size_t) c] != 0)
                markColumns.push_back (c);
        }

        // The frame's columns: one below 1024 pixels, a run of repeated ones above; one marker, on the first.
        ASSERT_FALSE (levelColumns.empty());
        EXPECT_EQ (levelColumns.back() - levelColumns.front() + 1, (int) levelColumns.size()) << "one run";
        EXPECT_LE ((int) levelColumns.size(), (int) std::ceil (1.0f / std::min (step, 1.0f)));
        ASSERT_EQ (markColumns.size(), 1u);
        EXPECT_EQ (markColumns.front(), levelColumns.front());

        // Held values: none before the hit, the hit's from its column on (they are held across columns).
        const auto& strengths = history.getHeldStrengths();
        const auto& velocities = history.getHeldVelocities();
        for (int c = 0; c < width; ++c)
        {
            const auto held = c >= levelColumns.front();
            ASSERT_FLOAT_EQ (strengths[(size_t) c], held ? 0.7f : 0.0f) << "column " << c;
            ASSERT_FLOAT_EQ (velocities[(size_t) c], held ? 0.4f : 0.0f) << "column " << c;
        }
    }
}

TEST (ScopeHistory, AHitsAgeMovesItsMarkerBackToItsOnset)
{
    // At 1024 pixels a column is a frame: an onset 5 frames before the end of its frame lands 5 columns back.
    vantrelo::ScopeHistory history;
    history.resize (1024);
    for (int i = 0; i < 10; ++i)
        history.addFrame (frameWith (0.1f), 1.0f);
    history.addFrame (hitFrame (0.1f, 0.5f, 0.5f, 5.0f), 1.0f);

    const auto& marks = history.getHitMarks();
    EXPECT_EQ (marks[1023 - 5], 1);
    EXPECT_EQ (std::count (marks.begin(), marks.end(), 1), 1);

    // One older than the whole history leaves no mark.
    history.addFrame (hitFrame (0.1f, 0.5f, 0.5f, 1024.0f), 1.0f);
    EXPECT_EQ (std::count (marks.begin(), marks.end(), 1), 1);
}

TEST (ScopeHistory, NonFiniteFramesReadAsSilenceAndTheNextFiniteOneShows)
{
    vantrelo::ScopeHistory history;
    history.resize (700);
    const auto step = vantrelo::ScopeHistory::framesPerColumnFor (700);

    for (const auto bad : { nan, inf, -inf })
        for (int i = 0; i < 3; ++i)
            history.addFrame (hitFrame (bad, bad, bad, bad), step);

    for (const auto value : history.getLevels())
        ASSERT_EQ (value, 0.0f);
    for (const auto value : history.getHeldStrengths())
        ASSERT_EQ (value, 0.0f);
    EXPECT_EQ (history.getHeldStrength(), 0.0f);

    for (int i = 0; i < 3; ++i)
        history.addFrame (hitFrame (0.25f, 0.6f, 0.3f, 0.0f), step);
    EXPECT_FLOAT_EQ (history.getLevels().back(), 0.25f);
    EXPECT_FLOAT_EQ (history.getHeldStrengths().back(), 0.6f);
}

TEST (ScopeHistory, ANewWidthEmptiesItButKeepsTheHeldHit)
{
    vantrelo::ScopeHistory history;
    history.resize (700);
    for (int i = 0; i < 4; ++i)
        history.addFrame (hitFrame (0.3f, 0.8f, 0.6f, 0.0f), 1024.0f / 700.0f);

    history.resize (700); // same width: nothing changes
    EXPECT_GT (history.getLevels().back(), 0.0f);

    history.resize (1050);
    EXPECT_EQ (history.width(), 1050);
    for (const auto value : history.getLevels())
        ASSERT_EQ (value, 0.0f);
    EXPECT_FLOAT_EQ (history.getHeldStrength(), 0.8f);
    EXPECT_FLOAT_EQ (history.getHeldVelocity(), 0.6f);

    history.resize (0);
    EXPECT_EQ (history.width(), 1);
}

//==============================================================================
// The tick.

using EditorRefresh = EditorTest;

// An editor of a processor through a connection the test can script.
struct ScriptedEditor
{
    explicit ScriptedEditor (NewProjectAudioProcessor& processor)
        : connection (processor), editor (std::make_unique<Editor> (processor, connection)), access (*editor)
    {
    }

    ScriptedConnection connection;
    std::unique_ptr<Editor> editor;
    EditorTestAccess access;
};

// Writes a short decaying tone as a 24-bit WAV file.
juce::File writeSample (const juce::File& file, float peak = 0.8f)
{
    juce::AudioBuffer<float> buffer (1, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, peak * std::exp (-(float) i / 600.0f) * std::sin (0.07f * (float) i));

    return vantrelo::test::writeWav24 (file, buffer);
}

TEST_F (EditorRefresh, ThreeThousandFramesDrainInTicksOfAtMost512)
{
    constexpr double rate = 48000.0;
    auto processor = vantrelo::test::makePreparedProcessor (rate, 512);
    ScriptedEditor scripted (*processor);

    const auto samples = 3000 * 288;
    const auto track = vantrelo::test::makeDrumTrack (rate, samples, vantrelo::test::makeGroove (rate, 10));
    vantrelo::test::runBlocks (*processor, track, vantrelo::test::fixedBlocks (512));

    std::vector<int> drained;
    for (int tick = 0; tick < 7; ++tick)
    {
        scripted.access.tick();
        drained.push_back (scripted.connection.lastDrainSize);
    }

    EXPECT_EQ (drained, (std::vector<int> { 512, 512, 512, 512, 512, 440, 0 }));

    // The scope scrolled through all of it: its columns show the track's last hits.
    const auto& levels = scripted.access.scopeView().getHistory().getLevels();
    EXPECT_GT (*std::max_element (levels.begin(), levels.end()), 0.0f);
}

TEST_F (EditorRefresh, CellFlashesFollowTheActiveSlotAndThePlayedLayer)
{
    constexpr double rate = 48000.0;
    // Four samples of different loudness in slot 1: the kit's layers.
    auto processor = vantrelo::test::makePreparedProcessor (rate, 512);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-flash-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    juce::StringArray kit;
    for (int i = 1; i <= 4; ++i)
        kit.add (writeSample (folder.getChildFile ("hit" + juce::String (i) + ".wav"), 0.2f * (float) i).getFullPathName());
    processor->setActiveSlot (1);
    ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (kit, nullptr, true));
    folder.deleteRecursively();

    ScriptedEditor scripted (*processor);
    const auto track = vantrelo::test::makeDrumTrack (rate, (int) (rate * 2.2), vantrelo::test::makeGroove (rate, 1));

    struct Case
    {
        int activeSlot;
        bool flashes;
    };

    for (const auto& c : { Case { 1, true }, Case { 0, false }, Case { 2, false } })
    {
        SCOPED_TRACE (c.activeSlot);
        processor->setActiveSlot (c.activeSlot);
        scripted.access.tick(); // takes what came before
        for (int i = 0; i < 25; ++i)
            scripted.access.tick(); // every flash has faded

        auto& repaints = scripted.access.recordRepaints();
        repaints.clear();
        vantrelo::test::runBlocks (*processor, track, vantrelo::test::fixedBlocks (512));
        scripted.access.tick();

        const auto& flash = scripted.access.matrixGrid().getCellFlashes();
        int lit = 0;
        for (int cell = 0; cell < (int) flash.size(); ++cell)
        {
            if (flash[(size_t) cell] <= 0.0f)
                continue;
            ++lit;
            // Only cells of the active slot that hold a sample flash.
            EXPECT_TRUE (processor->getMatrixCell (c.activeSlot, cell % 12, cell / 12).hasSample) << "cell " << cell;
        }

        // The groove's hits differ in strength: more than one layer played.
        if (c.flashes)
        {
            EXPECT_GE (lit, 2);
        }
        else
        {
            EXPECT_EQ (lit, 0);
        }
        // Each lit cell's row is repainted, the strips are not.
        for (int cell = 0; cell < (int) flash.size(); ++cell)
        {
            if (flash[(size_t) cell] > 0.0f)
            {
                EXPECT_NE (std::find (repaints.begin(), repaints.end(), scripted.access.matrixGrid().getFlashRepaintArea (cell)), repaints.end())
                    << "cell " << cell;
            }
        }
        for (const auto strip : { scripted.access.layout().indicatorStrip, scripted.access.layout().matrixStrip })
            EXPECT_EQ (std::find (repaints.begin(), repaints.end(), strip), repaints.end());
    }
}

// A hit flashes its cell for 20 ticks: each of those ticks repaints the band of that cell's row (with its
// glow) and no more of the matrix strip, and the window's picture, painted only where the ticks asked, stays the picture
// a paint of the whole editor gives, at every scale.
TEST_F (EditorRefresh, AFlashRepaintsItsRowOnlyAndThePictureStaysWhole)
{
    auto processor = vantrelo::test::makePreparedProcessor (48000.0, 512);
    const auto file = writeSample (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("vantrelo-flash-" + juce::Uuid().toString() + ".wav"));
    processor->setActiveSlot (0);
    ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (juce::StringArray (file.getFullPathName()), nullptr, true));
    file.deleteFile();

    for (const auto preset : { 0, 1, 2 })
    {
        SCOPED_TRACE (preset);
        UserSettings::getProcessWide().publishUiScalePreset (preset);
        ScriptedEditor scripted (*processor);
        scripted.connection.scriptFrames = true;
        std::array<vantrelo::MatrixCellInfo, vantrelo::matrixCellCount> cells;
        for (auto& cell : cells)
        {
            cell.hasSample = true;
            cell.enabled = true;
            cell.path = "/kit/hit.wav";
        }
        scripted.connection.cells = cells;
        auto& access = scripted.access;
        auto& editor = *scripted.editor;
        const auto strip = access.layout().matrixStrip;

        // Settled, with the whole window painted once.
        for (int i = 0; i < 30; ++i)
            access.tick();
        auto& repaints = access.recordRepaints();
        juce::Image window (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (window);
            editor.paintEntireComponent (g, true);
        }

        // Hits in neighbouring cells of one row, the second five ticks after the first (their glows overlap),
        // and one in the next row; each row's band is repainted once while a flash in it fades.
        const auto flashedArea = [&] (int layer, int row) { return access.matrixGrid().getFlashRepaintArea (vantrelo::cellIndex (layer, row)); };
        const auto hitIn = [&] (int layer, int row)
        {
            auto frame = hitFrame (0.1f, 0.5f, 0.5f, 0.0f);
            frame.slotMask = 0b0001;
            frame.slotLayers[0] = (uint8_t) layer;
            frame.slotRows[0] = (uint8_t) row;
            scripted.connection.frames.push_back (frame);
        };

        for (int tick = 0; tick < 30; ++tick)
        {
            if (tick == 0)
                hitIn (4, 2);
            if (tick == 5)
                hitIn (5, 2);
            if (tick == 8)
                hitIn (9, 3);
            // The meters move too: their repaints join the picture.
            scripted.connection.inputPeak = (float) ((tick * 7) % 10) / 10.0f;
            scripted.connection.outputPeak = (float) ((tick * 3) % 10) / 10.0f;
            repaints.clear();
            access.tick();

            juce::RectangleList<int> dirty;
            std::vector<juce::Rectangle<int>> inStrip;
            for (const auto& area : repaints)
            {
                dirty.add (area);
                if (area.intersects (strip) && area != access.layout().scope)
                    inStrip.push_back (area);
            }

            std::vector<juce::Rectangle<int>> expected;
            if (tick < 25)
                expected.push_back (flashedArea (4, 2));
            if (tick >= 8 && tick < 28)
                expected.push_back (flashedArea (9, 3));
            EXPECT_EQ (flashedArea (4, 2), flashedArea (5, 2));
            EXPECT_LT (flashedArea (4, 2).getHeight(), strip.getHeight() / 2);
            EXPECT_EQ (inStrip, expected) << "tick " << tick;

            if (! dirty.isEmpty())
            {
                juce::Graphics g (window);
                g.reduceClipRegion (dirty);
                editor.paintEntireComponent (g, true);
            }

            if (tick == 3 || tick == 12 || tick == 29)
            {
                juce::Image fresh (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
                {
                    juce::Graphics g (fresh);
                    editor.paintEntireComponent (g, true);
                }
                EXPECT_EQ (vantrelo::test::differingPixels (window, fresh, fresh.getBounds()), 0) << "tick " << tick;
            }
        }
    }
    UserSettings::getProcessWide().publishUiScalePreset (0);
}

// A tick asks the window system for the pointer and the modifier keys once (each question is a round trip
// to the X server); every part of the tick reads that answer.
TEST_F (EditorRefresh, ATickAsksForThePointerAndTheModifiersOnce)
{
    auto processor = makeProcessor();
    ScriptedEditor scripted (*processor);
    auto& access = scripted.access;
    const auto layout = access.layout();

    int pointerQuestions = 0, modifierQuestions = 0;
    for (const auto& [where, modifiers] : { std::pair { layout.matrixStrip.getCentre(), juce::ModifierKeys() },
                                            std::pair { layout.matrixStrip.getCentre(), juce::ModifierKeys (juce::ModifierKeys::altModifier) },
                                            std::pair { layout.scope.getCentre(), juce::ModifierKeys() } })
    {
        const auto at = scripted.editor->localPointToGlobal (where);
        access.seams().mousePosition = [&pointerQuestions, at] { ++pointerQuestions; return at; };
        access.seams().modifiers = [&modifierQuestions, m = modifiers] { ++modifierQuestions; return m; };
        for (int tick = 0; tick < 5; ++tick)
        {
            pointerQuestions = modifierQuestions = 0;
            access.tick();
            EXPECT_EQ (pointerQuestions, 1) << where.toString() << " tick " << tick;
            EXPECT_EQ (modifierQuestions, 1) << where.toString() << " tick " << tick;
        }
    }
    access.seams() = {};
}

TEST_F (EditorRefresh, TheFlashRuleTakesTheActiveSlotsCellOrTheFramesOwn)
{
    struct Case
    {
        const char* what;
        int activeSlot;
        uint8_t slotMask, layer, row, slotLayer, slotRow;
        int flashedCell; // -1: none
    };

    const Case cases[] = {
        { "the active slot's cell", 2, 0b0100, 9, 4, 3, 1, 3 + 12 * 1 },
        { "another slot played", 2, 0b0011, 9, 4, 3, 1, -1 },
        { "no slot mask: the frame's own cell", 2, 0, 5, 2, 3, 1, 5 + 12 * 2 },
        { "layers beyond the matrix are limited", 0, 0b0001, 0, 0, 40, 3, 11 + 12 * 3 },
    };

    // Samples in slots 0 and 2 give their matrices 12 columns.
    auto processor = vantrelo::test::makePreparedProcessor (48000.0, 512);
    const auto file = writeSample (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("vantrelo-flash-" + juce::Uuid().toString() + ".wav"));
    for (const auto slot : { 0, 2 })
    {
        processor->setActiveSlot (slot);
        ASSERT_TRUE (processor->loadSamplesIntoActiveSlot (juce::StringArray (file.getFullPathName()), nullptr, true));
    }
    file.deleteFile();

    ScriptedEditor scripted (*processor);
    scripted.connection.scriptFrames = true;

    // Every layer filled, so the velocity range covers all 12 columns.
    std::array<vantrelo::MatrixCellInfo, vantrelo::matrixCellCount> cells;
    for (auto& cell : cells)
    {
        cell.hasSample = true;
        cell.path = "/kit/hit.wav";
    }
    scripted.connection.cells = cells;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int i = 0; i < 25; ++i)
            scripted.access.tick();

        auto frame = hitFrame (0.1f, 0.5f, 0.5f, 0.0f);
        frame.slotMask = c.slotMask;
        frame.layer = c.layer;
        frame.row = c.row;
        for (size_t s = 0; s < 4; ++s)
        {
            frame.slotLayers[s] = c.slotLayer;
            frame.slotRows[s] = c.slotRow;
        }

        processor->setActiveSlot (c.activeSlot);
        scripted.connection.frames.push_back (frame);
        scripted.access.tick();

        const auto& flash = scripted.access.matrixGrid().getCellFlashes();
        for (int cell = 0; cell < (int) flash.size(); ++cell)
            EXPECT_EQ (flash[(size_t) cell] > 0.9f, cell == c.flashedCell) << "cell " << cell;
    }
}

TEST_F (EditorRefresh, NonFiniteMeterPeaksReadAsSilenceAndTheMetersRecover)
{
    auto processor = makeProcessor();
    ScriptedEditor scripted (*processor);

    struct Case
    {
        float input, output;
        float inputDb, outputDb;
    };

    const Case cases[] = {
        { nan, inf, -68.0f, -68.0f },
        { 1.0f, 0.5f, 0.0f, -6.0206f },  // the next finite values show at once
        { -inf, nan, 0.0f, -6.0206f },   // silence: the bars hold
    };

    for (const auto& c : cases)
    {
        scripted.connection.inputPeak = c.input;
        scripted.connection.outputPeak = c.output;
        scripted.access.tick();
        EXPECT_NEAR (scripted.access.scopeView().getMeterLevelsDb()[0], c.inputDb, 0.001f) << c.input;
        EXPECT_NEAR (scripted.access.scopeView().getMeterLevelsDb()[1], c.outputDb, 0.001f) << c.output;
    }
}

TEST_F (EditorRefresh, RepaintsOnlyWhatChanged)
{
    auto processor = makeProcessor();
    ScriptedEditor scripted (*processor);
    auto& access = scripted.access;
    const auto layout = access.layout();
    scripted.connection.scriptFrames = true;
    scripted.connection.inputPeak = 0.0f;
    scripted.connection.outputPeak = 0.0f;

    auto& repaints = access.recordRepaints();
    const auto repainted = [&] (juce::Rectangle<int> area) { return std::find (repaints.begin(), repaints.end(), area) != repaints.end(); };

    // Settled: nothing to repaint.
    for (int i = 0; i < 3; ++i)
        access.tick();
    repaints.clear();
    access.tick();
    EXPECT_TRUE (repaints.empty());

    // A meter peak repaints the meters' bars only (not their captions, nor the knob whose bounds overlap them).
    scripted.connection.inputPeak = 0.5f;
    access.tick();
    const auto bars = vantrelo::ScopeView::meterBarsArea (layout.meters, access.scale());
    EXPECT_EQ (repaints, (std::vector<juce::Rectangle<int>> { bars }));
    EXPECT_TRUE (layout.meters.contains (bars));
    for (int knob = 0; knob < (int) vantrelo::knobTable.size(); ++knob)
        EXPECT_FALSE (bars.intersects (access.knob (knob).getBounds())) << knob;

    // Frames repaint the scope.
    repaints.clear();
    scripted.connection.frames.push_back (frameWith (0.2f));
    access.tick();
    EXPECT_TRUE (repainted (layout.scope));

    // Alt over the matrix (the mouse and the modifier keys come from the seams).
    repaints.clear();
    access.seams().mousePosition = [&] { return scripted.editor->localPointToGlobal (layout.matrixStrip.getCentre()); };
    access.seams().modifiers = [] { return juce::ModifierKeys (juce::ModifierKeys::altModifier); };
    access.tick();
    EXPECT_TRUE (repainted (layout.matrixStrip));
    repaints.clear();
    access.tick();
    EXPECT_FALSE (repainted (layout.matrixStrip));

    // The velocity overlay eases in and repaints the scope while it moves; the LEVELING knob's area too.
    repaints.clear();
    access.showVelocityOverlayOf (4);
    access.tick();
    EXPECT_TRUE (repainted (layout.scope));
    EXPECT_NEAR (access.scopeView().getVelocityOverlayAmount(), 0.14f, 1.0e-6f);
    EXPECT_TRUE (repainted (access.knob (4).getBounds().expanded (4)));
    for (int i = 0; i < 100; ++i)
        access.tick();
    EXPECT_GT (access.scopeView().getVelocityOverlayAmount(), 0.999f);
}

TEST_F (EditorRefresh, ThresholdLinesMoveWithDetail)
{
    auto processor = makeProcessor();
    ScriptedEditor scripted (*processor);
    auto& access = scripted.access;
    const auto scope = access.layout().scope;
    auto& repaints = access.recordRepaints();

    // The lines' orange, even where a line covers half a pixel row: far more red than blue.
    const auto isLine = [] (juce::Colour c) { return (int) c.getRed() - (int) c.getBlue() > 45; };

    struct Case
    {
        float detail;
        std::vector<int> lineRows; // rows of the scope (from its top) where the lines run
    };

    const auto top = 0, centre = scope.getHeight() / 2, bottom = scope.getHeight() - 1;
    for (const auto& c : { Case { 0.0f, { top, bottom } }, Case { 1.0f, { centre } } })
    {
        SCOPED_TRACE (c.detail);
        vantrelo::test::setParameter (*processor, ParameterIds::detail, 0.5f);
        access.tick();
        vantrelo::test::setParameter (*processor, ParameterIds::detail, c.detail);
        repaints.clear();
        access.tick();
        access.tick();
        EXPECT_NE (std::find (repaints.begin(), repaints.end(), scope), repaints.end()) << "a change of detail repaints the scope";

        const auto image = scripted.editor->createComponentSnapshot (scripted.editor->getLocalBounds(), true, 1.0f);
        const auto x = scope.getCentreX();
        for (int row = 0; row < scope.getHeight(); ++row)
        {
            const auto near = std::any_of (c.lineRows.begin(), c.lineRows.end(), [row] (int r) { return std::abs (row - r) <= 1; });
            if (! near)
            {
                ASSERT_FALSE (isLine (image.getPixelAt (x, scope.getY() + row))) << "row " << row;
            }
        }
        for (const auto r : c.lineRows)
        {
            auto found = false;
            for (int row = juce::jmax (0, r - 1); row <= juce::jmin (scope.getHeight() - 1, r + 1); ++row)
                found = found || isLine (image.getPixelAt (x, scope.getY() + row));
            EXPECT_TRUE (found) << "line at row " << r;
        }
    }
}
// While the window cannot be seen the tick asks for no repaint and nothing is painted, though frames, meter
// peaks and a change of the velocity curve arrive; the frames still leave the feed and reach the scope's history. The
// first tick that finds the window showing again repaints the whole editor. The editor is on a real window
// inside a host's window; each case hides it in another way.
TEST_F (EditorRefresh, AHiddenWindowIsNotRepaintedAndCatchesUpWhenShown)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::Component& host, juce::Component& editor, bool show)> setShown;
    };

    const Case cases[] = {
        // The host unmaps its own window and keeps the view: only the window system can tell.
        { "the host's window unmapped", [] (juce::Component& host, juce::Component&, bool show) { host.setVisible (show); } },
        { "the editor made invisible", [] (juce::Component&, juce::Component& editor, bool show) { editor.setVisible (show); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        ScriptedEditor scripted (*processor);
        auto& access = scripted.access;
        auto& editor = *scripted.editor;
        scripted.connection.scriptFrames = true;
        scripted.connection.inputPeak = 0.0f;
        scripted.connection.outputPeak = 0.0f;

        // The host's window, and the editor's own window inside it.
        juce::Component host;
        host.setBounds (editor.getBounds());
        host.setOpaque (true);
        host.addToDesktop (0);
        host.setVisible (true);
        ASSERT_NE (host.getPeer(), nullptr);
        editor.setVisible (true);
        editor.addToDesktop (0, host.getPeer()->getNativeHandle());
        const juce::ErasedScopeGuard detach ([&] { editor.removeFromDesktop(); }); // before the host's window goes
        ASSERT_NE (editor.getPeer(), nullptr);

        // What the window has been asked to repaint, painted now (after the messages and X events waiting, so
        // that no earlier paint holds it back).
        const auto paintPending = [&]
        {
            for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
            {
            }
            if (auto* peer = editor.getPeer())
                peer->performAnyPendingRepaintsNow();
        };

        auto& repaints = access.recordRepaints();
        for (int i = 0; i < 3; ++i)
            access.tick();
        paintPending();
        EXPECT_EQ (access.timerInterval(), 16);

        // Hidden, and whatever the window system asked for since painted (until three rounds paint nothing).
        c.setShown (host, editor, false);
        vantrelo::test::syncFrameworkDisplay();
        for (int unchanged = 0, round = 0; unchanged < 3 && round < 100; ++round)
        {
            const auto before = access.contentLayerPaints();
            paintPending();
            unchanged = access.contentLayerPaints() == before ? unchanged + 1 : 0;
        }
        repaints.clear();
        const auto paintsBefore = access.contentLayerPaints();

        std::vector<float> pushedLevels;
        for (int tick = 0; tick < 5; ++tick)
        {
            for (int f = 0; f < 600; ++f) // more than one drain's worth every tick
                scripted.connection.frames.push_back (frameWith (0.4f));
            scripted.connection.inputPeak = 0.5f;
            vantrelo::test::setParameter (*processor, ParameterIds::velocityCurve, tick % 2 == 0 ? 0.3f : 0.6f);
            access.tick();
            EXPECT_TRUE (scripted.connection.frames.empty()) << "the feed is drained while hidden";
        }
        editor.getPeer()->performAnyPendingRepaintsNow(); // what the ticks asked for, and nothing else

        EXPECT_TRUE (repaints.empty()) << repaints.size() << " repaints, the first " << repaints.front().toString();
        EXPECT_EQ (access.contentLayerPaints(), paintsBefore);
        EXPECT_EQ (access.timerInterval(), 100) << "a hidden editor looks less often";
        const auto& levels = access.scopeView().getHistory().getLevels();
        EXPECT_GT (*std::max_element (levels.begin(), levels.end()), 0.3f) << "the frames reached the scope's history";

        c.setShown (host, editor, true);
        vantrelo::test::syncFrameworkDisplay();
        repaints.clear();
        access.tick();
        EXPECT_NE (std::find (repaints.begin(), repaints.end(), editor.getLocalBounds()), repaints.end())
            << "the first tick after showing repaints the whole editor";
        EXPECT_NEAR (access.scopeView().getMeterLevelsDb()[0], -6.0206f, 0.001f) << "the meters show the signal as it is now";
        EXPECT_EQ (access.timerInterval(), 16);
    }
}

// The scope keeps its envelope as a picture that scrolls with the history; after any number of ticks it
// shows what a paint of the whole history shows (within 2 levels a channel: a path clipped to a few columns
// rasterises the pixels at the clip's edge a level or two apart from the whole path).
TEST_F (EditorRefresh, TheScrolledScopeMatchesAFreshPaint)
{
    for (const auto preset : { 0, 1, 2 })
    {
        SCOPED_TRACE (preset);
        UserSettings::getProcessWide().publishUiScalePreset (preset);
        auto processor = makeProcessor();
        ScriptedEditor scripted (*processor);
        scripted.connection.scriptFrames = true;
        auto& access = scripted.access;
        const auto scope = access.layout().scope;

        vantrelo::test::SignalRandom random (7u + (uint32_t) preset);
        const auto snapshot = [&] { return scripted.editor->createComponentSnapshot (scope, true, 1.0f); };

        for (int round = 0; round < 6; ++round)
        {
            // A few ticks of 1 to 40 frames, spiky and flat, with a paint after each as the window would.
            for (int tick = 0; tick < 5; ++tick)
            {
                const auto count = random.between (1, 40);
                for (int f = 0; f < count; ++f)
                    scripted.connection.frames.push_back (frameWith (random.between (0, 3) == 0 ? 0.0f : std::abs (random.bipolar()) * 0.5f));
                access.tick();
                snapshot();
            }

            const auto scrolled = snapshot();
            access.scopeView().forgetEnvelopePicture();
            const auto fresh = snapshot();

            int differing = 0, largest = 0;
            for (int py = 0; py < fresh.getHeight(); ++py)
                for (int px = 0; px < fresh.getWidth(); ++px)
                {
                    const auto a = scrolled.getPixelAt (px, py), b = fresh.getPixelAt (px, py);
                    const auto d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                               std::abs (a.getBlue() - b.getBlue()));
                    largest = juce::jmax (largest, d);
                    differing += d > 2 ? 1 : 0;
                }
            EXPECT_EQ (differing, 0) << "round " << round << ", largest difference " << largest;
        }
    }
}

// The scope and meters of a known history, with the velocity overlay shown and without, against their
// reference pictures: decaying hits of rising strength on a low noise floor, one every 128 frames.
TEST_F (EditorRefresh, TheScopeOfAKnownHistoryMatchesItsReferencePicture)
{
    UserSettings::getProcessWide().publishUiScalePreset (0);
    auto processor = makeProcessor();
    vantrelo::test::setParameter (*processor, ParameterIds::detail, 0.55f);
    ScriptedEditor scripted (*processor);
    scripted.connection.scriptFrames = true;
    scripted.connection.inputPeak = 0.5f;
    scripted.connection.outputPeak = 0.25f;
    auto& access = scripted.access;

    for (int i = 0; i < 1024; ++i)
    {
        const auto sinceHit = i % 128;
        const auto strength = 0.2f + 0.1f * (float) (i / 128);
        const auto level = 0.03f + 0.02f * (float) ((i * 7) % 5) / 4.0f + strength * std::exp (-(float) sinceHit / 9.0f);
        scripted.connection.frames.push_back (sinceHit == 0 ? hitFrame (level, strength, strength * 0.9f, 0.0f) : frameWith (level));
    }
    for (int tick = 0; tick < 30; ++tick)
        access.tick();

    const auto scopeAndMeters = access.layout().scope.getUnion (access.layout().meters);
    vantrelo::test::expectMatchesGoldenImage (scripted.editor->createComponentSnapshot (scopeAndMeters, true, 1.0f), "scope_100");

    access.showVelocityOverlayOf (4);
    for (int tick = 0; tick < 60; ++tick)
        access.tick();
    vantrelo::test::expectMatchesGoldenImage (scripted.editor->createComponentSnapshot (scopeAndMeters, true, 1.0f),
                                              "scope_velocity_overlay_100");
}
} // namespace
