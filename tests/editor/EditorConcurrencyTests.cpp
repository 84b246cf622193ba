// An open editor on a processor that plays and is saved and restored at the same time: the test's thread
// is the message thread (the editor's refresh tick and its matrix edits through its mouse handling and its
// buttons), a second thread runs processBlock without pause, a third saves and restores the state over and
// over, as a host's threads do. Run under ThreadSanitizer it must stay silent; at the end the processor's
// state must be whole.
#include "tests/editor/EditorTestSupport.h"

#include "editor/UiScale.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using vantrelo::test::DirectMouse;
using vantrelo::test::EditorTest;
using Editor = NewProjectAudioProcessorEditor;
using P = juce::Point<float>;

class EditorConcurrency : public EditorTest
{
};

juce::File writeHit (const juce::File& file, float peak, float hz)
{
    juce::AudioBuffer<float> buffer (1, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, peak * std::exp (-(float) i / 700.0f) * std::sin (hz / 48000.0f * 6.2831853f * (float) i + 0.4f));
    return vantrelo::test::writeWav24 (file, buffer);
}

// The processor's own state document, compared as a document (attribute order aside).
std::unique_ptr<juce::XmlElement> savedDocument (NewProjectAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

TEST_F (EditorConcurrency, EditsWhileTheAudioPlaysAndAHostThreadSavesAndRestores)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-concurrency-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());

    // Slot 1: layers 2 to 7 in the first two rows; slot 2: three layers.
    std::vector<vantrelo::test::KitCell> kit;
    for (int layer = 2; layer <= 7; ++layer)
        for (int row = 0; row < 2; ++row)
            kit.push_back ({ 0, layer, row, writeHit (folder.getChildFile ("k" + juce::String (layer) + juce::String (row) + ".wav"),
                                                      0.1f + 0.1f * (float) layer, 60.0f + 10.0f * (float) row) });
    for (const int layer : { 3, 6, 9 })
        kit.push_back ({ 1, layer, 0, writeHit (folder.getChildFile ("s" + juce::String (layer) + ".wav"), 0.08f * (float) layer, 190.0f) });

    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (vantrelo::test::restoreKit (*processor, kit));
    juce::MemoryBlock kitState;
    processor->getStateInformation (kitState);

    auto editor = openEditor (*processor);
    ASSERT_NE (editor, nullptr);
    EditorTestAccess access (*editor);
    DirectMouse mouse (*editor);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, restores { 0 };

    // A hit every eight blocks, so that voices start, the display feed fills and the meters move.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; running.load(); ++block)
        {
            buffer.clear();
            if (block % 8 == 0)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 200; ++i)
                        buffer.setSample (c, i, 0.8f * std::exp (-(float) i / 40.0f) * std::sin (0.2f * (float) i));
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    // The host saves the project and restores it, or reloads the kit's version of it.
    std::thread host ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            if (i % 2 == 0)
            {
                processor->setStateInformation (kitState.getData(), (int) kitState.getSize());
            }
            else
            {
                juce::MemoryBlock state;
                processor->getStateInformation (state);
                processor->setStateInformation (state.getData(), (int) state.getSize());
            }
            restores.fetch_add (1);
        }
    });

    const auto cellCentre = [&] (int layer, int row)
    {
        const auto g = Editor::computeMatrixGrid (access.layout().matrixStrip, access.scale());
        return P (g.x + g.gap + (float) layer * (g.cellWidth + g.gap) + 0.5f * g.cellWidth,
                  g.y + g.gap + (float) row * (g.cellHeight + g.gap) + 0.5f * g.cellHeight);
    };
    const auto handleAt = [&] (int boundary)
    {
        const auto g = Editor::computeMatrixGrid (access.layout().matrixStrip, access.scale());
        return P (g.x + g.gap + (float) boundary * (g.cellWidth + g.gap),
                  std::round (g.y) - (float) std::max (1, vantrelo::roundToIntEven (access.scale())) / 2.0f);
    };

    // The edits go on until the other two threads have run alongside them too: on a loaded machine either
    // may get its first turn only after many rounds (eight blocks hold one hit).
    constexpr int minimumBlocks = 64;
    const auto started = std::chrono::steady_clock::now();
    int round = 0;
    for (; round < 120 || restores.load() < 10 || blocks.load() < minimumBlocks; ++round)
    {
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds (120))
            break;

        access.tick();
        const auto layer = 2 + round % 6, row = round % 2;
        const auto cell = cellCentre (layer, row), other = cellCentre ((layer + 3) % 12, (row + 1) % 5);

        // Auditions, by a press on a cell and by a drag across the row.
        mouse.press (cell);
        mouse.drag (cellCentre ((layer + 1) % 12, row));
        mouse.release (cellCentre ((layer + 1) % 12, row));

        switch (round % 7)
        {
            case 0: // the other slot
                access.slotButton (round / 7 % 2).onClick();
                break;
            case 1: // AUTO and manual mode
                access.autoButton().onClick();
                break;
            case 2: // a move, or a copy with Ctrl (manual mode only; in auto mode an audition)
                mouse.press (cell);
                mouse.drag (other, round % 2 == 0 ? juce::ModifierKeys::ctrlModifier : 0);
                mouse.release (other, round % 2 == 0 ? juce::ModifierKeys::ctrlModifier : 0);
                break;
            case 3: // a double click: the cell's enable switch in manual mode
                mouse.press (cell);
                mouse.release (cell);
                mouse.press (cell, {}, 2);
                mouse.release (cell);
                break;
            case 4: // Alt: clears the cell in manual mode, the slot in auto mode
                mouse.press (cell, juce::ModifierKeys::altModifier);
                mouse.release (cell, juce::ModifierKeys::altModifier);
                break;
            case 5: // UNDO
                access.undoButton().onClick();
                break;
            case 6: // the velocity-range handles
                mouse.press (handleAt (2));
                mouse.drag (handleAt (4 + round % 3));
                mouse.release (handleAt (4 + round % 3));
                mouse.press (handleAt (8));
                mouse.drag (handleAt (6));
                mouse.release (handleAt (6));
                break;
            default:
                break;
        }
        access.tick();
    }

    running.store (false);
    audio.join();
    host.join();
    access.tick();

    EXPECT_GE (round, 120);
    EXPECT_GE (restores.load(), 10) << "the host thread restored while the editor edited";
    EXPECT_GE (blocks.load(), minimumBlocks) << "the audio thread played while the editor edited";

    // The processor is whole: what it saves, restored, is saved again unchanged, also by a new processor;
    // and each slot publishes a playback table exactly when it holds a playable cell.
    const auto saved = savedDocument (*processor);
    ASSERT_NE (saved, nullptr);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    const auto again = savedDocument (*processor);
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (saved->isEquivalentTo (again.get(), false)) << saved->toString() << "\n" << again->toString();

    // A second instance keeps an identity of its own for the instance link (its id and name).
    auto fresh = makeProcessor();
    fresh->prepareToPlay (48000.0, 256);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    const auto restoredElsewhere = savedDocument (*fresh);
    ASSERT_NE (restoredElsewhere, nullptr);
    for (auto* document : { saved.get(), restoredElsewhere.get() })
        for (const auto* identity : { "instanceLinkId", "instanceLinkName" })
            document->removeAttribute (identity);
    EXPECT_TRUE (saved->isEquivalentTo (restoredElsewhere.get(), false)) << saved->toString() << "\n" << restoredElsewhere->toString();

    for (int slot = 0; slot < 4; ++slot)
    {
        bool anyPlayable = false;
        for (int i = 0; i < vantrelo::matrixCellCount; ++i)
            if (const auto c = processor->getMatrixCell (slot, i % 12, i / 12); c.hasSample && c.enabled)
                anyPlayable = true;
        EXPECT_EQ (processor->getPublishedLayerSet (slot) != nullptr, anyPlayable) << "slot " << slot;
    }

    editor.reset();
    processor->releaseResources();
    folder.deleteRecursively();
}
} // namespace
