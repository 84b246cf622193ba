// The plug-in state: the blob the host saves with a project and everything a restore brings back,
// with real sample files written into a temporary folder.
#include "samples/SampleDecoding.h"
#include "samples/SampleValidation.h"
#include "tests/support/MatrixTestKit.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/StallBound.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using vantrelo::ParameterIds;

namespace
{
using namespace vantrelo;
using namespace vantrelo::test;
using Registry = InstanceLinkRegistry;

//==============================================================================
// Blobs.

juce::MemoryBlock saveState (NewProjectAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restoreState (NewProjectAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

uint32_t readLittleEndian (const juce::MemoryBlock& block, size_t offset)
{
    const auto* bytes = static_cast<const uint8_t*> (block.getData()) + offset;
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
}

void writeLittleEndian (juce::MemoryBlock& block, size_t offset, uint32_t value)
{
    auto* bytes = static_cast<uint8_t*> (block.getData()) + offset;
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t) (value >> (8 * i));
}

// The XML text inside a blob, by its length field.
juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) readLittleEndian (block, 4));
}

// A blob made by hand around any text: magic, length, text, NUL.
juce::MemoryBlock blobFromText (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    juce::MemoryBlock block (8 + utf8.size() + 1, true);
    writeLittleEndian (block, 0, 0x21324356u);
    writeLittleEndian (block, 4, (uint32_t) utf8.size());
    std::memcpy (static_cast<char*> (block.getData()) + 8, utf8.data(), utf8.size());
    return block;
}

std::unique_ptr<juce::XmlElement> parseBlob (const juce::MemoryBlock& block)
{
    return juce::parseXML (xmlTextOf (block));
}

juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

//==============================================================================
// Everything a restore sets, as text (readable when a comparison fails). withTables adds the identity
// of each published playback table: a blob that is ignored must not even republish them.
std::string describe (NewProjectAudioProcessor& p, bool withTables = false)
{
    juce::String text;
    auto line = [&text] (const juce::String& s) { text << s << "\n"; };

    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            line (withId->paramID + " = " + juce::String (p.getParameterTree().getRawParameterValue (withId->paramID)->load(), 9));

    line ("active slot " + juce::String (p.getActiveSlot()));
    line ("trim " + juce::String ((int) p.getSampleAutoTrim()) + " phase " + juce::String ((int) p.getSampleAutoPhase()));
    line ("last directory " + p.getLastDirectory());
    line ("selected files " + p.getSelectedSampleFiles().joinIntoString ("|"));
    line ("link " + Registry::toHexId (p.getInstanceLinkId()) + " \"" + p.getInstanceLinkName() + "\"");
    juce::StringArray linked;
    for (auto id : p.getSelectedLinkIds())
        linked.add (Registry::toHexId (id));
    line ("linked " + linked.joinIntoString (","));
    line ("ui scale " + juce::String (p.getInstanceUiScalePreset()) + " process " + juce::String (p.getUserSettings().getUiScalePreset()));

    for (int slot = 0; slot < NewProjectAudioProcessor::numSlots; ++slot)
    {
        line ("slot " + juce::String (slot) + " range " + juce::String (p.getSlotVelocityRangeStart (slot), 9) + ".."
              + juce::String (p.getSlotVelocityRangeEnd (slot), 9) + " muted " + juce::String ((int) p.isSlotMuted (slot)));

        const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
        const auto& m = p.getSlotMatrix (slot);
        line ("  mode " + juce::String (m.mode) + " priority " + juce::String (m.priority) + " undo "
              + juce::String ((int) m.undoHistory.size()));

        for (const auto* table : { &m.autoCells, &m.manualCells })
        {
            for (int i = 0; i < matrixCellCount; ++i)
            {
                const auto& c = (*table)[(size_t) i];
                if (! c.hasSample)
                    continue;
                line (juce::String (table == &m.autoCells ? "  auto " : "  manual ") + juce::String (i % matrixLayers) + ","
                      + juce::String (i / matrixLayers) + " " + c.path + " enabled " + juce::String ((int) c.enabled)
                      + " source " + juce::String (c.source) + " frames " + juce::String (c.numFrames) + " peak "
                      + juce::String (c.peak, 9) + " trim " + juce::String (c.trimStart) + " polarity "
                      + juce::String ((int) c.polarityPositive) + " sample " + juce::String ((int) (c.sample != nullptr)));
            }
        }
    }

    if (withTables)
        for (int slot = 0; slot < NewProjectAudioProcessor::numSlots; ++slot)
            line ("table " + juce::String::toHexString ((juce::pointer_sized_int) p.getPublishedLayerSet (slot).get()));

    return text.toStdString();
}

// The filled cells of one table as "col,row path enabled source".
std::vector<std::string> filledCells (NewProjectAudioProcessor& p, int slot, bool manual)
{
    std::vector<std::string> cells;
    const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
    const auto& m = p.getSlotMatrix (slot);
    const auto& table = manual ? m.manualCells : m.autoCells;
    for (int i = 0; i < matrixCellCount; ++i)
        if (const auto& c = table[(size_t) i]; c.isFilled())
            cells.push_back ((juce::String (i % matrixLayers) + "," + juce::String (i / matrixLayers) + " "
                              + juce::File (c.path).getFileName() + " " + juce::String ((int) c.enabled) + " "
                              + juce::String (c.source))
                                 .toStdString());
    return cells;
}

// The cells of one table whose file did not load, as "col,row name enabled source missing|unreadable".
std::vector<std::string> unloadedCells (NewProjectAudioProcessor& p, int slot, bool manual)
{
    std::vector<std::string> cells;
    const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
    const auto& m = p.getSlotMatrix (slot);
    const auto& table = manual ? m.manualCells : m.autoCells;
    for (int i = 0; i < matrixCellCount; ++i)
        if (const auto& c = table[(size_t) i]; c.isUnloaded())
            cells.push_back ((juce::String (i % matrixLayers) + "," + juce::String (i / matrixLayers) + " "
                              + juce::File (c.path).getFileName() + " " + juce::String ((int) c.enabled) + " "
                              + juce::String (c.source) + " "
                              + (c.fileProblem == CellFileProblem::missing ? "missing" : "unreadable")
                              + (c.sample != nullptr || ! juce::exactlyEqual (c.rms, 0.0f) ? " with a sample" : ""))
                                 .toStdString());
    return cells;
}

// The cell elements of a saved blob, slot by slot, as "slot table col,row name enabled source", and
// the attribute names each one has.
std::vector<std::string> savedCells (const juce::MemoryBlock& blob, juce::StringArray* attributes = nullptr)
{
    std::vector<std::string> cells;
    const auto xml = juce::parseXML (xmlTextOf (blob));
    if (xml == nullptr || xml->getChildByName ("matrixState") == nullptr)
        return cells;

    for (const auto* slot : xml->getChildByName ("matrixState")->getChildWithTagNameIterator ("slot"))
        for (const auto* list : slot->getChildIterator())
            for (const auto* cell : list->getChildIterator())
            {
                cells.push_back ((slot->getStringAttribute ("index") + " " + list->getStringAttribute ("name") + " "
                                  + cell->getStringAttribute ("col") + "," + cell->getStringAttribute ("row") + " "
                                  + juce::File (cell->getStringAttribute ("path")).getFileName() + " "
                                  + cell->getStringAttribute ("enabled") + " " + cell->getStringAttribute ("source"))
                                     .toStdString());
                if (attributes != nullptr)
                    attributes->addIfNotAlreadyThere (cell->getTagName() + ": " + attributeNames (*cell).joinIntoString (","));
            }
    return cells;
}

//==============================================================================
// Documents written by hand, the way an older version, another tool or damage may leave them.
juce::String cellXml (const juce::String& attributes, const juce::String& path)
{
    const auto escaped = path.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
    return "<cell " + attributes + " path=\"" + escaped + "\"/>";
}

juce::String documentXml (const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS " + rootAttributes + ">" + children + "</PARAMETERS>";
}

juce::String oneSlotMatrix (const juce::String& slotAttributes, const juce::String& cells, const juce::String& tableName = "auto")
{
    return "<matrixState activeSlot=\"0\"><slot index=\"0\" " + slotAttributes + "><state name=\"" + tableName + "\">" + cells
           + "</state></slot></matrixState>";
}

// Sets the process-wide UI scale back to 0 when a test ends, so later tests in the process start alike.
struct UiScaleReset
{
    ~UiScaleReset()
    {
        std::atomic<int> preset { 0 };
        NewProjectAudioProcessor::getUserSettings().setUiScalePreset (preset, 0);
    }
};

class StateTest : public ::testing::Test
{
protected:
    juce::String hit (const juce::String& name, float amplitude) { return writeHit (folder, name, amplitude); }

