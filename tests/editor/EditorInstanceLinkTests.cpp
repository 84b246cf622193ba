// The instance link's controls over real processors of one process: the LINK button's drop-down of the
// other instances with clicks routed through real windows, the LINK button's text, the LINK cell, what the
// editor does when instances come and go (it mirrors the processor and never drops a link of its own
// accord), a project whose linked instance is created after its window opened, the rows' paint and the
// drop-down's layout at every scale.
#include "editor/UiScale.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"
#include "tests/support/EngineTestSupport.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

using vantrelo::ParameterIds;

namespace
{
using vantrelo::test::EditorTest;
using Editor = NewProjectAudioProcessorEditor;
using Rect = juce::Rectangle<int>;

const juce::Colour ground (0xff16150fu);
const juce::Colour tickFill (0xffd5bf7au);

// An editor in a window of its own; clicks go through the window as the framework delivers them, so
// they reach the LINK button, the list's rows or the editor's own surface, whichever lies under them.
class WindowedEditor
{
public:
    explicit WindowedEditor (std::unique_ptr<Editor> e) : editor (std::move (e)), access (*editor)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~WindowedEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    void click (juce::Point<int> p)
    {
        // The windows lie over each other: the one clicked comes to the front first.
        editor->toFront (false);
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        time += 1000; // apart enough that no two clicks make a double click
        for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
    }

    void clickLinkButton() { click (access.linkButton().getBounds().getCentre()); }
    void clickLinkCell() { click (access.layout().linkCell.getCentre()); }

    void clickRow (int row)
    {
        auto& list = access.linkDropDown().getList();
        ASSERT_TRUE (list.isVisible());
        list.scrollToEnsureRowIsOnscreen (row);
        click (list.getPosition() + list.getRowPosition (row, true).getCentre());
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            access.tick();
    }

    juce::String linkText() const { return access.linkButton().getButtonText(); }

    // Which rows are painted ticked: each row as the list paints it, read at the middle of its tick box.
    std::vector<bool> tickedRows() const
    {
        auto& list = access.linkDropDown().getList();
        const auto width = list.getVisibleRowWidth(), height = list.getRowHeight();
        const auto boxCentre = juce::Point<int> (editor->scaledInt (22) / 2, height / 2);
        std::vector<bool> ticked;
        for (int row = 0; row < list.getListBoxModel()->getNumRows(); ++row)
        {
            juce::Image image (juce::Image::RGB, width, height, true);
            juce::Graphics g (image);
            g.fillAll (ground);
            list.getListBoxModel()->paintListBoxItem (row, g, width, height, false);
            ticked.push_back (image.getPixelAt (boxCentre.x, boxCentre.y) == tickFill);
        }
        return ticked;
    }

    std::unique_ptr<Editor> editor;
    EditorTestAccess access;
    // One clock for the events of every window, as the one mouse of the desktop has.
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

// Processors share the one registry of the process; every test starts and leaves it empty.
class EditorInstanceLink : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_EQ (getInstanceLinkRegistry().countActiveEntries(), 0);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        EXPECT_EQ (getInstanceLinkRegistry().countActiveEntries(), 0);
    }

    static std::unique_ptr<NewProjectAudioProcessor> makeNamed (const juce::String& name)
    {
        auto p = makeProcessor();
        p->setInstanceLinkName (name);
        return p;
    }

    static int modeIndex (NewProjectAudioProcessor& p)
    {
        return juce::roundToInt (p.getParameterTree().getRawParameterValue (ParameterIds::instanceLinkMode)->load());
    }

    static float enable (NewProjectAudioProcessor& p) { return p.getParameterTree().getRawParameterValue (ParameterIds::instanceLinkEnable)->load(); }

    static std::vector<juce::String> peerNames (const EditorTestAccess& access)
    {
        std::vector<juce::String> names;
        for (const auto& peer : access.linkDropDown().getPeers())
            names.push_back (peer.name);
        return names;
    }
};

constexpr int hard = 0, off = 1;

