/*
 * Implements the editor test helpers: a pixel comparison of two images, a mono 24-bit WAV writer,
 * a restore of a processor from a hand-built state document, and the test fixtures.
 * EditorTest::SetUp points HOME and XDG_CONFIG_HOME at a fresh temporary folder and resets the UI
 * scale preset. Its TearDown restores both variables, or unsets them if they were unset before.
 * EditorOnAFolderTest adds a second temporary folder, a processor and an editor on top of that. It
 * removes them in reverse order before handing back to the base class.
 */
#include "tests/editor/EditorTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <sys/stat.h>
#include <map>

namespace vantrelo::test
{
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    auto count = 0;
    // Clipping to both images keeps every getPixelAt call inside both of them; an area outside
    // either image leaves the loops empty and gives 0.
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Comparing the bounds first makes images of different sizes unequal without reading a pixel.
    return a.getBounds() == b.getBounds() && differingPixels (a, b, a.getBounds()) == 0;
}

juce::File writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    // JUCE's createOutputStream appends to an existing file, so the old file goes first and the
    // WAV starts at byte 0.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    EXPECT_NE (writer, nullptr);
    if (writer != nullptr)
    {
        // The writer owns the stream only once it is created; on failure the unique_ptr still
        // deletes the stream.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return file;
}

bool restoreKit (NewProjectAudioProcessor& processor, const std::vector<KitCell>& cells)
{
    juce::XmlElement document ("PARAMETERS");
    auto* matrix = document.createNewChildElement ("matrixState");
    matrix->setAttribute ("activeSlot", 0);
    // operator[] inserts nullptr for a slot not seen yet, so each slot gets one slot element
    // holding all of its cells; cells in slots 1, 1, 3 give two slot elements.
    std::map<int, juce::XmlElement*> tables;
    for (const auto& c : cells)
    {
        auto& table = tables[c.slot];
        if (table == nullptr)
        {
            auto* slot = matrix->createNewChildElement ("slot");
            slot->setAttribute ("index", c.slot);
            slot->setAttribute ("mode", 0);
            table = slot->createNewChildElement ("state");
            table->setAttribute ("name", "auto");
        }
        auto* cell = table->createNewChildElement ("cell");
        cell->setAttribute ("col", c.layer);
        cell->setAttribute ("row", c.row);
        cell->setAttribute ("path", c.file.getFullPathName());
    }

    juce::MemoryBlock state;
    // The XML is wrapped in the binary form that setStateInformation is handed, as a host would
    // pass saved data.
    juce::AudioProcessor::copyXmlToBinary (document, state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // Every cell is read back, so a file the processor rejected or stored under another path makes
    // the whole restore false.
    for (const auto& c : cells)
        if (const auto cell = processor.getMatrixCell (c.slot, c.layer, c.row); ! cell.hasSample || cell.path != c.file.getFullPathName())
            return false;
    return true;
}

void EditorTest::SetUp()
{
    // A random Uuid gives each test its own folder, so runs never see each other's settings.
    root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-editor-test-" + juce::Uuid().toString());
    // createDirectory makes the missing parents too, so root and home come into being here.
    ASSERT_TRUE (root.getChildFile ("home/.config").createDirectory());

    if (const auto* home = std::getenv ("HOME"))
    {
        // The flags let TearDown unset a variable that was absent rather than set it to an empty
        // value.
        hadHome = true;
        previousHome = juce::String (juce::CharPointer_UTF8 (home));
    }

    if (const auto* configHome = std::getenv ("XDG_CONFIG_HOME"))
    {
        hadConfigHome = true;
        previousConfigHome = juce::String (juce::CharPointer_UTF8 (configHome));
    }

    ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("home/.config").getFullPathName().toRawUTF8(), 1);
    // Resetting the preset keeps a scale published by an earlier test from reaching this one.
    UserSettings::getProcessWide().publishUiScalePreset (0);
}

void EditorOnAFolderTest::SetUp()
{
    EditorTest::SetUp();
    tree = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-editor-files-" + juce::Uuid().toString());
    ASSERT_TRUE (tree.createDirectory());
    processor = makeProcessor();
    editor = openEditor (*processor);
    ASSERT_NE (editor, nullptr);
}

void EditorOnAFolderTest::TearDown()
{
    // The editor goes before the processor it refers to; the tree then gets its permissions back
    // so deleteRecursively can enter it even if a test made it unreadable.
    editor.reset();
    processor.reset();
    ::chmod (tree.getFullPathName().toRawUTF8(), 0755);
    (void) tree.deleteRecursively();
    EditorTest::TearDown();
}

void EditorTest::TearDown()
{
    // Pending call-out boxes are finished while the environment is still the test's own.
    finishDismissedModalComponents();
    UserSettings::getProcessWide().publishUiScalePreset (0);

    if (hadHome)
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");

    if (hadConfigHome)
        ::setenv ("XDG_CONFIG_HOME", previousConfigHome.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");

    (void) root.deleteRecursively();
}

juce::File EditorTest::settingsFile() const
{
    return root.getChildFile ("home/.config/TARNEL_DSP/Ostrani/ui_settings.properties");
}

std::unique_ptr<NewProjectAudioProcessor> EditorTest::makeProcessor()
{
    return std::make_unique<NewProjectAudioProcessor>();
}

std::unique_ptr<NewProjectAudioProcessorEditor> EditorTest::openEditor (NewProjectAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // createEditor returns the base type; a failed cast fails the test, and the unique_ptr deletes
    // the editor.
    auto* ours = dynamic_cast<NewProjectAudioProcessorEditor*> (editor.get());
    EXPECT_NE (ours, nullptr);

    if (ours == nullptr)
        return {};

    editor.release();
    return std::unique_ptr<NewProjectAudioProcessorEditor> (ours);
}

void EditorTest::releaseMouseAt (juce::Component& component, juce::Point<int> point)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto position = point.toFloat();
    // The component is both the event and the originating component; mouseUp is called directly,
    // bypassing the peer and the mouse source's own state.
    const juce::MouseEvent event (source, position, {}, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                                  &component, now, position, now, 1, false);
    component.mouseUp (event);
}

void EditorTest::finishDismissedModalComponents()
{
    struct Access : juce::ModalComponentManager
    {
        // Access derives from the manager only to reach its protected handleAsyncUpdate through a
        // member pointer; this runs the deferred cleanup now.
        static void finish (juce::ModalComponentManager& manager) { (manager.*(&Access::handleAsyncUpdate))(); }
    };

    auto* manager = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return;

    // Only call-out boxes are dismissed here; other modal components stay modal.
    for (int i = manager->getNumModalComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (manager->getModalComponent (i)))
            box->exitModalState (0);

    Access::finish (*manager);
}
} // namespace vantrelo::test