    // A cell holding a file decoded as the processor's loader would decode it.
    MatrixCell decodedCell (NewProjectAudioProcessor& p, const juce::String& path, bool enabled, int source)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::vector<SampleLayer> decoded;
        EXPECT_TRUE (sampleDecoding::decodeAndAnalyseSample (formats, path, p.getCurrentSampleRate(), p.getSampleAutoTrim(),
                                                             p.getSampleAutoPhase(), decoded))
            << path;
        if (decoded.empty())
            return {};
        return slotMatrix::makeCell (std::make_shared<SampleLayer> (std::move (decoded.front())), enabled, source);
    }

    // A state that uses every part of the blob: parameters, both tables of all four slots in both
    // modes with every source and disabled cells, a file in several cells, ranges, mutes, the active
    // slot, the sample options, the link name and selection, the UI scale and the last folder.
    void buildRichState (NewProjectAudioProcessor& p)
    {
        setParameter (p, ParameterIds::detail, 0.62f);
        setParameter (p, ParameterIds::retrigger, 40.0f);
        setParameter (p, ParameterIds::output, -3.5f);
        setParameter (p, ParameterIds::phaseInvert, 1.0f);
        setParameter (p, ParameterIds::rrReset, 2.0f);   // round-robin mode stays on Cycle: random picks are seeded by the clock
        setParameter (p, ParameterIds::inputHPF, 120.0f);
        setParameter (p, ParameterIds::instanceLinkWindowMs, 22.0f);
        setParameter (p, ParameterIds::velocityRangeStart, 0.2f);

        p.setSampleAutoTrim (true);
        p.setSampleAutoPhase (false);

        const auto kick1 = hit ("kick_v1.wav", 0.2f), kick2 = hit ("kick_v2.wav", 0.5f), kick3 = hit ("kick_v3_rr2.wav", 0.8f);
        const auto snare = hit ("snare.wav", 0.4f), tom = hit ("tom.wav", 0.7f), hat = hit ("hat.wav", 0.3f);

        // Slot 0: the loader's own automatic arrangement of tagged files.
        p.setActiveSlot (0);
        ASSERT_TRUE (p.loadSamplesIntoActiveSlot ({ kick1, kick2, kick3 }, nullptr, true));

        // Slot 1: manual mode, a file copied into a second cell, a disabled cell, a cell far away.
        CellTable manual1;
        manual1[(size_t) cellIndex (0, 0)] = decodedCell (p, snare, true, sourceManual);
        manual1[(size_t) cellIndex (3, 1)] = decodedCell (p, snare, false, sourceManual);
        manual1[(size_t) cellIndex (11, 4)] = decodedCell (p, tom, true, sourceByLevel);
        CellTable auto1;
        auto1[(size_t) cellIndex (5, 0)] = decodedCell (p, hat, true, sourceByLevel);
        setSlotTables (p, 1, auto1, manual1, 1);

        // Slot 2: auto mode with placements no arrangement would make, priority on round robins, and
        // a different manual table kept aside.
        CellTable auto2, manual2;
        auto2[(size_t) cellIndex (7, 3)] = decodedCell (p, tom, true, sourceTagged);
        auto2[(size_t) cellIndex (2, 0)] = decodedCell (p, hat, false, sourceNone);
        manual2[(size_t) cellIndex (0, 4)] = decodedCell (p, kick2, true, sourceManual);
        setSlotTables (p, 2, auto2, manual2, 0);
        {
            const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
            p.getSlotMatrix (2).priority = 1;
        }

        // Slot 3 stays empty.
        p.setSlotVelocityRange (0, 0.1f, 0.75f);
        p.setSlotVelocityRange (1, 0.9f, 0.3f);
        p.setSlotVelocityRange (3, 0.0f, 0.05f);
        p.setSlotMuted (2, true);
        p.setActiveSlot (2);
        p.refreshActiveSlotView();
        p.setLastDirectory (folder.getFolder().getChildFile ("kits").getFullPathName());

        p.setInstanceLinkName ("Kick In");
        p.setSelectedLinkIds ({ 0xABCDEF12ull, 0x51ull });
        p.setUiScalePreset (2);
    }

    TempFolder folder;
    UiScaleReset uiScaleReset;
};

//==============================================================================
TEST_F (StateTest, ARoundTripBringsEverythingBackIntoAFreshInstance)
{
    const auto input = makeDrumTrack (44100.0, 44100, makeGroove (44100.0, 1));

    auto first = makePreparedProcessor (44100.0, 512);
    buildRichState (*first);
    const auto expected = describe (*first);
    const auto blob = saveState (*first);
    const auto savedId = first->getInstanceLinkId();
    const auto firstOutput = runBlocks (*first, input, fixedBlocks (512));
    first.reset();

    auto second = makeProcessor();
    second->setUiScalePreset (0);
    restoreState (*second, blob);
    second->setRateAndBufferSizeDetails (44100.0, 512);
    second->prepareToPlay (44100.0, 512);

    // The undo histories the original collected are not part of the state.
    auto expectedAfterRestore = juce::String (expected).replace ("undo 1\n", "undo 0\n").toStdString();
    EXPECT_EQ (describe (*second), expectedAfterRestore);
    EXPECT_EQ (second->getInstanceLinkId(), savedId);
    EXPECT_EQ (second->getInstanceLinkName(), "Kick In");
    EXPECT_EQ (NewProjectAudioProcessor::getUserSettings().getUiScalePreset(), 2);
    for (int slot = 0; slot < NewProjectAudioProcessor::numSlots; ++slot)
        EXPECT_EQ (undoDepth (*second, slot), 0u) << slot;

    EXPECT_EQ (saveState (*second), blob) << xmlTextOf (saveState (*second)) << "\n" << xmlTextOf (blob);

    const auto secondOutput = runBlocks (*second, input, fixedBlocks (512));
    int differences = 0;
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            differences += juce::exactlyEqual (firstOutput.getSample (c, i), secondOutput.getSample (c, i)) ? 0 : 1;
    EXPECT_EQ (differences, 0);
}

TEST_F (StateTest, TheBlobHasItsHeaderAndTheTreeItsKeysInOrder)
{
    auto p = makeProcessor();
    p->setActiveSlot (3);
    ASSERT_TRUE (p->loadSamplesIntoActiveSlot ({ hit ("b.wav", 0.3f), hit ("a.wav", 0.6f) }, nullptr, true));
    p->setSelectedLinkIds ({ 0x1Full, 0xFFFFFFFFFFFFFFFFull });

    const auto blob = saveState (*p);
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    EXPECT_EQ ((size_t) readLittleEndian (blob, 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = parseBlob (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (attributeNames (*xml),
               juce::StringArray ({ "selectedSampleFiles", "lastDirectory", "sampleAutoTrim", "sampleAutoPhase",
                                    "matrixStateVersion", "instanceLinkId", "instanceLinkName", "uiScalePreset",
                                    "selectedInstanceLinkIds" }));
    EXPECT_EQ (xml->getStringAttribute ("selectedSampleFiles"), p->getSelectedSampleFiles().joinIntoString ("\n"));
    EXPECT_EQ (xml->getStringAttribute ("lastDirectory"), folder.getFolder().getFullPathName());
    EXPECT_EQ (xml->getStringAttribute ("sampleAutoTrim"), "0");
    EXPECT_EQ (xml->getStringAttribute ("sampleAutoPhase"), "1");
    EXPECT_EQ (xml->getStringAttribute ("matrixStateVersion"), "3");
    EXPECT_EQ (xml->getStringAttribute ("instanceLinkId"), Registry::toHexId (p->getInstanceLinkId()));
    EXPECT_EQ (xml->getStringAttribute ("instanceLinkName"), Registry::defaultLinkName (p->getInstanceLinkId()));
    EXPECT_EQ (xml->getStringAttribute ("uiScalePreset"), "0");
    EXPECT_EQ (xml->getStringAttribute ("selectedInstanceLinkIds"), "1F,FFFFFFFFFFFFFFFF");

    // The parameter tree's own children first (one per parameter, in the tree's order); the matrices last.
    const auto& params = p->getParameters();
    ASSERT_EQ (xml->getNumChildElements(), params.size() + 1);
    juce::StringArray writtenIds, parameterIds;
    for (int i = 0; i < params.size(); ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (attributeNames (*child), juce::StringArray ({ "id", "value" }));
        writtenIds.add (child->getStringAttribute ("id"));
        parameterIds.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID);
    }
    writtenIds.sort (false);
    parameterIds.sort (false);
    EXPECT_EQ (writtenIds, parameterIds);

    const auto* matrix = xml->getChildElement (params.size());
    ASSERT_EQ (matrix->getTagName(), "matrixState");
    EXPECT_EQ (attributeNames (*matrix), juce::StringArray ({ "activeSlot" }));
    EXPECT_EQ (matrix->getStringAttribute ("activeSlot"), "3");
    ASSERT_EQ (matrix->getNumChildElements(), 4);

    juce::StringArray cellLines;
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto* s = matrix->getChildElement (slot);
        EXPECT_EQ (s->getTagName(), "slot");
        EXPECT_EQ (attributeNames (*s),
                   juce::StringArray ({ "index", "mode", "priority", "velocityRangeStart", "velocityRangeEnd", "muted" }));
        EXPECT_EQ (s->getIntAttribute ("index"), slot);
        EXPECT_EQ (s->getStringAttribute ("muted"), "0");
        ASSERT_EQ (s->getNumChildElements(), 2);
        EXPECT_EQ (s->getChildElement (0)->getStringAttribute ("name"), "auto");
        EXPECT_EQ (s->getChildElement (1)->getStringAttribute ("name"), "manual");

        for (auto* list : s->getChildIterator())
        {
            EXPECT_EQ (attributeNames (*list), juce::StringArray ({ "name" }));
            for (auto* c : list->getChildIterator())
            {
                EXPECT_EQ (attributeNames (*c), juce::StringArray ({ "col", "row", "enabled", "source", "path" }));
                cellLines.add (juce::String (slot) + " " + list->getStringAttribute ("name") + " "
                               + c->getStringAttribute ("col") + "," + c->getStringAttribute ("row") + " "
                               + juce::File (c->getStringAttribute ("path")).getFileName());
            }
        }
    }

    // Two untagged files in auto mode: by level into the lowest layers, quieter first.
    EXPECT_EQ (cellLines, juce::StringArray ({ "3 auto 0,0 b.wav", "3 auto 1,0 a.wav" }));

    // Saving again without a change gives the same bytes.
    EXPECT_EQ (saveState (*p), blob);
}

TEST_F (StateTest, RestoredAttributesThisVersionDoesNotWriteAreNotSavedAgain)
{
    auto p = makeProcessor();
    const auto legacy = hit ("legacy.wav", 0.5f);
    restoreState (*p, blobFromText (documentXml ("futureKey=\"7\" selectedSampleFile=\"" + legacy + "\"",
                                                 "<PARAM id=\"mix\" value=\"0.5\"/><extra/>")));

    ASSERT_EQ (p->getSelectedSampleFiles(), juce::StringArray (legacy));
    const auto xml = parseBlob (saveState (*p));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("selectedSampleFile"));
    EXPECT_FALSE (xml->hasAttribute ("futureKey"));
    EXPECT_EQ (xml->getChildByName ("extra"), nullptr);
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getTagName(), "matrixState");
}