//==============================================================================
// One instance alone, then with others: the rows, the texts, the switches, instances that go away, and
// two editors of different instances linking to each other.
TEST_F (EditorInstanceLink, TheListFollowsTheInstancesOfTheProcess)
{
    auto a = makeNamed ("Room");
    WindowedEditor ea (openEditor (*a));

    // Alone: only NONE, ticked; the LINK cell cannot switch the link on (its first press only closes the
    // list).
    ea.clickLinkButton();
    ASSERT_TRUE (ea.access.linkDropDown().isOpen());
    EXPECT_TRUE (ea.access.linkDropDown().getList().isVisible());
    EXPECT_EQ (ea.tickedRows(), std::vector<bool> { true });
    EXPECT_EQ (ea.linkText(), "LINK");
    for (int i = 0; i < 2; ++i)
    {
        ea.clickLinkCell();
        EXPECT_FALSE (ea.access.linkDropDown().isOpen());
        EXPECT_EQ (modeIndex (*a), off);
        EXPECT_EQ (enable (*a), 0.0f);
    }

    // Two more instances appear at the next refresh, in the order of their entries.
    auto kick = makeNamed ("Kick");
    auto snare = makeNamed ("Snare");
    const auto kickId = kick->getInstanceLinkId(), snareId = snare->getInstanceLinkId();
    ea.clickLinkButton();
    ea.ticks (1);
    EXPECT_EQ (peerNames (ea.access), (std::vector<juce::String> { "Kick", "Snare" }));
    EXPECT_EQ (ea.tickedRows(), (std::vector<bool> { true, false, false }));
    ea.clickLinkButton(); // the LINK button closes the list and opens it again
    EXPECT_FALSE (ea.access.linkDropDown().isOpen());
    EXPECT_FALSE (ea.access.linkDropDown().getList().isVisible());

    enum class Action
    {
        row,       // a click on the row of that number
        linkCell,  // a click on the LINK cell
        destroy,   // the Kick instance goes away, then a refresh
    };

    struct Step
    {
        const char* what;
        Action action;
        int row;
        const char* text;
        std::vector<uint64_t> selected;
        int mode;
        std::vector<bool> ticked;
    };

    const std::vector<Step> steps = {
        { "linking Kick switches the link on", Action::row, 1, "Kick", { kickId }, hard, { false, true, false } },
        { "a second instance", Action::row, 2, "2 LINKS", { kickId, snareId }, hard, { false, true, true } },
        { "NONE unlinks everything and switches off", Action::row, 0, "LINK", {}, off, { true, false, false } },
        { "Snare alone", Action::row, 2, "Snare", { snareId }, hard, { false, false, true } },
        { "the LINK cell switches off", Action::linkCell, 0, "Snare", { snareId }, off, { false, false, true } },
        { "and on again", Action::linkCell, 0, "Snare", { snareId }, hard, { false, false, true } },
        { "unlinking the last one switches off", Action::row, 2, "LINK", {}, off, { true, false, false } },
        { "without a link the LINK cell stays off", Action::linkCell, 0, "LINK", {}, off, { true, false, false } },
        { "Kick and Snare again", Action::row, 1, "Kick", { kickId }, hard, { false, true, false } },
        { "", Action::row, 2, "2 LINKS", { kickId, snareId }, hard, { false, true, true } },
        { "Kick goes away: only its row goes", Action::destroy, 0, "2 LINKS", { kickId, snareId }, hard, { false, true } },
        { "unlinking Snare keeps the link to Kick, and on", Action::row, 1, "1 LINK", { kickId }, hard, { false, false } },
        { "the LINK cell still switches it", Action::linkCell, 0, "1 LINK", { kickId }, off, { false, false } },
        { "", Action::linkCell, 0, "1 LINK", { kickId }, hard, { false, false } },
        { "NONE drops the link to the missing Kick", Action::row, 0, "LINK", {}, off, { true, false } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        switch (step.action)
        {
            case Action::row:
                if (! ea.access.linkDropDown().isOpen())
                    ea.clickLinkButton();
                ea.clickRow (step.row);
                EXPECT_TRUE (ea.access.linkDropDown().isOpen());
                break;
            case Action::linkCell:
                if (ea.access.linkDropDown().isOpen())
                {
                    const auto before = modeIndex (*a);
                    ea.clickLinkCell(); // only closes the list
                    EXPECT_FALSE (ea.access.linkDropDown().isOpen());
                    EXPECT_EQ (modeIndex (*a), before);
                }
                ea.clickLinkCell();
                break;
            case Action::destroy:
                kick.reset();
                ea.ticks (3);
                break;
        }

        EXPECT_EQ (ea.linkText(), step.text);
        EXPECT_EQ (a->getSelectedLinkIds(), step.selected);
        EXPECT_EQ (modeIndex (*a), step.mode);
        EXPECT_EQ (enable (*a), step.mode == hard ? 1.0f : 0.0f);
        EXPECT_EQ (ea.tickedRows(), step.ticked);

        // What the refresh ticks see changes nothing.
        ea.ticks (2);
        EXPECT_EQ (a->getSelectedLinkIds(), step.selected);
        EXPECT_EQ (modeIndex (*a), step.mode);
        EXPECT_EQ (ea.linkText(), step.text);
    }

    // A second editor, of the Snare instance: it lists Room and links to it, while Room's editor stays
    // as it was; Room's name change reaches it at its next refresh.
    WindowedEditor es (openEditor (*snare));
    es.clickLinkButton();
    EXPECT_EQ (peerNames (es.access), std::vector<juce::String> { "Room" });
    es.clickRow (1);
    EXPECT_EQ (es.linkText(), "Room");
    EXPECT_EQ (snare->getSelectedLinkIds(), std::vector<uint64_t> { a->getInstanceLinkId() });
    EXPECT_EQ (modeIndex (*snare), hard);
    a->setInstanceLinkName ("Room far");
    es.ticks (1);
    ea.ticks (1);
    EXPECT_EQ (es.linkText(), "Room far");
    EXPECT_EQ (ea.linkText(), "LINK");
    EXPECT_EQ (modeIndex (*a), off);

    // Thirteen other instances, registered while the list is open: the next refresh shows twelve rows,
    // the rest scroll into view.
    ASSERT_TRUE (ea.access.linkDropDown().isOpen());
    std::vector<std::unique_ptr<NewProjectAudioProcessor>> crowd;
    for (int i = 0; i < 12; ++i)
        crowd.push_back (makeNamed ("Tom " + juce::String (i + 1)));
    auto& repaints = ea.access.recordRepaints();
    ea.ticks (1);
    ASSERT_EQ (ea.access.linkDropDown().getPeers().size(), 13u);
    auto& list = ea.access.linkDropDown().getList();
    const auto area = ea.access.layout().linkListArea;
    EXPECT_EQ (area.getHeight(), 12 * list.getRowHeight() + 2 * 6);
    EXPECT_TRUE (std::any_of (repaints.begin(), repaints.end(), [&] (Rect r) { return r.contains (area); }))
        << "the list's frame is painted at its new height";
    EXPECT_EQ (list.getListBoxModel()->getNumRows(), 14);
    EXPECT_EQ (list.getNumRowsOnScreen(), 12);
    EXPECT_TRUE (list.getVerticalScrollBar().isVisible());
    ea.clickRow (13); // the last one, scrolled into view
    EXPECT_GT (list.getViewport()->getViewPositionY(), 0);
    EXPECT_EQ (ea.linkText(), "Tom 12");
    EXPECT_EQ (a->getSelectedLinkIds(), std::vector<uint64_t> { crowd.back()->getInstanceLinkId() });

    es.editor.reset();
    ea.editor.reset();
}

//==============================================================================
// A saved project opens its snare track, linked to its kick track, before the kick track's instance
// exists, and the snare's window refreshes meanwhile: the link stays, and once the kick track's instance
// is created (taking its saved id) the snare instance suppresses the kick's bleed. NONE then unlinks it,
// and the same bleed plays.
TEST_F (EditorInstanceLink, AProjectKeepsItsLinkToAnInstanceCreatedAfterItsWindowOpened)
{
    using namespace vantrelo::test;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    juce::MemoryBlock kickState, snareState;
    uint64_t kickId = 0;
    {
        auto kick = makeNamed ("Kick");
        kickId = kick->getInstanceLinkId();
        kick->getStateInformation (kickState);

        auto snare = makeNamed ("Snare");
        snare->setSelectedLinkIds ({ kickId });
        setParameter (*snare, ParameterIds::instanceLinkMode, (float) hard);
        setParameter (*snare, ParameterIds::instanceLinkEnable, 1.0f);
        snare->getStateInformation (snareState);
    }

    // The snare track first, with a sample to play and its window open for a while.
    auto snare = makePreparedProcessor (rate, blockSize);
    snare->setStateInformation (snareState.getData(), (int) snareState.getSize());
    ASSERT_EQ (snare->getSelectedLinkIds(), std::vector<uint64_t> { kickId });
    juce::TemporaryFile sampleFile (".wav");
    {
        juce::AudioBuffer<float> tone (1, 4800);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::exp (-(float) i / 1200.0f) * std::sin (0.05f * (float) i));
        writeWav24 (sampleFile.getFile(), tone);
    }
    ASSERT_TRUE (snare->loadSamplesIntoActiveSlot (juce::StringArray (sampleFile.getFile().getFullPathName()), nullptr, true));

    WindowedEditor es (openEditor (*snare));
    es.clickLinkButton();
    es.ticks (60);
    EXPECT_EQ (snare->getSelectedLinkIds(), std::vector<uint64_t> { kickId });
    EXPECT_EQ (modeIndex (*snare), hard);
    EXPECT_EQ (enable (*snare), 1.0f);
    EXPECT_EQ (es.linkText(), "1 LINK");
    EXPECT_EQ (es.tickedRows(), std::vector<bool> { false }); // NONE, not ticked: a link is set

    // The kick track's instance: its state restore gives it the saved id, and the open list shows it.
    auto kick = makePreparedProcessor (rate, blockSize);
    kick->setStateInformation (kickState.getData(), (int) kickState.getSize());
    ASSERT_EQ (kick->getInstanceLinkId(), kickId);
    ASSERT_TRUE (kick->loadSamplesIntoActiveSlot (juce::StringArray (sampleFile.getFile().getFullPathName()), nullptr, true));
    es.ticks (1);
    EXPECT_EQ (es.linkText(), "Kick");
    EXPECT_EQ (es.tickedRows(), (std::vector<bool> { false, true }));
    {
        auto& list = es.access.linkDropDown().getList();
        const auto rowCentre = list.getPosition() + list.getRowPosition (1, true).getCentre();
        EXPECT_TRUE (list.getViewport()->getViewedComponent()->isParentOf (es.editor->getComponentAt (rowCentre)));
    }

    // Both play one timeline; the kick drum is loud on the kick track and bleeds into the snare track.
    TestPlayHead kickHead, snareHead;
    kickHead.playing = snareHead.playing = true;
    kickHead.timeInSamples = snareHead.timeInSamples = 96000;
    kick->setPlayHead (&kickHead);
    snare->setPlayHead (&snareHead);
    NewProjectAudioProcessor::AcceptedHitLog kickLog, snareLog;
    kick->setAcceptedHitLog (&kickLog);
    snare->setAcceptedHitLog (&snareLog);

    const auto length = (int) rate;
    const auto kickTrack = makeDrumTrack (rate, length, { { 12000, DrumKind::kick, 0.8f } });
    const auto bleedTrack = makeDrumTrack (rate, length, { { 12000, DrumKind::kick, 0.25f } });
    const auto& snareEntry = getInstanceLinkRegistry().getEntry (snare->getLinkEntryIndex());

    struct Round
    {
        const char* what;
        bool unlinkFirst; // NONE clicked in the snare's window before the round
        int flags;        // of the snare instance's hit, as it published it
        bool snarePlays;
    };

    const Round rounds[] = {
        { "linked: the bleed is suppressed", false, LinkedHit::valid | LinkedHit::suppressed, false },
        { "unlinked: the bleed plays", true, LinkedHit::valid | LinkedHit::accepted, true },
    };

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (const auto& round : rounds)
    {
        SCOPED_TRACE (round.what);
        if (round.unlinkFirst)
        {
            es.clickRow (0);
            EXPECT_TRUE (snare->getSelectedLinkIds().empty());
            EXPECT_EQ (modeIndex (*snare), off);
        }

        const auto kickHits = kickLog.size(), snareHits = snareLog.size();
        float snarePeak = 0.0f;
        for (int position = 0; position + blockSize <= length; position += blockSize)
        {
            for (auto [p, track, head] : { std::tuple { kick.get(), &kickTrack, &kickHead }, std::tuple { snare.get(), &bleedTrack, &snareHead } })
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, *track, c, position, blockSize);
                p->processBlock (buffer, midi);
                head->timeInSamples += blockSize;
                if (p == snare.get())
                    snarePeak = std::max (snarePeak, buffer.getMagnitude (0, blockSize));
            }
            es.ticks (1);
        }

        ASSERT_EQ (kickLog.size(), kickHits + 1);
        ASSERT_EQ (snareLog.size(), snareHits + 1);
        EXPECT_NEAR ((double) snareLog[snareHits].hostTime, (double) kickLog[kickHits].hostTime, 48.0);
        const auto count = snareEntry.hitCount.load();
        ASSERT_GT (count, 0u);
        EXPECT_EQ (snareEntry.hits[(count - 1) % InstanceLinkEntry::numHits].flags.load(), round.flags);
        EXPECT_EQ (snarePeak > 0.01f, round.snarePlays) << snarePeak;
    }

    kick->setPlayHead (nullptr);
    snare->setPlayHead (nullptr);
    es.editor.reset();
}

