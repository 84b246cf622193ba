// A kit built the way a user builds one, end to end in a real window: the editor on the desktop, every
// press and release routed through its window, the sample browser opened on a folder, a kit folder opened,
// its files staged with ADD ALL and loaded with LOAD BIN; then the editor closes and the processor plays the
// kit on a drum track.
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/EngineTestSupport.h"

#include <cmath>

namespace
{
using vantrelo::test::EditorTest;
using vantrelo::test::DrumKind;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int sampleLength = 2400;

// The kit's one sound: a decaying 1 kHz tone with no silence before it.
juce::AudioBuffer<float> kitSound (float peak)
{
    juce::AudioBuffer<float> buffer (1, sampleLength);
    for (int i = 0; i < sampleLength; ++i)
        buffer.setSample (0, i, peak * std::exp (-(float) i / 700.0f) * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) i / (float) rate + 0.3f));
    return buffer;
}

// The processor's output for a track of kick hits, played block by block with a running transport.
juce::AudioBuffer<float> play (NewProjectAudioProcessor& processor, const juce::AudioBuffer<float>& track)
{
    vantrelo::test::TestPlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);
    juce::AudioBuffer<float> output (1, track.getNumSamples());
    output.clear(); // a new buffer's samples are undefined, and a partial last block is not played
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int position = 0; position + blockSize <= track.getNumSamples(); position += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, track, c, position, blockSize);
        processor.processBlock (buffer, midi);
        head.timeInSamples += blockSize;
        output.copyFrom (0, position, buffer, 0, 0, blockSize);
    }
    processor.setPlayHead (nullptr);
    return output;
}

// The largest absolute normalised correlation of the sound with the output from its first audible sample
// on, over small shifts (the loader trims what lies below its threshold at the start).
double bestCorrelationFromOnset (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& sound)
{
    int onset = 0;
    while (onset < output.getNumSamples() && std::abs (output.getSample (0, onset)) < 1.0e-4f)
        ++onset;
    const int length = 1200;
    if (onset + length + 64 > output.getNumSamples())
        return 0.0;

    double best = 0.0;
    for (int shift = 0; shift < 64; ++shift)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double x = output.getSample (0, onset + i), y = sound.getSample (0, i + shift);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        if (xx > 0.0 && yy > 0.0)
            best = std::max (best, std::abs (xy / std::sqrt (xx * yy)));
    }
    return best;
}

class EditorEndToEnd : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-end-to-end-" + juce::Uuid().toString());
        ASSERT_TRUE (root.getChildFile ("Kits").createDirectory());
        ASSERT_TRUE (root.getChildFile ("Notes").createDirectory());
        ASSERT_TRUE (root.getChildFile ("Notes/readme.txt").replaceWithText ("not a sample"));
        for (int v = 1; v <= 3; ++v)
            kit.add (vantrelo::test::writeWav24 (root.getChildFile ("Kits/Kick_V" + juce::String (v) + ".wav"), kitSound (0.25f * (float) v))
                         .getFullPathName());
    }

    void TearDown() override
    {
        (void) root.deleteRecursively();
        EditorTest::TearDown();
    }

    juce::File root;
    juce::StringArray kit;
};

TEST_F (EditorEndToEnd, BrowseStageLoadAndPlayAKit)
{
    auto processor = vantrelo::test::makePreparedProcessor (rate, blockSize);
    processor->setLastDirectory (root.getFullPathName());
    const auto track = vantrelo::test::makeDrumTrack (rate, (int) rate, { { 12000, DrumKind::kick, 0.8f } });

    // Without samples nothing plays (the mix is fully wet).
    EXPECT_LT (play (*processor, track).getMagnitude (0, 0, track.getNumSamples()), 1.0e-6f);

    {
        auto editor = openEditor (*processor);
        EditorTestAccess access (*editor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);

        juce::int64 time = juce::Time::currentTimeMillis();
        const auto send = [&] (juce::Point<float> p, juce::ModifierKeys mods)
        {
            time += 300; // apart enough that no two presses make a double click
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
        };
        const auto clickAt = [&] (juce::Point<int> p)
        {
            send (p.toFloat(), {});
            send (p.toFloat(), juce::ModifierKeys::leftButtonModifier);
            send (p.toFloat(), {});
        };
        const auto clickOn = [&] (juce::Component& c)
        {
            ASSERT_TRUE (c.isShowing()) << c.getName();
            clickAt (editor->getLocalPoint (&c, c.getLocalBounds().getCentre()));
        };
        const auto ticks = [&] (int n)
        {
            for (int i = 0; i < n; ++i)
                access.tick();
        };

        clickOn (access.samplesButton());
        ticks (30); // the browser fades in
        ASSERT_TRUE (access.isBrowserOpen());
        ASSERT_EQ (access.browser().currentFolder, root.getFullPathName());

        // The column that lists the folder's children: its "Kits" row opens the kit folder.
        int column = -1, row = -1;
        for (int k = 0; k < 4 && column < 0; ++k)
            if (access.browser().columnFolders[(size_t) k] == root.getFullPathName())
                for (size_t i = 0; i < access.browser().columnEntries[(size_t) k].size(); ++i)
                    if (access.browser().columnEntries[(size_t) k][i].path == root.getChildFile ("Kits").getFullPathName())
                        column = k, row = (int) i;
        ASSERT_GE (column, 0);
        auto& list = access.browserColumn (column);
        clickAt (list.getPosition() + list.getRowPosition (row, true).getCentre());
        ticks (2);
        ASSERT_EQ (access.browser().currentFolder, root.getChildFile ("Kits").getFullPathName());

        clickOn (access.browserWidget ("ADD ALL"));
        auto staged = access.bin().getFiles();
        staged.sort (false);
        EXPECT_EQ (staged, kit);

        clickOn (access.browserWidget ("LOAD BIN"));
        ticks (30);
        EXPECT_FALSE (access.isBrowserOpen());
        editor->removeFromDesktop();
    }

    // The editor is gone; the slot holds the kit, one file a velocity layer, and the track plays it.
    auto loaded = processor->getSelectedSampleFiles();
    loaded.sort (false);
    EXPECT_EQ (loaded, kit);
    EXPECT_EQ (processor->getLastDirectory(), root.getChildFile ("Kits").getFullPathName());

    const auto output = play (*processor, track);
    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.05f);
    EXPECT_GT (bestCorrelationFromOnset (output, kitSound (1.0f)), 0.95);
}
} // namespace