TEST_F (StateTest, BadBlobsChangeNothing)
{
    // Something to lose: parameters, a loaded slot, a link name.
    auto p = makeProcessor();
    setParameter (*p, ParameterIds::detail, 0.8f);
    setParameter (*p, ParameterIds::mix, 0.25f);
    ASSERT_TRUE (p->loadSamplesIntoActiveSlot ({ hit ("kick.wav", 0.5f) }, nullptr, true));
    p->setInstanceLinkName ("Keep Me");
    p->setSlotMuted (1, true);

    // A different state whose damaged copies must not get through.
    auto other = makeProcessor();
    setParameter (*other, ParameterIds::detail, 0.1f);
    ASSERT_TRUE (other->loadSamplesIntoActiveSlot ({ hit ("snare.wav", 0.4f) }, nullptr, true));
    const auto good = saveState (*other);
    const auto goodText = xmlTextOf (good);
    other.reset();

    auto withByte = [&good] (size_t offset, uint8_t value)
    {
        auto copy = good;
        static_cast<uint8_t*> (copy.getData())[offset] = value;
        return copy;
    };
    auto withLength = [&good] (uint32_t length)
    {
        auto copy = good;
        writeLittleEndian (copy, 4, length);
        return copy;
    };
    auto prefix = [&good] (size_t size) { return juce::MemoryBlock (good.getData(), size); };
    // The good text with raw bytes put into an attribute value (otherwise still a whole document).
    auto withBytesInText = [&goodText] (const char* bytes)
    {
        auto text = goodText.toStdString();
        text.insert (text.find ("lastDirectory=\"") + 15, bytes);
        juce::MemoryBlock block (8 + text.size() + 1, true);
        writeLittleEndian (block, 0, 0x21324356u);
        writeLittleEndian (block, 4, (uint32_t) text.size());
        std::memcpy (static_cast<char*> (block.getData()) + 8, text.data(), text.size());
        return block;
    };
    auto randomBytes = [] (size_t size, int64_t seed, bool withHeader)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);
        for (size_t i = 0; i < size; ++i)
            static_cast<uint8_t*> (block.getData())[i] = (uint8_t) random.nextInt (256);
        if (withHeader)
        {
            writeLittleEndian (block, 0, 0x21324356u);
            writeLittleEndian (block, 4, (uint32_t) size - 8);
        }
        return block;
    };

    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        { "empty", {} },
        { "header only", prefix (8) },
        { "four bytes", prefix (4) },
        { "wrong magic", withByte (0, 'X') },
        { "length 0", withLength (0) },
        { "length above 2^31 - 1", withLength (0x80000000u) },
        { "length 0xFFFFFFFF", withLength (0xFFFFFFFFu) },
        { "truncated in the middle", prefix (good.getSize() / 2) },
        { "cut inside the closing tags", prefix (good.getSize() - 30) },
        { "cut inside the root's closing tag", prefix (good.getSize() - 6) },
        { "one byte short", prefix (good.getSize() - 2) },
        { "length points into the closing tags", withLength ((uint32_t) goodText.getNumBytesAsUTF8() - 12) },
        { "cut after a child element", blobFromText (goodText.upToLastOccurrenceOf ("/>", true, false)) },
        { "length cuts the text short", withLength ((uint32_t) goodText.getNumBytesAsUTF8() - 20) },
        { "random bytes", randomBytes (4000, 1, false) },
        { "random bytes after a good header", randomBytes (4000, 2, true) },
        { "malformed XML", blobFromText ("<PARAMETERS><matrixState></PARAMETERS>") },
        { "plain text", blobFromText ("hello") },
        { "foreign root", blobFromText (goodText.replace ("PARAMETERS", "PROPERTIES")) },
        { "foreign root, lower case", blobFromText (goodText.replace ("PARAMETERS", "parameters")) },
        { "root opened in other case, closed as ours", blobFromText (goodText.replaceFirstOccurrenceOf ("<PARAMETERS", "<PARAMeTERS")) },
        { "parameter tree inside another root", blobFromText ("<?xml version=\"1.0\"?><ROOT>" + goodText.fromFirstOccurrenceOf ("?>", false, false) + "</ROOT>") },
        { "text not UTF-8: a stray continuation byte", withBytesInText ("\x80") },
        { "text not UTF-8: a lead byte without its continuation", withBytesInText ("\xd1\xe0") },
        { "text not UTF-8: a sequence cut short", withBytesInText ("\xe2\x82") },
        { "text not UTF-8: an overlong form", withBytesInText ("\xc0\xaf") },
        { "text not UTF-8: a surrogate", withBytesInText ("\xed\xa0\x80") },
        { "text not UTF-8: above U+10FFFF", withBytesInText ("\xf4\x90\x80\x80") },
        { "text not UTF-8: a byte that never starts a sequence", withBytesInText ("\xff") },
        { "an attribute given twice", blobFromText (goodText.replace ("<PARAM id=\"detail\" value=", "<PARAM id=\"detail\" value=\"0.3\" value=")) },
        { "an attribute of the root given twice", blobFromText (goodText.replace ("<PARAMETERS ", "<PARAMETERS lastDirectory=\"/\" ")) },
        { "a processing instruction in text that never ends", blobFromText (goodText.replaceFirstOccurrenceOf ("<PARAM ", "<?pi x<PARAM ")) },
    };

    const auto before = describe (*p, true);
    for (const auto& c : cases)
    {
        p->setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (describe (*p, true), before) << c.name;
    }

    p->setStateInformation (nullptr, 100);
    EXPECT_EQ (describe (*p, true), before) << "null data";

    // A good blob still gets through afterwards.
    restoreState (*p, good);
    EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ "0,0 snare.wav 1 2" }));
}

// A processing instruction between an element and the text after it once made the parser step back
// onto it for ever (a host restoring such a project hung). It is skipped like white space.
TEST_F (StateTest, ProcessingInstructionsInsideTextAreSkipped)
{
    auto source = makeProcessor();
    setParameter (*source, ParameterIds::detail, 0.1f);
    ASSERT_TRUE (source->loadSamplesIntoActiveSlot ({ hit ("snare.wav", 0.4f) }, nullptr, true));
    const auto goodText = xmlTextOf (saveState (*source));
    source.reset();

    // What the document gives without the insertion.
    std::string expected;
    {
        auto clean = makeProcessor();
        restoreState (*clean, blobFromText (goodText));
        expected = describe (*clean);
    }

    for (const auto* inserted : { "<?pi?>x", "<?xml version=\"1.0\"?>(", "\n<?a?><?b?> text <?c?>\n", "<!-- c --><?d?>e" })
    {
        auto p = makeProcessor();
        const auto blob = blobFromText (goodText.replaceFirstOccurrenceOf ("<PARAM ", juce::String (inserted) + "<PARAM "));
        const auto seconds = test::secondsToRun ([&] { p->setStateInformation (blob.getData(), (int) blob.getSize()); });
        EXPECT_LT (seconds, test::stallBoundSeconds) << inserted;
        EXPECT_EQ (describe (*p), expected) << inserted;
    }
}

TEST_F (StateTest, TextWithCharactersOfEveryUtf8LengthRestores)
{
    const auto name = juce::String::fromUTF8 ("K\xc3\xa4" "ck \xe9\xbc\x93 \xf0\x9d\x84\x9e");   // 1, 2, 3 and 4 bytes
    auto p = makeProcessor();
    restoreState (*p, blobFromText (documentXml ("instanceLinkName=\"" + name + "\"", "")));
    EXPECT_EQ (p->getInstanceLinkName(), name);
}

TEST_F (StateTest, OutOfRangeCellValuesRestoreClamped)
{
    const auto file = hit ("kick.wav", 0.5f);
    const struct
    {
        const char* attributes;
        const char* expected;
    } cases[] = {
        { "", "0,0 kick.wav 1 0" },
        { "col=\"15\" row=\"2\"", "11,2 kick.wav 1 0" },
        { "col=\"-3\" row=\"9\" enabled=\"0\" source=\"7\"", "0,4 kick.wav 0 0" },
        { "col=\"4\" row=\"1\" source=\"3\"", "4,1 kick.wav 1 3" },
        { "col=\"2\" source=\"1\" enabled=\"1\"", "2,0 kick.wav 1 1" },
        { "col=\"2\" source=\"-1\"", "2,0 kick.wav 1 0" },
        { "col=\"99999999999999999999999\" row=\"-99999999999999999999999\" source=\"2\"", "11,0 kick.wav 1 2" },
        { "col=\"4294967300\" row=\"4294967297\"", "11,4 kick.wav 1 0" },   // no wrap-around to 4,1
        { "col=\" 6\" row=\"abc\" source=\"2.9\"", "6,0 kick.wav 1 2" },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("", cellXml (c.attributes, file)))));
        EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ c.expected })) << c.attributes;
    }
}