//==============================================================================
// The drop-down below the LINK button at every scale, one row per instance up to twelve (halves of
// the scaled lengths round to even: 3 px at 150 % is 4); a press inside its area but outside the list
// leaves it open, any other press only closes it.
TEST_F (EditorInstanceLink, LayoutAtEveryScaleAndPressesOutside)
{
    struct Case
    {
        int preset;
        int peers;
        Rect area, list;
    };

    const Case cases[] = {
        { 0, 0, { 506, 51, 76, 32 }, { 509, 54, 70, 26 } },
        { 1, 0, { 759, 76, 114, 48 }, { 763, 80, 106, 40 } },
        { 2, 0, { 1010, 102, 153, 64 }, { 1016, 108, 141, 52 } },
        { 0, 2, { 506, 51, 76, 72 }, { 509, 54, 70, 66 } },
        { 1, 2, { 759, 76, 114, 108 }, { 763, 80, 106, 100 } },
        { 2, 2, { 1010, 102, 153, 144 }, { 1016, 108, 141, 132 } },
        { 0, 13, { 506, 51, 76, 252 }, { 509, 54, 70, 246 } },
        { 1, 13, { 759, 76, 114, 378 }, { 763, 80, 106, 370 } },
        { 2, 13, { 1010, 102, 153, 504 }, { 1016, 108, 141, 492 } },
    };

    auto a = makeProcessor();
    std::vector<std::unique_ptr<NewProjectAudioProcessor>> peers;
    auto& rrMode = *a->getParameterTree().getParameter (ParameterIds::rrMode);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("preset " + juce::String (c.preset) + ", " + juce::String (c.peers) + " other instances");
        peers.resize ((size_t) c.peers);
        for (auto& peer : peers)
            if (peer == nullptr)
                peer = makeProcessor();

        UserSettings::getProcessWide().publishUiScalePreset (c.preset);
        WindowedEditor ea (openEditor (*a));
        ASSERT_EQ (ea.editor->getWidth(), c.preset == 2 ? 1400 : (c.preset == 1 ? 1050 : 700)) << "the display is too small";
        const auto grown = c.area.expanded (ea.editor->scaledInt (2));
        auto& repaints = ea.access.recordRepaints();

        ea.clickLinkButton();
        ASSERT_TRUE (ea.access.linkDropDown().isOpen());
        EXPECT_EQ (ea.access.layout().linkListArea, c.area);
        EXPECT_EQ (ea.access.linkDropDown().getList().getBounds(), c.list);
        EXPECT_EQ (ea.access.linkDropDown().getList().getRowHeight(), ea.editor->scaledInt (20));
        EXPECT_NE (std::find (repaints.begin(), repaints.end(), grown), repaints.end());

        // Refresh ticks keep it where it is.
        ea.ticks (2);
        EXPECT_EQ (ea.access.layout().linkListArea, c.area);
        EXPECT_EQ (ea.access.linkDropDown().getList().getBounds(), c.list);

        // Inside the area, in the margin around the list: nothing happens.
        ea.click (c.area.getTopLeft() + juce::Point<int> (1, 1));
        EXPECT_TRUE (ea.access.linkDropDown().isOpen());

        // On the RR MODE cell: the list closes, and the cell does not change.
        repaints.clear();
        const auto before = rrMode.getValue();
        ea.click (ea.access.layout().rrModeCell.getCentre());
        EXPECT_FALSE (ea.access.linkDropDown().isOpen());
        EXPECT_FALSE (ea.access.linkDropDown().getList().isVisible());
        EXPECT_EQ (rrMode.getValue(), before);
        EXPECT_EQ (repaints, std::vector<Rect> { grown });

        // The next press on the cell is the cell's again.
        ea.click (ea.access.layout().rrModeCell.getCentre());
        EXPECT_NE (rrMode.getValue(), before);

        ea.editor.reset();
    }
}

