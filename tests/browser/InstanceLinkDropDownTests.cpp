// The LINK drop-down driven alone, without an editor: on real processors of one process, with a LINK button
// and rectangles of the test's own, the button's text, the rows' clicks, its layout and the presses that
// close it.
#include "browser/InstanceLinkDropDown.h"

#include "processor/NewProjectAudioProcessor.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using vantrelo::InstanceLinkDropDown;

class InstanceLinkDropDownAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        own = makeNamed ("Room");
        linkButton.setBounds (500, 20, 80, 20);
        layout.indicatorStrip = { 371, 76, 318, 54 };
        dropDown = std::make_unique<InstanceLinkDropDown> (InstanceLinkDropDown::Context {
            *own, linkButton, layout, [this] { return scale; }, [this] (juce::Rectangle<int> area) { repaints.push_back (area); },
            [this] { ++overlaysClosed; } });
        dropDown->createList().setRowHeight (20);
    }

    void TearDown() override
    {
        dropDown.reset();
        peers.clear();
        own.reset();
    }

    std::unique_ptr<NewProjectAudioProcessor> makeNamed (const juce::String& name)
    {
        auto processor = vantrelo::test::makeProcessor();
        processor->setInstanceLinkName (name);
        return processor;
    }

    float parameter (const char* id) { return own->getParameterTree().getRawParameterValue (id)->load(); }

    std::unique_ptr<NewProjectAudioProcessor> own;
    std::vector<std::unique_ptr<NewProjectAudioProcessor>> peers;
    juce::TextButton linkButton { "LINK" };
    vantrelo::EditorLayoutRectangles layout;
    float scale = 1.0f;
    std::vector<juce::Rectangle<int>> repaints;
    int overlaysClosed = 0;
    std::unique_ptr<InstanceLinkDropDown> dropDown;
};
} // namespace

// The LINK button names the one linked instance ("1 LINK" while it is not registered), counts several, and
// says LINK without any; the strip is repainted only when the selection changed.
TEST_F (InstanceLinkDropDownAlone, TheButtonsTextFollowsTheSelection)
{
    peers.push_back (makeNamed ("Kick"));
    peers.push_back (makeNamed ("Snare"));
    const auto kick = peers[0]->getInstanceLinkId(), snare = peers[1]->getInstanceLinkId();
    const uint64_t unregistered = std::max (kick, snare) + 1000;

    struct Case
    {
        std::vector<uint64_t> ids;
        juce::String text;
    };
    const Case cases[] = { { {}, "LINK" }, { { snare }, "Snare" }, { { snare, kick }, "2 LINKS" }, { { unregistered }, "1 LINK" },
                           { { kick, unregistered, snare }, "3 LINKS" }, { {}, "LINK" } };

    dropDown->refresh();
    EXPECT_EQ (dropDown->getPeers().size(), 2u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        own->setSelectedLinkIds (c.ids);
        repaints.clear();
        dropDown->refresh();
        EXPECT_EQ (linkButton.getButtonText(), c.text);
        EXPECT_EQ (dropDown->getSelectedIds(), own->getSelectedLinkIds());

        repaints.clear();
        dropDown->refresh();
        EXPECT_TRUE (repaints.empty()) << "nothing changed";
    }
}

// A row links its instance and switches the link on; unlinking the last one, or NONE, switches it off.
TEST_F (InstanceLinkDropDownAlone, RowClicksLinkAndUnlink)
{
    peers.push_back (makeNamed ("Kick"));
    peers.push_back (makeNamed ("Snare"));
    dropDown->refresh();
    ASSERT_EQ (dropDown->getNumRows(), 3);
    const auto kick = dropDown->getPeers()[0].id, snare = dropDown->getPeers()[1].id;

    dropDown->rowClicked (2);
    EXPECT_EQ (own->getSelectedLinkIds(), std::vector<uint64_t> { snare });
    EXPECT_EQ (parameter ("instanceLinkMode"), 0.0f) << "linked";
    EXPECT_EQ (parameter ("instanceLinkEnable"), 1.0f);
    EXPECT_EQ (linkButton.getButtonText(), "Snare");

    dropDown->rowClicked (1);
    EXPECT_EQ (own->getSelectedLinkIds(), (std::vector<uint64_t> { snare, kick })) << "in the order chosen";
    dropDown->rowClicked (2);
    EXPECT_EQ (own->getSelectedLinkIds(), std::vector<uint64_t> { kick });
    EXPECT_EQ (parameter ("instanceLinkEnable"), 1.0f) << "one is left: still on";
    dropDown->rowClicked (1);
    EXPECT_TRUE (own->getSelectedLinkIds().empty());
    EXPECT_EQ (parameter ("instanceLinkEnable"), 0.0f) << "none left: off";
    EXPECT_EQ (parameter ("instanceLinkMode"), 1.0f);

    dropDown->rowClicked (1);
    dropDown->rowClicked (0);
    EXPECT_TRUE (own->getSelectedLinkIds().empty()) << "NONE unlinks everything";
    EXPECT_EQ (parameter ("instanceLinkEnable"), 0.0f);

    dropDown->rowClicked (3);
    dropDown->rowClicked (-1);
    EXPECT_TRUE (own->getSelectedLinkIds().empty()) << "rows beyond the list do nothing";
}

// The list opens under the LINK button with a row per instance and NONE (twelve at most), closing the other
// overlays; a press on the button or the list is left to them, one elsewhere closes it.
TEST_F (InstanceLinkDropDownAlone, OpensUnderTheButtonAndClosesOnAPressElsewhere)
{
    for (int i = 0; i < 14; ++i)
        peers.push_back (makeNamed ("Peer " + juce::String (i)));

    EXPECT_FALSE (dropDown->takesPress ({ 10.0f, 10.0f })) << "closed: presses go on";
    dropDown->toggle();
    ASSERT_TRUE (dropDown->isOpen());
    EXPECT_EQ (overlaysClosed, 1);
    EXPECT_TRUE (dropDown->getList().isVisible());
    EXPECT_EQ (layout.linkListArea, juce::Rectangle<int> (500, 44, 80, 12 * 20 + 2 * 6));
    EXPECT_EQ (dropDown->getList().getBounds(), layout.linkListArea.reduced (3));

    EXPECT_TRUE (dropDown->takesPress (linkButton.getBounds().getCentre().toFloat()));
    EXPECT_TRUE (dropDown->takesPress (layout.linkListArea.getCentre().toFloat()));
    EXPECT_TRUE (dropDown->isOpen());

    repaints.clear();
    EXPECT_TRUE (dropDown->takesPress ({ 10.0f, 10.0f })) << "the press that closes it goes no further";
    EXPECT_FALSE (dropDown->isOpen());
    EXPECT_FALSE (dropDown->getList().isVisible());
    EXPECT_EQ (repaints, std::vector<juce::Rectangle<int>> { layout.linkListArea.expanded (2) });
    EXPECT_FALSE (dropDown->takesPress ({ 10.0f, 10.0f }));
}