TEST_F (StateTest, OutOfRangeSlotValuesRestoreAsDocumented)
{
    const auto file = hit ("kick.wav", 0.5f);
    const struct
    {
        const char* attributes;
        int mode, priority;
        float start, end;
        bool muted;
    } cases[] = {
        { "", 0, 0, 0.0f, 1.0f, false },
        { "velocityRangeStart=\"0.9\" velocityRangeEnd=\"0.1\"", 0, 0, 0.1f, 0.9f, false },
        { "velocityRangeStart=\"1.7\" velocityRangeEnd=\"0.5\"", 0, 0, 0.5f, 1.0f, false },
        { "velocityRangeStart=\"-2\" velocityRangeEnd=\"1e400\"", 0, 0, 0.0f, 1.0f, false },
        { "velocityRangeStart=\"nan\" velocityRangeEnd=\"0.25\"", 0, 0, 0.0f, 0.25f, false },
        { "velocityRangeStart=\"0.25\"", 0, 0, 0.25f, 1.0f, false },
        { "mode=\"1\" priority=\"1\" muted=\"1\"", 1, 1, 0.0f, 1.0f, true },
        { "mode=\"2\" priority=\"7\"", 0, 0, 0.0f, 1.0f, false },
        { "mode=\"4294967297\" priority=\"-4294967295\"", 0, 0, 0.0f, 1.0f, false },  // no wrap-around to 1
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix (c.attributes, cellXml ("", file)))));
        EXPECT_EQ (p->getSlotMode (0), c.mode) << c.attributes;
        EXPECT_EQ (p->getSlotPriority (0), c.priority) << c.attributes;
        EXPECT_FLOAT_EQ (p->getSlotVelocityRangeStart (0), c.start) << c.attributes;
        EXPECT_FLOAT_EQ (p->getSlotVelocityRangeEnd (0), c.end) << c.attributes;
        EXPECT_EQ (p->isSlotMuted (0), c.muted) << c.attributes;
        // The auto table is filled whatever the mode.
        EXPECT_EQ (filledCells (*p, 0, false).size(), 1u) << c.attributes;
    }
}

TEST_F (StateTest, StructureVariantsRestoreAsDocumented)
{
    const auto a = hit ("a.wav", 0.3f), b = hit ("b.wav", 0.6f);
    auto restored = [] (const juce::String& xml)
    {
        auto p = makeProcessor();
        restoreState (*p, blobFromText (xml));
        return p;
    };

    {
        // Slots without ranges take the restored parameters; "Manual" is not the manual table; a slot
        // without index takes its position among all children.
        auto p = restored (documentXml ("", "<PARAM id=\"velocityRangeStart\" value=\"0.3\"/>"
                                            "<PARAM id=\"velocityRangeEnd\" value=\"0.6\"/>"
                                            "<matrixState activeSlot=\"99999999999\"><other/><slot>"
                                            "<state name=\"Manual\">" + cellXml ("col=\"1\"", a) + "</state>"
                                            "<state name=\"manual\">" + cellXml ("col=\"2\"", b) + "</state>"
                                            "<cell col=\"3\" path=\"" + a + "\"/>"
                                            "</slot></matrixState>"));
        EXPECT_EQ (p->getActiveSlot(), 3);
        EXPECT_FLOAT_EQ (p->getSlotVelocityRangeStart (1), 0.3f);
        EXPECT_FLOAT_EQ (p->getSlotVelocityRangeEnd (1), 0.6f);
        EXPECT_FLOAT_EQ (p->getSlotVelocityRangeStart (0), 0.3f);
        EXPECT_EQ (filledCells (*p, 1, false), std::vector<std::string> ({ "1,0 a.wav 1 0" }));
        EXPECT_EQ (filledCells (*p, 1, true), std::vector<std::string> ({ "2,0 b.wav 1 0" }));
        EXPECT_TRUE (filledCells (*p, 0, false).empty());
    }
    {
        // Two slot elements with one index: the later one's values win, and its table replaces the
        // earlier one's only when it restores something. Of several matrix elements the last counts.
        auto p = restored (documentXml ("", "<matrixState><slot index=\"2\"><state name=\"auto\">" + cellXml ("", a) + "</state>"
                                            "<state name=\"manual\">" + cellXml ("", a) + "</state></slot></matrixState>"
                                            "<matrixState activeSlot=\"-5\">"
                                            "<slot index=\"2\" mode=\"0\"><state name=\"auto\">" + cellXml ("", a) + "</state>"
                                            "<state name=\"manual\">" + cellXml ("col=\"4\"", a) + "</state></slot>"
                                            "<slot index=\"2\" mode=\"1\" muted=\"1\"><state name=\"auto\">" + cellXml ("col=\"5\"", b) + "</state>"
                                            "<state name=\"manual\">" + cellXml ("", folder.path ("gone.wav")) + "</state></slot>"
                                            "</matrixState>"));
        EXPECT_EQ (p->getActiveSlot(), 0);
        EXPECT_EQ (p->getSlotMode (2), 1);
        EXPECT_TRUE (p->isSlotMuted (2));
        EXPECT_EQ (filledCells (*p, 2, false), std::vector<std::string> ({ "5,0 b.wav 1 0" }));
        EXPECT_EQ (filledCells (*p, 2, true), std::vector<std::string> ({ "4,0 a.wav 1 0" }));
    }
    {
        // A parameter value that reads as no number takes the parameter's default.
        auto p = restored (documentXml ("", "<PARAM id=\"detail\" value=\"nan\"/><PARAM id=\"mix\" value=\"0.25\"/>"));
        EXPECT_FLOAT_EQ (p->getParameterTree().getRawParameterValue (ParameterIds::detail)->load(), 0.5f);
        EXPECT_FLOAT_EQ (p->getParameterTree().getRawParameterValue (ParameterIds::mix)->load(), 0.25f);
    }
    {
        // The version number is never read.
        for (const auto* version : { "matrixStateVersion=\"1\"", "matrixStateVersion=\"x\"", "" })
        {
            auto p = restored (documentXml (version, oneSlotMatrix ("", cellXml ("", a))));
            EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ "0,0 a.wav 1 0" })) << version;
        }
    }
}

TEST_F (StateTest, HostilePathsAreDroppedAndTheOtherCellsRestore)
{
    const auto valid = hit ("valid.wav", 0.5f), second = hit ("second.wav", 0.7f);
    hit ("relative.wav", 0.4f);
    ASSERT_TRUE (folder.file ("d.wav").createDirectory());
    ASSERT_EQ (0, ::mkfifo (folder.path ("p.wav").toRawUTF8(), 0600));
    ASSERT_TRUE (juce::File (hit ("audio.wav", 0.5f)).moveFileTo (folder.file ("audio.txt")));
    ASSERT_TRUE (folder.file ("junk.wav").replaceWithText ("RIFF but not really"));
    ASSERT_EQ (0, ::symlink ("/dev/zero", folder.path ("device.wav").toRawUTF8()));

    // A file in the home folder, named the way the shell would name it.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (juce::File (writeHit (folder, "home.wav", 0.5f)).copyFileTo (home.getChildFile ("home.wav")));

    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    folder.getFolder().setAsCurrentWorkingDirectory();

    const auto weird = folder.getFolder().getFullPathName() + "/d.wav/../second.wav";
    const auto cells = cellXml ("col=\"0\"", valid) + cellXml ("col=\"1\"", folder.path ("missing.wav"))
                       + cellXml ("col=\"2\"", "relative.wav") + cellXml ("col=\"3\"", "./relative.wav")
                       + cellXml ("col=\"4\"", "~/home.wav") + cellXml ("col=\"5\"", folder.path ("d.wav"))
                       + cellXml ("col=\"6\"", folder.path ("p.wav")) + cellXml ("col=\"7\"", folder.path ("audio.txt"))
                       + cellXml ("col=\"8\"", folder.path ("junk.wav")) + cellXml ("col=\"9\"", folder.path ("device.wav"))
                       + cellXml ("col=\"10\"", "") + cellXml ("col=\"11\" row=\"4\"", second)
                       + cellXml ("col=\"10\" row=\"2\" enabled=\"0\"", valid) + cellXml ("col=\"3\" row=\"3\"", weird);

    auto p = makeProcessor();
    const auto otherFolder = p->getLastDirectory();
    restoreState (*p, blobFromText (documentXml ("lastDirectory=\"kits/drums\"", oneSlotMatrix ("", cells))));

    previousFolder.setAsCurrentWorkingDirectory();
    home.getChildFile ("home.wav").deleteFile();

    EXPECT_EQ (filledCells (*p, 0, false),
               std::vector<std::string> ({ "0,0 valid.wav 1 0", "10,2 valid.wav 0 0", "3,3 second.wav 1 0", "11,4 second.wav 1 0" }));
    EXPECT_EQ (currentTable (*p, 0)[(size_t) cellIndex (3, 3)].path, second);
    // Both cells of one file share one decoded sample.
    EXPECT_EQ (currentTable (*p, 0)[(size_t) cellIndex (0, 0)].sample, currentTable (*p, 0)[(size_t) cellIndex (10, 2)].sample);
    // A relative folder counts as none: the folder becomes the one of the active slot's first file,
    // as a load of those files would leave it.
    EXPECT_NE (p->getLastDirectory(), otherFolder);
    EXPECT_EQ (p->getLastDirectory(), folder.getFolder().getFullPathName());
}

TEST_F (StateTest, TheSavedFolderIsAppliedAfterTheMatrices)
{
    auto p = makeProcessor();
    const auto file = hit ("kick.wav", 0.5f);
    const auto saved = folder.getFolder().getParentDirectory().getFullPathName() + "/elsewhere//kits/";
    restoreState (*p, blobFromText (documentXml ("lastDirectory=\"" + saved + "\"", oneSlotMatrix ("", cellXml ("", file)))));
    EXPECT_EQ (p->getLastDirectory(), juce::File (saved).getFullPathName());
    EXPECT_EQ (filledCells (*p, 0, false).size(), 1u);

    // The same with a state that loads through its file list.
    auto q = makeProcessor();
    restoreState (*q, blobFromText (documentXml ("lastDirectory=\"" + saved + "\" selectedSampleFiles=\"" + file + "\"", "")));
    EXPECT_EQ (q->getLastDirectory(), juce::File (saved).getFullPathName());
    EXPECT_EQ (q->getSelectedSampleFiles(), juce::StringArray (file));

    // Nothing restored and no folder saved: the folder stays.
    q->setLastDirectory ("/kept");
    restoreState (*q, blobFromText (documentXml ("", "<matrixState/>")));
    EXPECT_EQ (q->getLastDirectory(), "/kept");
}