//==============================================================================
// A ticked row (NONE, while nothing is linked) and an unticked one (an instance named Kick) as the list
// paints them, at 100 % and 200 %.
TEST_F (EditorInstanceLink, PictureOfTickedAndUntickedRows)
{
    auto a = makeProcessor();
    auto kick = makeNamed ("Kick");

    for (const auto preset : { 0, 2 })
    {
        SCOPED_TRACE ("preset " + juce::String (preset));
        UserSettings::getProcessWide().publishUiScalePreset (preset);
        auto editor = openEditor (*a);
        ASSERT_NE (editor, nullptr);
        EditorTestAccess access (*editor);
        ASSERT_EQ (access.linkDropDown().getPeers().size(), 1u);

        auto& list = access.linkDropDown().getList();
        const auto width = list.getVisibleRowWidth(), height = list.getRowHeight();
        ASSERT_GT (width, 0);
        juce::Image sheet (juce::Image::RGB, width, 2 * height, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (ground);
            for (int row = 0; row < 2; ++row)
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (0, row * height);
                g.reduceClipRegion (0, 0, width, height);
                list.getListBoxModel()->paintListBoxItem (row, g, width, height, false);
            }
        }

        // The tick box's middle is filled on the ticked row and shows the row's ground on the other; the
        // separator runs along each row's bottom edge.
        const auto middle = juce::Point<int> (editor->scaledInt (22) / 2, height / 2);
        const auto rowGround = [&] (int row) { return sheet.getPixelAt (width - 1, row * height + 1); };
        EXPECT_EQ (sheet.getPixelAt (middle.x, middle.y), tickFill);
        EXPECT_EQ (sheet.getPixelAt (middle.x, height + middle.y), rowGround (1));
        for (int row = 0; row < 2; ++row)
        {
            const auto separator = sheet.getPixelAt (width - 1, row * height + height - 1);
            EXPECT_NE (separator, rowGround (row));
            EXPECT_GT (separator.getRed(), separator.getBlue());
        }

        vantrelo::test::expectMatchesGoldenImage (sheet, preset == 0 ? "link_rows_100" : "link_rows_200");
        editor.reset();
    }
}
} // namespace
