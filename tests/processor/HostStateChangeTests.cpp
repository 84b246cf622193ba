// The host marks its project modified when the plug-in tells it that its state changed outside the
// parameters: after every edit of what the state holds of the kit, once, from the message loop; never after
// a restore, a new rate or an action that leaves the saved kit as it was.
#include "tests/support/EngineTestSupport.h"
#include "tests/support/MatrixTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // JUCE's message loop, one step
}

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;

constexpr double rate = 48000.0;

// The notifications that tell the host of a state change outside the parameters, with the thread of each.
struct StateChangeCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.nonParameterStateChanged)
            return;
        ++changes;
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    int changes = 0;
    bool onMessageThread = true;
};

class HostStateChange : public ::testing::Test
{
public:
    void SetUp() override
    {
        p = makePreparedProcessor (rate, 512);
        for (int i = 1; i <= 6; ++i)
            files.add (writeHit (folder, "hit" + juce::String (i) + ".wav", 0.12f * (float) i, rate));
        p->setActiveSlot (0);
        ASSERT_TRUE (p->loadSamplesIntoActiveSlot ({ files[0], files[1], files[2], files[3] }, nullptr, true));
        p->addListener (&counter);
    }

    void TearDown() override { p->removeListener (&counter); }

    static void runMessageLoop()
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // The notifications an action brings, once the message loop has run (which tells what came before).
    int changesAfter (const std::function<void()>& action)
    {
        runMessageLoop();
        const auto before = counter.changes;
        action();
        runMessageLoop();
        return counter.changes - before;
    }

    // The position of a filled cell of the active slot's current table.
    std::pair<int, int> filledCell()
    {
        const auto table = currentTable (*p, p->getActiveSlot());
        for (int i = 0; i < (int) table.size(); ++i)
            if (table[(size_t) i].hasSample)
                return { i % 12, i / 12 };
        return { -1, -1 };
    }

    TempFolder folder;
    juce::StringArray files;
    std::unique_ptr<NewProjectAudioProcessor> p;
    StateChangeCounter counter;
};

// An edit of the saved kit, as the editor makes it through its connection; some first put the slot in the
// mode the edit needs (told to the host as an edit of their own, before the one counted).
struct EditCase
{
    const char* edit;
    std::function<void (HostStateChange&)> prepare, action;
};
void PrintTo (const EditCase& c, std::ostream* out)
{
    *out << c.edit;
}

class EditOfTheSavedKit : public HostStateChange, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P (EditOfTheSavedKit, TellsTheHostOnceFromTheMessageLoop)
{
    if (GetParam().prepare)
        GetParam().prepare (*this);
    EXPECT_EQ (changesAfter ([this] { GetParam().action (*this); }), 1);
    EXPECT_TRUE (counter.onMessageThread);
}

const EditCase editCases[] = {
    { "files added to the active slot", {}, [] (auto& t) { t.p->loadSamplesIntoActiveSlot ({ t.files[4] }, nullptr, false); } },
    { "the slot's samples replaced (LOAD BIN)", {}, [] (auto& t) { t.p->loadSamplesIntoActiveSlot ({ t.files[4], t.files[5] }, nullptr, true); } },
    { "a cell cleared", {},
      [] (auto& t)
      {
          const auto [layer, row] = t.filledCell();
          t.p->clearMatrixCell (0, layer, row);
      } },
    { "the slot cleared", {}, [] (auto& t) { t.p->clearSlotCells (0); } },
    { "the mode switched to manual", {}, [] (auto& t) { t.p->setSlotMode (0, 1); } },
    { "a cell moved", [] (auto& t) { t.p->setSlotMode (0, 1); },
      [] (auto& t)
      {
          const auto [layer, row] = t.filledCell();
          t.p->moveMatrixCell (0, layer, row, 11, 4, false);
      } },
    { "a cell disabled", [] (auto& t) { t.p->setSlotMode (0, 1); },
      [] (auto& t)
      {
          const auto [layer, row] = t.filledCell();
          t.p->toggleMatrixCellEnabled (0, layer, row);
      } },
    { "the priority", {}, [] (auto& t) { t.p->setSlotPriority (0, 1); } },
    { "an edit undone", [] (auto& t) { t.p->clearSlotCells (0); }, [] (auto& t) { t.p->undoMatrixChange (0); } },
    { "a velocity range", {}, [] (auto& t) { t.p->setSlotVelocityRange (1, 0.2f, 0.8f); } },
    { "a slot muted", {}, [] (auto& t) { t.p->setSlotMuted (2, true); } },
    { "the active slot", {},
      [] (auto& t)
      {
          t.p->setActiveSlot (1);
          t.p->refreshActiveSlotView();
      } },
    { "the instance's name", {}, [] (auto& t) { t.p->setInstanceLinkName ("KICK IN"); } },
    { "the linked instances", {}, [] (auto& t) { t.p->setSelectedLinkIds ({ 0x1234abcdULL }); } },
    { "the auto trim", {}, [] (auto& t) { t.p->setSampleAutoTrim (true); } },
    { "the auto phase", {}, [] (auto& t) { t.p->setSampleAutoPhase (false); } },
    { "an edit made on another thread", {}, [] (auto& t) { std::thread ([&t] { t.p->setSlotMuted (3, true); }).join(); } },
};