TEST_F (StateTest, ACellWhoseFileIsMissingAtSaveTimeIsStillWritten)
{
    auto p = makeProcessor();
    const auto kept = hit ("kick_v1.wav", 0.3f), lost = hit ("kick_v5.wav", 0.6f), last = hit ("kick_v9.wav", 0.9f);
    ASSERT_TRUE (p->loadSamplesIntoActiveSlot ({ kept, lost, last }, nullptr, true));
    const auto placed = filledCells (*p, 0, false);
    ASSERT_EQ (placed.size(), 3u);

    ASSERT_TRUE (juce::File (lost).deleteFile());
    const auto blob = saveState (*p);
    EXPECT_TRUE (xmlTextOf (blob).contains ("kick_v5.wav"));

    // Restored while the file is still gone, the other cells keep their saved places.
    auto q = makeProcessor();
    restoreState (*q, blob);
    auto expected = placed;
    expected.erase (std::remove_if (expected.begin(), expected.end(),
                                    [] (const std::string& s) { return s.find ("kick_v5") != std::string::npos; }),
                    expected.end());
    EXPECT_EQ (filledCells (*q, 0, false), expected);

    // Once the file is back, the state still holds it in its place.
    hit ("kick_v5.wav", 0.6f);
    auto r = makeProcessor();
    restoreState (*r, blob);
    EXPECT_EQ (filledCells (*r, 0, false), placed);
}

TEST_F (StateTest, FileListsAreUsedOnlyWithoutMatrices)
{
    const auto a = hit ("a.wav", 0.3f), b = hit ("b.wav", 0.6f), c = hit ("c.wav", 0.9f);
    auto loaded = [] (NewProjectAudioProcessor& p) { return p.getSelectedSampleFiles(); };

    {
        // The list, split at any line end, trimmed; missing, relative and folder entries left out; it
        // replaces the active slot's table.
        auto p = makeProcessor();
        p->setActiveSlot (1);
        ASSERT_TRUE (p->loadSamplesIntoActiveSlot ({ c }, nullptr, true));
        const auto list = a + "\r\n  " + folder.path ("missing.wav") + "\rrelative.wav\n" + folder.getFolder().getFullPathName()
                          + "\n  " + b + "  \n";
        restoreState (*p, blobFromText (documentXml ("selectedSampleFiles=\"" + list.replace ("\r", "&#13;").replace ("\n", "&#10;") + "\"", "")));
        EXPECT_EQ (loaded (*p), juce::StringArray (a, b));
        EXPECT_EQ (p->getActiveSlot(), 1);
    }
    {
        // The single legacy file is added to the active slot.
        auto p = makeProcessor();
        ASSERT_TRUE (p->loadSamplesIntoActiveSlot ({ a }, nullptr, true));
        restoreState (*p, blobFromText (documentXml ("selectedSampleFile=\"" + b + "\"", "")));
        EXPECT_EQ (loaded (*p), juce::StringArray (a, b));
    }
    {
        // The list wins over the single file; a relative single file is ignored.
        auto p = makeProcessor();
        restoreState (*p, blobFromText (documentXml ("selectedSampleFiles=\"" + c + "\" selectedSampleFile=\"" + b + "\"", "")));
        EXPECT_EQ (loaded (*p), juce::StringArray ({ c }));
        restoreState (*p, blobFromText (documentXml ("selectedSampleFile=\"b.wav\"", "")));
        EXPECT_EQ (loaded (*p), juce::StringArray ({ c }));
    }
    {
        // With matrices, the lists are not used even when no cell's sample loads: a removed sample stays
        // removed, and every slot is as the matrices say (here: no sample loaded).
        auto p = makeProcessor();
        p->setActiveSlot (2);
        ASSERT_TRUE (p->loadSamplesIntoActiveSlot ({ c }, nullptr, true));
        restoreState (*p, blobFromText (documentXml ("selectedSampleFiles=\"" + a + "\" selectedSampleFile=\"" + b + "\"",
                                                     oneSlotMatrix ("", cellXml ("", folder.path ("gone.wav"))))));
        for (int slot = 0; slot < 4; ++slot)
        {
            EXPECT_TRUE (filledCells (*p, slot, false).empty()) << slot;
            EXPECT_TRUE (filledCells (*p, slot, true).empty()) << slot;
        }
        EXPECT_TRUE (loaded (*p).isEmpty());
        EXPECT_EQ (p->getActiveSlot(), 0);
    }
}

TEST_F (StateTest, DamagedSampleFilesAreLeftOutOfARestore)
{
    // Files the decoder fuzz targets produced: a restore that named them once took 40 s and put them
    // into the slot as samples.
    juce::StringArray damaged;
    for (const auto* name : { "damaged-wide-frames.aif", "damaged-many-channels.wav" })
    {
        ASSERT_TRUE (juce::File (VANTRELO_TEST_FIXTURES_DIR).getChildFile (name).copyFileTo (folder.file (name)));
        damaged.add (folder.path (name));
    }
    const auto good = hit ("good.wav", 0.5f);

    const auto matrix = documentXml ("", oneSlotMatrix ("", cellXml ("col=\"0\"", damaged[0]) + cellXml ("col=\"1\"", damaged[1])
                                                            + cellXml ("col=\"2\"", good)));
    const auto list = documentXml ("selectedSampleFiles=\"" + damaged.joinIntoString ("&#10;") + "&#10;" + good + "\"", "");

    auto p = makeProcessor(), q = makeProcessor();
    const auto seconds = secondsToRun ([&]
    {
        restoreState (*p, blobFromText (matrix));
        restoreState (*q, blobFromText (list));
    });

    EXPECT_LT (seconds, stallBoundSeconds);
    EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ "2,0 good.wav 1 0" }));
    EXPECT_EQ (q->getSelectedSampleFiles(), juce::StringArray (good));
}

// A restore that named damaged-ixml.wav (found by the WAV fuzz target: an iXML chunk whose text is lead
// bytes without their continuation bytes) once read past the chunk's text. The file is left out by
// validation's own rule (it has no format chunk); a file whose audio is whole around such a chunk
// restores and plays.
TEST_F (StateTest, SampleFilesWithTextThatIsNotUtf8Restore)
{
    ASSERT_TRUE (juce::File (VANTRELO_TEST_FIXTURES_DIR).getChildFile ("damaged-ixml.wav").copyFileTo (folder.file ("damaged-ixml.wav")));
    const auto good = hit ("good.wav", 0.5f);
    ASSERT_TRUE (appendChunk (juce::File (good), "iXML", damagedIxmlText()));

    auto p = makeProcessor();
    restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("", cellXml ("col=\"0\"", folder.path ("damaged-ixml.wav"))
                                                                         + cellXml ("col=\"1\"", good)))));
    EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ "1,0 good.wav 1 0" }));
}

// A document whose own text is not UTF-8 is refused before the framework's XML reader sees it, and that
// reader too stays inside it: texts that end inside an attribute value, inside text or after the root with
// a lead byte that announces continuation bytes where the terminator follows, each as long as fills the
// framework's string of it to the byte (a multiple of four with the terminator).
TEST_F (StateTest, DocumentsWithTextThatIsNotUtf8AreReadWithinTheirBounds)
{
    auto p = makeProcessor();
    ASSERT_TRUE (p->loadSamplesIntoActiveSlot ({ hit ("kick.wav", 0.5f) }, nullptr, true));
    const auto before = describe (*p, true);

    for (std::string text : { std::string ("<PARAMETERS lastDirectory=\"\xcb"), std::string ("<PARAMETERS>\xcb\xcb;444\xcb"),
                              std::string ("<PARAMETERS/>\xf0"), std::string ("<PARAMETERS>\xe2\x82") })
    {
        text.insert (std::strlen ("<PARAMETERS"), (7 - text.size() % 4) % 4, ' '); // to 3 bytes past a multiple of 4
        SCOPED_TRACE (text);
        juce::MemoryBlock blob (8 + text.size() + 1, true);
        writeLittleEndian (blob, 0, 0x21324356u);
        writeLittleEndian (blob, 4, (uint32_t) text.size());
        std::memcpy (static_cast<char*> (blob.getData()) + 8, text.data(), text.size());

        (void) juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (describe (*p, true), before);
    }
}

TEST_F (StateTest, LongFileListsHandTheLoaderWhatItCanPlace)
{
    const auto a = hit ("a.wav", 0.3f), b = hit ("b.wav", 0.6f);
    juce::StringArray many;
    for (int i = 0; i < 70; ++i)
        many.add (hit ("many-" + juce::String (i).paddedLeft ('0', 2) + ".wav", 0.1f + 0.01f * (float) i));

    // Lines as the state writes them: one path each, separated by character references.
    const auto lines = [] (int count, const std::function<juce::String (int)>& line)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (line (i) + "&#10;").toStdString();
        return juce::String (text);
    };

    juce::StringArray firstSixty (many);
    firstSixty.removeRange (60, 10);

    const struct
    {
        const char* what;
        juce::String list;
        juce::StringArray expected;
    } cases[] = {
        { "good files around 100,000 missing ones",
          lines (100002, [&] (int i) { return i == 0 ? a : i == 100001 ? b : folder.path ("missing-" + juce::String (i) + ".wav"); }),
          { a, b } },
        { "100,000 lines naming two files, one of them spelled two ways",
          lines (100000, [&] (int i) { return i % 3 == 0 ? a : i % 3 == 1 ? folder.path ("sub/../a.wav") : b; }),
          { a, b } },
        // The loader places at most 60: the list's first 60 files are loaded, not none.
        { "more files than the BIN holds", many.joinIntoString ("&#10;"), firstSixty },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeProcessor();
        const auto blob = blobFromText (documentXml ("selectedSampleFiles=\"" + c.list + "\"", ""));
        EXPECT_LT (secondsToRun ([&] { restoreState (*p, blob); }), stallBoundSeconds);

        auto loaded = p->getSelectedSampleFiles();
        auto expected = c.expected;
        loaded.sort (false);
        expected.sort (false);
        EXPECT_EQ (loaded, expected);
    }
}

TEST_F (StateTest, LongCellListsRestoreTheCellsThatWin)
{
    const auto a = hit ("a.wav", 0.3f), b = hit ("b.wav", 0.6f), c = hit ("c.wav", 0.9f);
    ASSERT_TRUE (folder.file ("junk.wav").replaceWithText ("RIFF but not really"));

    std::string cells;
    const auto add = [&cells] (int column, int row, const juce::String& path)
    {
        cells += cellXml ("col=\"" + juce::String (column) + "\" row=\"" + juce::String (row) + "\"", path).toStdString();
    };

    // 20,000 names of one file (links, so each is a file of its own name) over the 12 places of the
    // last row: only the last one of each place is decoded.
    const auto links = folder.getFolder().getChildFile ("links");
    ASSERT_TRUE (links.createDirectory());
    std::vector<std::string> expected (12);
    for (int i = 0; i < 20000; ++i)
    {
        const auto name = "link-" + juce::String (i) + ".wav";
        ASSERT_EQ (0, ::link (a.toRawUTF8(), links.getChildFile (name).getFullPathName().toRawUTF8()));
        add (i % 12, 4, links.getChildFile (name).getFullPathName());
        expected[(size_t) (i % 12)] = (juce::String (i % 12) + ",4 " + name + " 1 0").toStdString();
    }

    // 80,000 missing files over all 60 places, before and after the files that exist: a later entry
    // whose file is missing or does not decode never replaces an earlier one.
    add (0, 0, a);
    add (2, 0, a);
    for (int i = 0; i < 80000; ++i)
        add (i % 12, i % 5, folder.path ("missing-" + juce::String (i) + ".wav"));
    add (1, 0, b);
    add (2, 0, c);
    add (3, 0, c);
    add (3, 0, folder.path ("junk.wav"));

    auto p = makeProcessor();
    const auto blob = blobFromText (documentXml ("", oneSlotMatrix ("", juce::String (cells))));
    EXPECT_LT (secondsToRun ([&] { restoreState (*p, blob); }), stallBoundSeconds);

    expected.insert (expected.begin(), { "0,0 a.wav 1 0", "1,0 b.wav 1 0", "2,0 c.wav 1 0", "3,0 c.wav 1 0" });
    EXPECT_EQ (filledCells (*p, 0, false), expected);
    EXPECT_EQ (currentTable (*p, 0)[(size_t) cellIndex (2, 0)].sample, currentTable (*p, 0)[(size_t) cellIndex (3, 0)].sample);
}

TEST_F (StateTest, ASavedLinkIdInUseIsReplacedAndADefaultNameFollowsIt)
{
    auto original = makeProcessor();
    const auto savedId = original->getInstanceLinkId();
    const auto defaultName = Registry::defaultLinkName (savedId);

    const struct
    {
        juce::String savedId, savedName;
        bool regenerated;
        bool defaultNameAfter;      // else the saved name
    } cases[] = {
        { Registry::toHexId (savedId), defaultName, true, true },
        { Registry::toHexId (savedId), "  ", true, true },
        { Registry::toHexId (savedId), "", true, true },
        { Registry::toHexId (savedId), "Snare Top", true, false },
        { Registry::toHexId (savedId), defaultName.toLowerCase(), true, false },
        { "0", "Room", false, false },
        { "zz", "Room", false, false },
        { "", "", false, true },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        const auto ownId = p->getInstanceLinkId();
        restoreState (*p, blobFromText (documentXml ("instanceLinkId=\"" + c.savedId + "\" instanceLinkName=\"" + c.savedName + "\"", "")));

        const auto id = p->getInstanceLinkId();
        EXPECT_NE (id, savedId) << c.savedId << " " << c.savedName;
        EXPECT_NE (id, 0u);
        if (! c.regenerated)
        {
            EXPECT_EQ (id, ownId) << c.savedId;
        }
        EXPECT_EQ (p->getInstanceLinkName(), c.defaultNameAfter ? Registry::defaultLinkName (id) : c.savedName.trim())
            << c.savedId << " \"" << c.savedName << "\"";
    }

    // Once the original is gone, the saved id is free and taken as it is.
    original.reset();
    auto p = makeProcessor();
    restoreState (*p, blobFromText (documentXml ("instanceLinkId=\"" + Registry::toHexId (savedId) + "\"", "")));
    EXPECT_EQ (p->getInstanceLinkId(), savedId);
    EXPECT_EQ (p->getInstanceLinkName(), defaultName);
}

TEST_F (StateTest, TheLinkSelectionIsReadPieceByPiece)
{
    auto p = makeProcessor();
    const auto own = Registry::toHexId (p->getInstanceLinkId());
    restoreState (*p, blobFromText (documentXml ("selectedInstanceLinkIds=\"1a, 0,zz ,2B,1A," + own + "\"", "")));
    EXPECT_EQ (p->getSelectedLinkIds(), std::vector<uint64_t> ({ 0x1Aull, 0x2Bull }));

    restoreState (*p, blobFromText (documentXml ("", "")));
    EXPECT_TRUE (p->getSelectedLinkIds().empty());
}

TEST_F (StateTest, TheUiScaleAndSampleOptionsRestoreWithTheirDefaults)
{
    auto p = makeProcessor();
    p->setSampleAutoTrim (true);
    p->setSampleAutoPhase (false);
    p->setUiScalePreset (1);

    restoreState (*p, blobFromText (documentXml ("uiScalePreset=\"7\" sampleAutoTrim=\"0\" sampleAutoPhase=\"1\"", "")));
    EXPECT_EQ (p->getInstanceUiScalePreset(), 2);
    EXPECT_EQ (NewProjectAudioProcessor::getUserSettings().getUiScalePreset(), 2);
    EXPECT_FALSE (p->getSampleAutoTrim());
    EXPECT_TRUE (p->getSampleAutoPhase());

    // Missing: the process-wide preset stays, the options go to their defaults.
    p->setSampleAutoTrim (true);
    p->setSampleAutoPhase (false);
    restoreState (*p, blobFromText (documentXml ("", "")));
    EXPECT_EQ (p->getInstanceUiScalePreset(), 2);
    EXPECT_FALSE (p->getSampleAutoTrim());
    EXPECT_TRUE (p->getSampleAutoPhase());

    restoreState (*p, blobFromText (documentXml ("uiScalePreset=\"-3\"", "")));
    EXPECT_EQ (p->getInstanceUiScalePreset(), 0);
}

TEST_F (StateTest, RestoresRunWhileTheAudioThreadPlays)
{
    auto source = makeProcessor();
    ASSERT_TRUE (source->loadSamplesIntoActiveSlot ({ hit ("kick_v1.wav", 0.3f), hit ("kick_v4.wav", 0.7f) }, nullptr, true));
    const auto blob = saveState (*source);
    source.reset();

    auto p = makePreparedProcessor (44100.0, 256);
    const auto input = makeDrumTrack (44100.0, 4096, makeGroove (44100.0, 1));
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        int position = 0;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, position, 256);
            p->processBlock (block, midi);
            position = (position + 256) % (input.getNumSamples() - 256);
        }
    });

    for (int i = 0; i < 6; ++i)
    {
        restoreState (*p, blob);
        restoreState (*p, blobFromText (documentXml ("", "<matrixState/>")));
    }
    restoreState (*p, blob);

    stop.store (true);
    audio.join();
    EXPECT_EQ (filledCells (*p, 0, false).size(), 2u);
}

//==============================================================================
// Cells whose file does not load at a restore: a sample drive not mounted yet, a folder renamed, a
// damaged file.

// A document as every version writes it: slot 0 in the given mode, one table of three cells, the middle
// one disabled and placed by hand.
juce::String threeCellDocument (const juce::String& first, const juce::String& middle, const juce::String& last, bool manual)
{
    return documentXml ("", oneSlotMatrix (manual ? "mode=\"1\"" : "",
                                           cellXml ("col=\"2\" row=\"0\" enabled=\"1\" source=\"1\"", first)
                                               + cellXml ("col=\"5\" row=\"1\" enabled=\"0\" source=\"3\"", middle)
                                               + cellXml ("col=\"8\" row=\"0\" enabled=\"1\" source=\"2\"", last),
                                           manual ? "manual" : "auto"));
}