INSTANTIATE_TEST_SUITE_P (Edits, EditOfTheSavedKit, ::testing::ValuesIn (editCases),
                          [] (const auto& testInfo)
                          {
                              auto name = juce::String (testInfo.param.edit).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ");
                              return name.replaceCharacter (' ', '_').toStdString();
                          });

TEST_F (HostStateChange, EditsMadeBeforeTheMessageLoopRunsAreToldOnce)
{
    EXPECT_EQ (changesAfter ([this]
    {
        p->setSlotMuted (1, true);
        p->setSlotVelocityRange (2, 0.1f, 0.3f);
        p->setInstanceLinkName ("SNARE");
    }),
               1);
}

// What the host restores, what it prepares and what leaves the saved kit as it was tell it nothing.
TEST_F (HostStateChange, RestoresNewRatesAndActionsThatChangeNothingSavedTellTheHostNothing)
{
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    p->setSlotMuted (1, true);
    p->setInstanceLinkName ("OTHER");
    runMessageLoop();

    const struct
    {
        const char* action;
        std::function<void()> run;
    } actions[] = {
        { "a restore", [&] { p->setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "a restore on another thread", [&] { std::thread ([&] { p->setStateInformation (saved.getData(), (int) saved.getSize()); }).join(); } },
        { "a new rate (the samples decoded again)", [&] { p->prepareToPlay (44100.0, 256); } },
        { "the active slot chosen again",
          [&]
          {
              p->setActiveSlot (p->getActiveSlot());
              p->refreshActiveSlotView();
          } },
        { "a slot muted again", [&] { p->setSlotMuted (1, p->isSlotMuted (1)); } },
        { "the same name", [&] { p->setInstanceLinkName (p->getInstanceLinkName()); } },
        { "the browser's folder", [&] { p->setLastDirectory (folder.getFolder().getParentDirectory().getFullPathName()); } },
        { "the UI scale", [&] { p->setUiScalePreset (1); } },
        { "an audition", [&] { p->requestAudition (0, 0, 0); } },
    };

    for (const auto& a : actions)
        EXPECT_EQ (changesAfter (a.run), 0) << a.action;

    // After a restore, an edit is told again.
    EXPECT_EQ (changesAfter ([&] { p->setSlotMuted (0, ! p->isSlotMuted (0)); }), 1);
}

// A host restoring the state on its own thread while the editor edits: an edit that lands while the restore
// decodes the kit is in the kit the restore leaves, not in the state the host restored, so the host is
// told of it once the restore ends (once). The restore stops in its decoding until the edit is made.
TEST_F (HostStateChange, AnEditThatLandsInARestoreOnAnotherThreadIsToldOnceTheRestoreEnds)
{
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    runMessageLoop();

    std::mutex mutex;
    std::condition_variable stepped;
    bool decoding = false, edited = false;
    const auto bound = std::chrono::minutes (5);
    p->onRestoreDecoding = [&]
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (decoding)
            return;
        decoding = true;
        stepped.notify_all();
        stepped.wait_for (lock, bound, [&] { return edited; });
    };

    const auto before = counter.changes;
    std::thread host ([&] { p->setStateInformation (saved.getData(), (int) saved.getSize()); });
    {
        std::unique_lock<std::mutex> lock (mutex);
        EXPECT_TRUE (stepped.wait_for (lock, bound, [&] { return decoding; }));
    }

    // The editor's NAME field, on the message thread, while the host's thread decodes the kit.
    p->setInstanceLinkName ("EDITED IN THE RESTORE");
    {
        const std::lock_guard<std::mutex> lock (mutex);
        edited = true;
    }
    stepped.notify_all();
    host.join();
    p->onRestoreDecoding = nullptr;
    runMessageLoop();

    EXPECT_EQ (p->getInstanceLinkName(), "EDITED IN THE RESTORE");
    juce::MemoryBlock now;
    p->getStateInformation (now);
    EXPECT_NE (now, saved);
    EXPECT_EQ (counter.changes - before, 1);
    EXPECT_TRUE (counter.onMessageThread);

    // Told once: nothing more without a new edit.
    EXPECT_EQ (changesAfter ([] {}), 0);
}
} // namespace