// The cells that name a file which does not load keep their places, flags and paths through the restore
// and into every later save, written as every other cell; they play nothing; and a restore of that state
// once the files are back loads the whole kit.
TEST_F (StateTest, CellsWhoseFilesDoNotLoadKeepTheirPlacesIntoEverySave)
{
    const auto fixtures = juce::File (VANTRELO_TEST_FIXTURES_DIR);
    const auto putAway = [] (const juce::File& f) { return f.moveFileTo (f.getSiblingFile ("away.bin")); };

    const struct
    {
        const char* what;
        std::function<bool (const juce::File&)> spoil;
        const char* problem;
    } cases[] = {
        { "moved away", putAway, "missing" },
        { "a folder in its place", [&] (const juce::File& f) { return putAway (f) && f.createDirectory(); }, "missing" },
        { "a header that fails validation",
          [&] (const juce::File& f) { return putAway (f) && fixtures.getChildFile ("damaged-many-channels.wav").copyFileTo (f); },
          "unreadable" },
        { "bytes no reader decodes", [&] (const juce::File& f) { return putAway (f) && f.replaceWithText ("RIFF but not really"); },
          "unreadable" },
    };

    const auto first = hit ("kick_v1.wav", 0.3f), middle = hit ("kick_v2.wav", 0.5f), last = hit ("kick_v3.wav", 0.8f);
    const juce::File spoiled (middle);

    for (const auto& c : cases)
    {
        for (const auto manual : { false, true })
        {
            SCOPED_TRACE (std::string (c.what) + (manual ? ", manual table" : ", automatic table"));
            const std::string table = manual ? "manual" : "auto";
            ASSERT_TRUE (c.spoil (spoiled));

            auto p = makeProcessor();
            restoreState (*p, blobFromText (threeCellDocument (first, middle, last, manual)));
            EXPECT_EQ (filledCells (*p, 0, manual), std::vector<std::string> ({ "2,0 kick_v1.wav 1 1", "8,0 kick_v3.wav 1 2" }));
            EXPECT_EQ (unloadedCells (*p, 0, manual), std::vector<std::string> ({ "5,1 kick_v2.wav 0 3 " + std::string (c.problem) }));
            EXPECT_EQ (p->getMatrixCell (0, 5, 1).path, middle);

            // It plays nothing: the playback table holds the two samples that loaded, and the file list
            // only their files.
            const auto published = p->getPublishedLayerSet (0);
            ASSERT_NE (published, nullptr);
            for (int layer = 0; layer < matrixLayers; ++layer)
                EXPECT_EQ (published->layers[(size_t) layer].samples.size(), layer == 2 || layer == 8 ? 1u : 0u) << layer;
            EXPECT_EQ (p->getSelectedSampleFiles(), juce::StringArray (first, last));

            // What the editor tells.
            const auto unloaded = p->getUnloadedSampleFiles();
            EXPECT_EQ (unloaded.count(), 1);
            EXPECT_EQ (unloaded.missing, std::string (c.problem) == "missing" ? 1 : 0);
            EXPECT_EQ (unloaded.firstPath, middle);

            // The saved state names all three cells with the same elements and attributes as always.
            const auto blob = saveState (*p);
            juce::StringArray attributes;
            EXPECT_EQ (savedCells (blob, &attributes), std::vector<std::string> ({ "0 " + table + " 2,0 kick_v1.wav 1 1",
                                                                                   "0 " + table + " 8,0 kick_v3.wav 1 2",
                                                                                   "0 " + table + " 5,1 kick_v2.wav 0 3" }));
            EXPECT_EQ (attributes, juce::StringArray ("cell: col,row,enabled,source,path"));

            // Restored and saved again while the file still does not load: the same kit.
            auto q = makeProcessor();
            restoreState (*q, blob);
            EXPECT_EQ (savedCells (saveState (*q)), savedCells (blob));

            // The file is back: the whole kit loads.
            ASSERT_TRUE (spoiled.deleteRecursively() && spoiled.getSiblingFile ("away.bin").moveFileTo (spoiled));
            auto r = makeProcessor();
            restoreState (*r, blob);
            EXPECT_EQ (filledCells (*r, 0, manual),
                       std::vector<std::string> ({ "2,0 kick_v1.wav 1 1", "8,0 kick_v3.wav 1 2", "5,1 kick_v2.wav 0 3" }));
            EXPECT_TRUE (unloadedCells (*r, 0, manual).empty());
            EXPECT_EQ (r->getUnloadedSampleFiles().count(), 0);
        }
    }
}

// A cell whose file did not load is never auditioned (a request for it would play another row's sample)
// and counts for nothing in the velocity layers' levels.
TEST_F (StateTest, ACellWhoseFileDidNotLoadPlaysNothingAndIsNotAuditioned)
{
    const auto quiet = hit ("quiet.wav", 0.2f), loud = hit ("loud.wav", 0.8f);
    auto p = makeProcessor();
    restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("", cellXml ("col=\"0\" row=\"0\"", folder.path ("gone.wav"))
                                                                         + cellXml ("col=\"0\" row=\"1\"", quiet)
                                                                         + cellXml ("col=\"3\" row=\"0\"", loud)))));

    const auto gone = p->getMatrixCell (0, 0, 0);
    EXPECT_TRUE (gone.isUnloaded());
    EXPECT_FALSE (gone.isLoaded());
    EXPECT_EQ (gone.numFrames, 0);
    EXPECT_FLOAT_EQ (gone.rms, 0.0f);

    const auto& request = p->getAuditionRequest();
    ASSERT_FALSE (request.pending.load());
    p->requestAudition (0, 0, 0);
    EXPECT_FALSE (request.pending.load()) << "a cell whose file did not load is auditioned";
    p->requestAudition (0, 0, 1);
    EXPECT_TRUE (request.pending.load());
    EXPECT_EQ (request.layer.load(), 0);
    EXPECT_EQ (request.index.load(), 0);

    const auto table = p->getPublishedLayerSet (0);
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->layers[0].rows, std::vector<int> ({ 1 }));
    const auto quietRms = p->getMatrixCell (0, 0, 1).rms, loudRms = p->getMatrixCell (0, 3, 0).rms;
    EXPECT_FLOAT_EQ (table->layers[0].averageLevel, quietRms);
    EXPECT_FLOAT_EQ (table->layerLevels[0], quietRms / loudRms);
    EXPECT_FLOAT_EQ (table->layerLevels[3], 1.0f);
    EXPECT_EQ (p->getMatrixDimensions(), std::make_pair (12, 5));
}

// An edit that puts another sample in the place of a cell whose file did not load, clears it or clears the
// table removes it as it removes any cell, with an undo step; a load keeps it (in manual mode it holds its
// cell; a load of its file once the file is back fills it in place).
TEST_F (StateTest, EditsOverACellWhoseFileDidNotLoadRemoveItWithUndo)
{
    const auto a = hit ("a.wav", 0.3f), b = hit ("b.wav", 0.6f), c = hit ("c.wav", 0.9f);
    const auto m = folder.path ("m.wav");
    auto p = makeProcessor();
    restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("mode=\"1\"", cellXml ("col=\"0\" source=\"3\"", a)
                                                                                   + cellXml ("col=\"1\" enabled=\"0\" source=\"3\"", m)
                                                                                   + cellXml ("col=\"2\" source=\"3\"", b),
                                                                    "manual"))));
    const std::vector<std::string> kept { "1,0 m.wav 0 3 missing" };
    ASSERT_EQ (unloadedCells (*p, 0, true), kept);

    const auto undoesTo = [&] (const char* what, const std::vector<std::string>& unloadedAfterEdit)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (unloadedCells (*p, 0, true), unloadedAfterEdit);
        EXPECT_EQ (undoDepth (*p, 0), 1u);
        EXPECT_TRUE (p->undoMatrixChange (0));
        EXPECT_EQ (unloadedCells (*p, 0, true), kept);
        EXPECT_EQ (filledCells (*p, 0, true), std::vector<std::string> ({ "0,0 a.wav 1 3", "2,0 b.wav 1 3" }));
    };

    EXPECT_TRUE (p->clearMatrixCell (0, 1, 0));
    EXPECT_FALSE (p->getMatrixCell (0, 1, 0).hasSample);
    undoesTo ("cleared", {});

    EXPECT_TRUE (p->moveMatrixCell (0, 0, 0, 1, 0, true));
    EXPECT_EQ (filledCells (*p, 0, true), std::vector<std::string> ({ "0,0 a.wav 1 3", "1,0 a.wav 1 3", "2,0 b.wav 1 3" }));
    undoesTo ("another sample copied onto it", {});

    EXPECT_TRUE (p->moveMatrixCell (0, 1, 0, 3, 2, false));
    undoesTo ("moved", { "3,2 m.wav 0 3 missing" });

    EXPECT_TRUE (p->clearSlotCells (0));
    undoesTo ("the table cleared", {});

    EXPECT_TRUE (p->loadSamplesIntoActiveSlot ({ a }, nullptr, true));
    undoesTo ("the table replaced by a load", {});

    // An added file goes into a free cell; the cell keeps its place.
    EXPECT_TRUE (p->loadSamplesIntoActiveSlot ({ c }, nullptr, false));
    EXPECT_EQ (filledCells (*p, 0, true), std::vector<std::string> ({ "0,0 a.wav 1 3", "2,0 b.wav 1 3", "0,1 c.wav 1 3" }));
    undoesTo ("a file added", kept);

    // Its file back and added: it fills its cell in place, keeping its flags. Undoing that puts the cell back
    // as the step holds it, and its file, there now, loads.
    hit ("m.wav", 0.5f);
    EXPECT_TRUE (p->loadSamplesIntoActiveSlot ({ m }, nullptr, false));
    const std::vector<std::string> allLoaded { "0,0 a.wav 1 3", "1,0 m.wav 0 3", "2,0 b.wav 1 3" };
    EXPECT_EQ (filledCells (*p, 0, true), allLoaded);
    EXPECT_EQ (undoDepth (*p, 0), 1u);
    EXPECT_TRUE (p->undoMatrixChange (0));
    EXPECT_TRUE (unloadedCells (*p, 0, true).empty());
    EXPECT_EQ (filledCells (*p, 0, true), allLoaded);
}

// The automatic table is arranged from the samples' audio, which a cell whose file did not load lacks: an
// arrangement (an added file, a priority, a switch of mode) keeps it in its place when the arrangement
// leaves that free, else in the first free cell, layer by layer; a load that leaves no room for it fails.
TEST_F (StateTest, ArrangementsKeepTheCellsWhoseFileDidNotLoad)
{
    {
        const auto rr1 = hit ("kick_v1_rr1.wav", 0.3f), v2 = hit ("kick_v2_rr1.wav", 0.6f), v3 = hit ("kick_v3_rr1.wav", 0.9f);
        auto p = makeProcessor();
        restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("", cellXml ("col=\"0\" row=\"0\" source=\"1\"", rr1)
                                                                             + cellXml ("col=\"0\" row=\"1\" source=\"1\"", folder.path ("kick_v1_rr2.wav"))
                                                                             + cellXml ("col=\"1\" row=\"0\" source=\"1\"", v2)))));
        const std::vector<std::string> kept { "0,1 kick_v1_rr2.wav 1 1 missing" };

        EXPECT_TRUE (p->loadSamplesIntoActiveSlot ({ v3 }, nullptr, false));
        EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ "0,0 kick_v1_rr1.wav 1 1", "1,0 kick_v2_rr1.wav 1 1",
                                                                          "2,0 kick_v3_rr1.wav 1 1" }));
        EXPECT_EQ (unloadedCells (*p, 0, false), kept);

        p->setSlotPriority (0, 1);
        EXPECT_EQ (unloadedCells (*p, 0, false), kept);

        EXPECT_TRUE (p->setSlotMode (0, 1).isEmpty());
        EXPECT_EQ (unloadedCells (*p, 0, true), std::vector<std::string> ({ "0,1 kick_v1_rr2.wav 1 3 missing" }));
        EXPECT_TRUE (p->setSlotMode (0, 0).isEmpty());
        EXPECT_EQ (unloadedCells (*p, 0, false), std::vector<std::string> ({ "0,1 kick_v1_rr2.wav 1 3 missing" }));
        EXPECT_EQ (filledCells (*p, 0, false).size(), 3u);

        // Back to manual after another file came in: the manual table is made again from the automatic one,
        // keeping its placements, the cell's among them.
        EXPECT_TRUE (p->loadSamplesIntoActiveSlot ({ hit ("kick_v4_rr1.wav", 0.95f) }, nullptr, false));
        EXPECT_TRUE (p->setSlotMode (0, 1).isEmpty());
        EXPECT_EQ (unloadedCells (*p, 0, true), std::vector<std::string> ({ "0,1 kick_v1_rr2.wav 1 3 missing" }));
        EXPECT_EQ (filledCells (*p, 0, true).size(), 4u);
    }
    {
        // Arranged by level, the samples that loaded take its place: it goes to the first free cell.
        const auto soft = hit ("soft.wav", 0.2f), hard = hit ("hard.wav", 0.8f), harder = hit ("harder.wav", 0.9f);
        auto p = makeProcessor();
        restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("", cellXml ("col=\"0\" source=\"2\"", soft)
                                                                             + cellXml ("col=\"1\" source=\"2\"", folder.path ("mid.wav"))
                                                                             + cellXml ("col=\"2\" source=\"2\"", hard)))));
        EXPECT_TRUE (p->loadSamplesIntoActiveSlot ({ harder }, nullptr, false));
        EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ "0,0 soft.wav 1 2", "1,0 hard.wav 1 2", "2,0 harder.wav 1 2" }));
        EXPECT_EQ (unloadedCells (*p, 0, false), std::vector<std::string> ({ "0,1 mid.wav 1 2 missing" }));
    }
    {
        // 59 samples and the cell: an added file leaves no room for it, and the load changes nothing.
        auto p = makeProcessor();
        CellTable full;
        for (int i = 0; i < matrixCellCount - 1; ++i)
            full[(size_t) i] = makeTestCell ("/kit/s" + juce::String (i) + ".wav", -1, 0, -40.0f + 0.1f * (float) i);
        full[(size_t) matrixCellCount - 1] = slotMatrix::makeUnloadedCell ("/kit/gone.wav", true, sourceByLevel, CellFileProblem::missing);
        setSlotTables (*p, 0, full, {}, 0);

        LoadReport report;
        EXPECT_FALSE (p->loadSamplesIntoActiveSlot ({ hit ("new.wav", 0.5f) }, &report, false));
        EXPECT_TRUE (report.failed);
        EXPECT_EQ (report.message, "Not enough empty matrix cells.");
        EXPECT_TRUE (currentTable (*p, 0)[(size_t) matrixCellCount - 1].isUnloaded());
        EXPECT_EQ (filledCells (*p, 0, false).size(), 59u);
        EXPECT_EQ (undoDepth (*p, 0), 0u);
    }
}

// The preparation tries the cells whose file did not load again, at any rate: a drive mounted since brings
// them back in place, without an undo step, and the editor is told to look again.
TEST_F (StateTest, APreparationLoadsTheFilesThatCameBack)
{
    const auto a = hit ("a.wav", 0.3f);
    const auto m = folder.path ("m.wav");
    auto p = makePreparedProcessor (44100.0, 256);
    restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("", cellXml ("col=\"0\"", a)
                                                                         + cellXml ("col=\"4\" row=\"2\" enabled=\"0\" source=\"3\"", m)))));
    ASSERT_EQ (unloadedCells (*p, 0, false), std::vector<std::string> ({ "4,2 m.wav 0 3 missing" }));
    const auto notices = p->getUnloadedFilesNoticeCounter();
    const auto table = p->getPublishedLayerSet (0);

    // Still missing: nothing changes.
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (unloadedCells (*p, 0, false), std::vector<std::string> ({ "4,2 m.wav 0 3 missing" }));
    EXPECT_EQ (p->getPublishedLayerSet (0), table);
    EXPECT_EQ (p->getUnloadedFilesNoticeCounter(), notices);

    // Damaged now: told as unreadable, still nothing to play.
    ASSERT_TRUE (juce::File (m).replaceWithText ("RIFF but not really"));
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (unloadedCells (*p, 0, false), std::vector<std::string> ({ "4,2 m.wav 0 3 unreadable" }));

    // Back: it loads in its place with its flags.
    ASSERT_TRUE (juce::File (m).deleteFile());
    hit ("m.wav", 0.6f);
    p->prepareToPlay (44100.0, 256);
    EXPECT_TRUE (unloadedCells (*p, 0, false).empty());
    EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ "0,0 a.wav 1 0", "4,2 m.wav 0 3" }));
    EXPECT_EQ (undoDepth (*p, 0), 0u);
    EXPECT_GT (p->getUnloadedFilesNoticeCounter(), notices);
    EXPECT_EQ (p->getUnloadedSampleFiles().count(), 0);
}

// Undo puts back the cells of its step as they were when it was taken: a cell whose file did not load then
// loads if its file is back now, as the preparation would load it (the mark and the editor's message
// follow), and one whose file is still away stays waiting for it.
TEST_F (StateTest, UndoLoadsACellWhoseFileCameBackSinceItsStep)
{
    const auto a = hit ("a.wav", 0.3f), b = hit ("b.wav", 0.5f);
    const auto m = folder.path ("m.wav"), n = folder.path ("n.wav");
    auto p = makePreparedProcessor (44100.0, 256);
    restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("", cellXml ("col=\"0\"", a) + cellXml ("col=\"1\"", b)
                                                                         + cellXml ("col=\"4\" row=\"2\" source=\"3\"", m)
                                                                         + cellXml ("col=\"6\"", n)))));
    ASSERT_EQ (unloadedCells (*p, 0, false), std::vector<std::string> ({ "6,0 n.wav 1 0 missing", "4,2 m.wav 1 3 missing" }));

    // Another cell cleared: the undo step holds m.wav's cell as it was, not loaded.
    ASSERT_TRUE (p->clearMatrixCell (0, 1, 0));

    // m.wav is back and the host prepares again: it loads.
    hit ("m.wav", 0.6f);
    p->prepareToPlay (44100.0, 256);
    ASSERT_EQ (unloadedCells (*p, 0, false), std::vector<std::string> ({ "6,0 n.wav 1 0 missing" }));
    const auto notices = p->getUnloadedFilesNoticeCounter();

    ASSERT_TRUE (p->undoMatrixChange (0));
    EXPECT_EQ (unloadedCells (*p, 0, false), std::vector<std::string> ({ "6,0 n.wav 1 0 missing" }));
    EXPECT_EQ (filledCells (*p, 0, false), std::vector<std::string> ({ "0,0 a.wav 1 0", "1,0 b.wav 1 0", "4,2 m.wav 1 3" }));
    EXPECT_EQ (p->getMatrixCell (0, 4, 2).fileProblem, CellFileProblem::none);
    EXPECT_GT (p->getUnloadedFilesNoticeCounter(), notices);
    EXPECT_EQ (p->getUnloadedSampleFiles().count(), 1);

    // It plays: the published table holds it.
    const auto table = p->getPublishedLayerSet (0);
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->layers[4].samples.size(), 1u);
}

// The retry of the files that did not load (at each preparation, and after an undo) looks at the disk
// without the slot bank's lock, which an editor's paint takes: every file check finds it free.
TEST_F (StateTest, FilesThatDidNotLoadAreLookedAtWithoutTheSlotBanksLock)
{
    const auto a = hit ("a.wav", 0.3f);
    juce::String cells = cellXml ("col=\"0\"", a);
    for (int i = 1; i < 12; ++i)
        cells += cellXml ("col=\"" + juce::String (i) + "\"", folder.path ("away" + juce::String (i) + ".wav"));

    auto p = makePreparedProcessor (44100.0, 256);
    restoreState (*p, blobFromText (documentXml ("", oneSlotMatrix ("", cells))));
    ASSERT_EQ (p->getUnloadedSampleFiles().count(), 11);
    ASSERT_TRUE (p->clearMatrixCell (0, 0, 0));

    int checks = 0, checksUnderTheLock = 0;
    slotMatrix::onFileProblemChecked = [&] (const juce::String&)
    {
        ++checks;
        bool free = false;
        std::thread ([&]
        {
            free = p->getMatrixMutex().try_lock();
            if (free)
                p->getMatrixMutex().unlock();
        }).join();
        checksUnderTheLock += free ? 0 : 1;
    };

    const struct
    {
        const char* action;
        std::function<void()> run;
    } actions[] = {
        { "an undo", [&] { EXPECT_TRUE (p->undoMatrixChange (0)); } },
        { "a preparation at the same rate", [&] { p->prepareToPlay (44100.0, 256); } },
        { "a preparation at a new rate", [&] { p->prepareToPlay (48000.0, 256); } },
    };

    for (const auto& action : actions)
    {
        checks = checksUnderTheLock = 0;
        action.run();
        EXPECT_GE (checks, 11) << action.action;
        EXPECT_EQ (checksUnderTheLock, 0) << action.action;
    }

    slotMatrix::onFileProblemChecked = nullptr;
    EXPECT_EQ (p->getUnloadedSampleFiles().count(), 11);
}
} // namespace
