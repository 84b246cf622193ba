// The plug-in state that the host saves with a project: the parameter tree, the sample options, the
// instance-link identity, the UI scale and the four slot matrices (file paths and placements, never
// audio). A restore decodes every saved file again and puts each sample back into its saved cell.
//
// Blob: the framework's binary wrapper around one XML document whose root is the parameter tree
// "PARAMETERS" with our attributes, its "PARAM" children, and a "matrixState" child as the last one.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/BinArrangement.h"
#include "samples/DecodedSampleCache.h"
#include "samples/SampleDecoding.h"
#include "samples/SampleReader.h"
#include "samples/SampleValidation.h"
#include "samples/SlotMatrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
namespace sm = vantrelo::slotMatrix;
using SampleLayer = NewProjectAudioProcessor::SampleLayer;
using CellTable = NewProjectAudioProcessor::CellTable;
using SlotMatrix = NewProjectAudioProcessor::SlotMatrix;

constexpr int numSlots = NewProjectAudioProcessor::numSlots;
constexpr int stateFormatVersion = 3;

//==============================================================================
// Element and attribute names of the saved document.
namespace ids
{
const juce::Identifier parameterTree ("PARAMETERS");
const juce::Identifier parameter ("PARAM");
const juce::Identifier parameterValue ("value");

const juce::Identifier selectedSampleFiles ("selectedSampleFiles");
const juce::Identifier selectedSampleFile ("selectedSampleFile");
const juce::Identifier lastDirectory ("lastDirectory");
const juce::Identifier sampleAutoTrim ("sampleAutoTrim");
const juce::Identifier sampleAutoPhase ("sampleAutoPhase");
const juce::Identifier matrixStateVersion ("matrixStateVersion");
const juce::Identifier instanceLinkId ("instanceLinkId");
const juce::Identifier instanceLinkName ("instanceLinkName");
const juce::Identifier uiScalePreset ("uiScalePreset");
const juce::Identifier selectedInstanceLinkIds ("selectedInstanceLinkIds");

const juce::Identifier matrixState ("matrixState");
const juce::Identifier activeSlot ("activeSlot");

const juce::Identifier slot ("slot");
const juce::Identifier index ("index");
const juce::Identifier mode ("mode");
const juce::Identifier priority ("priority");
const juce::Identifier velocityRangeStart ("velocityRangeStart");
const juce::Identifier velocityRangeEnd ("velocityRangeEnd");
const juce::Identifier muted ("muted");

const juce::Identifier state ("state");
const juce::Identifier name ("name");
const char* const autoTableName = "auto";
const char* const manualTableName = "manual";

const juce::Identifier cell ("cell");
const juce::Identifier col ("col");
const juce::Identifier row ("row");
const juce::Identifier enabled ("enabled");
const juce::Identifier source ("source");
const juce::Identifier path ("path");
} // namespace ids

//==============================================================================
// Reading values back. Every attribute of a parsed document is text.

// Leading blanks, an optional sign and the digits up to the first other character (none: 0), as the
// framework reads an int, but saturating instead of wrapping, so a huge number clamps to the nearer
// end of its range rather than landing anywhere in it.
int64_t parseSaturatedInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    const auto negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    constexpr auto limit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (int64_t) (*p - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }

    return negative ? -value : value;
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& id, int defaultValue, int lowest, int highest)
{
    const auto* value = tree.getPropertyPointer (id);
    const auto number = value != nullptr ? parseSaturatedInteger (value->toString()) : (int64_t) defaultValue;
    return (int) std::clamp (number, (int64_t) lowest, (int64_t) highest);
}

// A value in 0..1; text that reads as no number (nan) gives the default.
float readUnitValue (const juce::ValueTree& tree, const juce::Identifier& id, float defaultValue)
{
    const auto value = (float) (double) tree.getProperty (id, (double) defaultValue);
    return std::isnan (value) ? defaultValue : juce::jlimit (0.0f, 1.0f, value);
}

bool readBool (const juce::ValueTree& tree, const juce::Identifier& id, bool defaultValue)
{
    return (bool) tree.getProperty (id, defaultValue);
}

// Paths from a saved state are taken only when they are absolute: nothing is resolved against the
// host's working folder or a home folder. The result is the normalised full path, or empty.
juce::String absolutePathFromState (const juce::String& text)
{
    if (! text.startsWithChar (juce::File::getSeparatorChar()))
        return {};

    return juce::File (text).getFullPathName();
}

// True when a normalised absolute path may be opened as a sample: a supported extension and a regular
// file now. Folders, FIFOs and devices named like samples count as missing: they are never opened.
bool isSampleFileNow (const juce::String& path)
{
    return vantrelo::sampleValidation::hasSupportedExtension (path)
        && vantrelo::sampleReader::isRegularFile (juce::File::createFileWithoutCheckingPath (path));
}

// A saved sample path that may be opened: absolute, a supported extension and a regular file now.
juce::String samplePathFromState (const juce::String& text)
{
    const auto path = absolutePathFromState (text.trim());
    return path.isNotEmpty() && isSampleFileNow (path) ? path : juce::String();
}

// Hashes the text's UTF-8 bytes (juce::String::hash decodes character by character, several times slower).
struct StringHash
{
    size_t operator() (const juce::String& text) const noexcept
    {
        return std::hash<std::string_view>() (std::string_view (text.toRawUTF8()));
    }
};

//==============================================================================
// One cell read back from a saved table; path is the saved text, not checked yet.
struct SavedCellEntry
{
    int column = 0;
    int row = 0;
    bool enabled = true;
    int source = vantrelo::sourceNone;
    juce::String path;
};

// What one restore stages before it installs the four matrices in one step.
struct StagedSlot
{
    int mode = 0;
    int priority = 0;
    float rangeStart = 0.0f;
    float rangeEnd = 1.0f;
    bool muted = false;
    CellTable autoCells;
    CellTable manualCells;
};

// The samples one restore has decoded, by normalised path; null for a file that did not decode. A
// file saved in several cells or tables is decoded once and shared by all of them.
class RestoredSamples
{
public:
    explicit RestoredSamples (NewProjectAudioProcessor& p)
        : cache (p.getDecodedSampleCache()), rate (p.getCurrentSampleRate()), autoTrim (p.getSampleAutoTrim()),
          autoPhase (p.getSampleAutoPhase())
    {
        formats.registerBasicFormats();
       #if VANTRELO_TEST_SEAMS
        onDecoding = p.onRestoreDecoding;
       #endif
    }

    // Decodes the paths not decoded yet. As the loader does, a file that fails is tried once more
    // after the others.
    void decode (const juce::StringArray& paths)
    {
       #if VANTRELO_TEST_SEAMS
        if (onDecoding)
            onDecoding();
       #endif

        juce::StringArray failed;
        for (const auto& path : paths)
            if (samples.find (path) == samples.end() && ! decodeOne (path))
                failed.add (path);

        for (const auto& path : failed)
            decodeOne (path);
    }

    std::shared_ptr<SampleLayer> find (const juce::String& path) const
    {
        const auto found = samples.find (path);
        return found != samples.end() ? found->second : nullptr;
    }

    // True once decode was given the path, whether it decoded or not.
    bool wasTried (const juce::String& path) const { return samples.find (path) != samples.end(); }

private:
    bool decodeOne (const juce::String& path)
    {
        // A file whose sample the processor still holds (restoring the same state again) shares it.
        auto& entry = samples[path];
        entry = cache.decode (formats, path, rate, autoTrim, autoPhase);
        return entry != nullptr;
    }

    vantrelo::DecodedSampleCache& cache;
    juce::AudioFormatManager formats;
    std::map<juce::String, std::shared_ptr<SampleLayer>> samples;
    double rate;
    bool autoTrim, autoPhase;
   #if VANTRELO_TEST_SEAMS
    std::function<void()> onDecoding;
   #endif
};

//==============================================================================
// [message thread or host thread, caller holds the matrix mutex]
// Appends one "state" element named `name` to the slot with a "cell" child for every cell of the table
// that names a file, in index order: the same element for a cell whose file did not load as for any
// other, so that a reader of any version reads it by its own rules (an older one leaves out a file that
// is missing). A cell whose file is missing right now is written all the same: a drive that is
// unmounted while the project is saved must not erase the kit.
void writeCellList (juce::ValueTree& slotTree, const juce::String& name, const CellTable& table)
{
    juce::ValueTree list (ids::state);
    list.setProperty (ids::name, name, nullptr);

    for (int row = 0; row < vantrelo::matrixRows; ++row)
    {
        for (int column = 0; column < vantrelo::matrixLayers; ++column)
        {
            const auto& cell = table[(size_t) vantrelo::cellIndex (column, row)];
            if (! cell.hasSample || cell.path.isEmpty())
                continue;

            const auto source = cell.source >= vantrelo::sourceTagged && cell.source <= vantrelo::sourceManual
                                    ? cell.source
                                    : (int) vantrelo::sourceNone;

            juce::ValueTree entry (ids::cell);
            entry.setProperty (ids::col, column, nullptr);
            entry.setProperty (ids::row, row, nullptr);
            entry.setProperty (ids::enabled, cell.enabled, nullptr);
            entry.setProperty (ids::source, source, nullptr);
            entry.setProperty (ids::path, cell.path, nullptr);
            list.appendChild (entry, nullptr);
        }
    }

    slotTree.appendChild (list, nullptr);
}

// [message thread or host thread]
// Reads one saved table into `target`: every cell whose file exists and decodes goes to its saved
// column and row with its enabled flag and source (a later cell for the same place wins). A place none
// of whose files loads (missing, damaged, refused) keeps its last saved cell as a cell whose file did
// not load: its path, flags and place stay in the kit and in every later save, and a restore once the
// file is back loads it. Paths that are not absolute name no file of ours and are left out. Returns the
// number of cells whose sample loaded. The table read replaces `target` when any of its cells loaded,
// or when it names cells and `target` holds no loaded one (of two tables saved for one place, one
// that loads wins over one that does not).
//
// Only the entry that wins its place is decoded: each place takes its saved entries from the last one
// back and stops at the first whose file decodes, so a table of any length decodes at most one file
// per place (plus those that fail), and looks at the file system once per entry at most.
int restoreCellList (const juce::ValueTree& stateTree, CellTable& target, RestoredSamples& restored)
{
    std::array<std::vector<SavedCellEntry>, (size_t) vantrelo::matrixCellCount> saved;
    bool anyEntry = false;

    for (const auto& child : stateTree)
    {
        if (! child.hasType (ids::cell))
            continue;

        SavedCellEntry entry;
        entry.column = readInt (child, ids::col, 0, 0, vantrelo::matrixLayers - 1);
        entry.row = readInt (child, ids::row, 0, 0, vantrelo::matrixRows - 1);
        entry.enabled = readBool (child, ids::enabled, true);
        entry.source = readInt (child, ids::source, vantrelo::sourceNone, std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max());
        if (entry.source < vantrelo::sourceTagged || entry.source > vantrelo::sourceManual)
            entry.source = vantrelo::sourceNone;
        entry.path = child.getProperty (ids::path).toString();

        saved[(size_t) vantrelo::cellIndex (entry.column, entry.row)].push_back (std::move (entry));
        anyEntry = true;
    }

    if (! anyEntry)
        return 0;

    // For each place, the entry it takes now (counting back from its last one) and that entry's
    // checked path (empty while not checked); a place with no entry left takes none.
    std::array<int, (size_t) vantrelo::matrixCellCount> candidate {};
    std::array<juce::String, (size_t) vantrelo::matrixCellCount> candidatePath;
    for (size_t place = 0; place < saved.size(); ++place)
        candidate[place] = (int) saved[place].size() - 1;

    // Rounds: every place moves back past entries whose file is missing or failed to decode, and the
    // files of the entries they stop at are decoded together. A round that has nothing new to decode
    // is the last; a normal table, whose files all decode, needs one.
    for (;;)
    {
        juce::StringArray toDecode;
        std::unordered_set<juce::String, StringHash> queued;

        for (size_t place = 0; place < saved.size(); ++place)
        {
            auto& index = candidate[place];
            auto& path = candidatePath[place];

            for (; index >= 0; --index, path = {})
            {
                if (path.isEmpty())
                    path = samplePathFromState (saved[place][(size_t) index].path);

                if (path.isNotEmpty() && (! restored.wasTried (path) || restored.find (path) != nullptr))
                    break;
            }

            if (index >= 0 && ! restored.wasTried (path) && queued.insert (path).second)
                toDecode.add (path);
        }

        if (toDecode.isEmpty())
            break;

        restored.decode (toDecode);
    }

    CellTable table;
    for (size_t place = 0; place < saved.size(); ++place)
    {
        if (candidate[place] >= 0)
        {
            const auto& entry = saved[place][(size_t) candidate[place]];
            if (auto sample = restored.find (candidatePath[place]))
                table[place] = sm::makeCell (std::move (sample), entry.enabled, entry.source);

            continue;
        }

        // No file of this place loads: its last entry that names a file stays, without a sample.
        for (auto index = (int) saved[place].size(); --index >= 0;)
        {
            const auto& entry = saved[place][(size_t) index];
            if (const auto path = absolutePathFromState (entry.path.trim()); path.isNotEmpty())
            {
                table[place] = sm::makeUnloadedCell (path, entry.enabled, entry.source, sm::fileProblemNow (path));
                break;
            }
        }
    }

    const auto isLoaded = [] (const auto& c) { return c.isFilled(); };
    const auto loaded = (int) std::count_if (table.begin(), table.end(), isLoaded);
    const auto named = std::any_of (table.begin(), table.end(), [] (const auto& c) { return c.hasSample; });
    if (loaded > 0 || (named && std::none_of (target.begin(), target.end(), isLoaded)))
        sm::moveCellArray (target, table);

    return loaded;
}

// [message thread or host thread, caller holds the sample-loading lock]
// Reads a "matrixState" element and replaces the four slot matrices with what it holds, in one step
// under the slot bank's matrix lock: modes, priorities and both tables, with empty undo histories, and
// the active slot with its file list; then the velocity ranges and mute flags. Slots the element does not
// mention come back empty; cells whose file does not load keep their places without a sample (see
// restoreCellList). Returns true when at least one cell's sample loaded.
bool restoreMatrixState (NewProjectAudioProcessor& p, const juce::ValueTree& tree, RestoredSamples& restored)
{
    if (! tree.isValid())
        return false;

    const auto savedActive = readInt (tree, ids::activeSlot, 0, 0, numSlots - 1);

    const auto& parameters = p.getParameterTree();
    const auto parameterValue = [&parameters] (vantrelo::ParameterId id)
    {
        const auto* value = parameters.getRawParameterValue (id);
        return value != nullptr ? juce::jlimit (0.0f, 1.0f, value->load()) : 0.0f;
    };

    std::array<StagedSlot, numSlots> staged;
    for (auto& s : staged)
    {
        s.rangeStart = parameterValue (vantrelo::ParameterIds::velocityRangeStart);
        s.rangeEnd = parameterValue (vantrelo::ParameterIds::velocityRangeEnd);
    }

    int count = 0;
    int position = 0;
    for (const auto& child : tree)
    {
        const auto m = position++;
        if (! child.hasType (ids::slot))
            continue;

        auto& s = staged[(size_t) readInt (child, ids::index, m, 0, numSlots - 1)];
        s.mode = readInt (child, ids::mode, 0, 0, 2) == 1 ? 1 : 0;
        s.priority = readInt (child, ids::priority, 0, 0, 2) == 1 ? 1 : 0;
        s.rangeStart = readUnitValue (child, ids::velocityRangeStart, s.rangeStart);
        s.rangeEnd = readUnitValue (child, ids::velocityRangeEnd, s.rangeEnd);
        s.muted = readBool (child, ids::muted, false);

        for (const auto& list : child)
        {
            if (! list.hasType (ids::state))
                continue;

            const auto manual = list.getProperty (ids::name).toString() == ids::manualTableName;
            count += restoreCellList (list, manual ? s.manualCells : s.autoCells, restored);
        }
    }

    // The replaced matrices are freed after the lock is released.
    std::array<SlotMatrix, numSlots> previous;
    p.getSlotBank().editAllSlots ([&] (vantrelo::SlotBank::Matrices& matrices, int& activeSlot)
    {
        for (int slot = 0; slot < numSlots; ++slot)
        {
            auto& matrix = matrices[(size_t) slot];
            auto& s = staged[(size_t) slot];
            previous[(size_t) slot] = std::move (matrix);

            matrix = SlotMatrix {};
            sm::moveCellArray (matrix.autoCells, s.autoCells);
            sm::moveCellArray (matrix.manualCells, s.manualCells);
            matrix.mode = s.mode;
            matrix.priority = s.priority;
        }

        activeSlot = savedActive;
        return true;
    });

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& s = staged[(size_t) slot];
        p.setSlotVelocityRange (slot, s.rangeStart, s.rangeEnd);
        p.setSlotMuted (slot, s.muted);
    }

    p.rebuildLayerSets();
    p.resetRoundRobinState();

    return count > 0;
}

// [message thread or host thread]
// The state without a "matrixState" element (written before the matrices existed): the saved file
// list goes into the active slot, or else the single saved file is added to it.
//
// The loader places at most the BIN's 60 samples, so the list hands it no more than that many files:
// the first distinct files of the list that are there now. A list of any length costs one look at the
// file system per distinct path up to that point, and the loader gets what it can place.
void restoreSavedFileList (NewProjectAudioProcessor& p, const juce::String& fileList, const juce::String& singleFile)
{
    if (fileList.isNotEmpty())
    {
        juce::StringArray lines;
        lines.addLines (fileList);

        juce::StringArray files;
        std::unordered_set<juce::String, StringHash> seen;
        for (const auto& line : lines)
        {
            if (files.size() >= vantrelo::binArrangement::maxBinSamples)
                break;

            // Entries naming the same file count once, as the loader counts them.
            if (const auto path = absolutePathFromState (line.trim()); path.isNotEmpty() && seen.insert (path).second
                                                                       && isSampleFileNow (path))
                files.add (path);
        }

        if (! files.isEmpty())
            p.loadSamplesIntoActiveSlot (files, nullptr, true);

        return;
    }

    if (const auto path = samplePathFromState (singleFile); path.isNotEmpty())
        p.loadSamplesIntoActiveSlot (juce::StringArray (path), nullptr, false);
}

// [any thread]
// True when the bytes up to the first NUL (or the end) are well-formed UTF-8: every sequence complete,
// no overlong forms, no surrogates, nothing above U+10FFFF. The framework's text classes take UTF-8 on
// trust, and its XML parser reads past the end of a text whose last sequence announces more bytes than
// are left, so damaged text never reaches it.
bool isWellFormedUtf8 (const uint8_t* bytes, size_t size) noexcept
{
    for (size_t i = 0; i < size && bytes[i] != 0;)
    {
        const auto lead = bytes[i];
        const int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                                        : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
        if (extra < 0 || i + (size_t) extra >= size)
            return false;

        uint32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1fu) : extra == 2 ? (lead & 0x0fu) : (lead & 0x07u);
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3fu);
        }

        const uint32_t shortest = extra == 3 ? 0x10000u : extra == 2 ? 0x800u : 0u;
        if (c < shortest || c > 0x10ffffu || (c >= 0xd800u && c <= 0xdfffu))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

// [any thread]
// True when no element of the document names an attribute twice. Such a document is not well-formed
// XML, and the parameter tree and the parameters would each take a different one of the values.
bool hasUniqueAttributes (const juce::XmlElement& element)
{
    for (int i = 1; i < element.getNumAttributes(); ++i)
        for (int k = 0; k < i; ++k)
            if (element.getAttributeName (i) == element.getAttributeName (k))
                return false;

    for (const auto* child : element.getChildIterator())
        if (! hasUniqueAttributes (*child))
            return false;

    return true;
}

// [any thread]
// The document of a blob, or null when the blob is not one of ours or not whole. Beyond the framework's
// reader, which takes whatever text there is, the blob must hold all the text its header announces and
// the text must end with the root's end: the XML parser accepts a document cut off inside its closing
// tags, and restoring such a document would silently empty the slots that were cut away.
std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto declared = (int64_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declared <= 0 || declared > (int64_t) sizeInBytes - 8)
        return {};

    // Text that is not UTF-8 is no XML document.
    if (! isWellFormedUtf8 (static_cast<const uint8_t*> (data) + 8, (size_t) declared))
        return {};

    // The root's name must match exactly (the framework's tag comparison ignores case, so a root such as
    // "PARAMeTERS" would restore once and then be saved under a name that no longer restores).
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != ids::parameterTree.toString() || ! hasUniqueAttributes (*xml))
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, (int) declared).trimEnd();
    const auto whole = text.endsWith ("</" + ids::parameterTree.toString() + ">")
                       || (text.endsWith ("/>") && xml->getNumChildElements() == 0);
    return whole ? std::move (xml) : nullptr;
}

// The parameter tree's part of a restored document: its "PARAM" children only. A value that reads as
// no number is dropped, so that parameter takes its default instead of NaN.
juce::ValueTree parameterPartOf (const juce::ValueTree& tree)
{
    juce::ValueTree result (tree.getType());

    for (const auto& child : tree)
    {
        if (! child.hasType (ids::parameter))
            continue;

        auto copy = child.createCopy();
        if (const auto* value = copy.getPropertyPointer (ids::parameterValue); value != nullptr && std::isnan ((double) *value))
            copy.removeProperty (ids::parameterValue, nullptr);

        result.appendChild (copy, nullptr);
    }

    return result;
}
} // namespace

//==============================================================================
// [message thread or host thread]
juce::ValueTree NewProjectAudioProcessor::createMatrixStateTree (juce::StringArray& activeSlotFiles)
{
    // The matrices, the active slot and its file list are read in one section of the slot bank's matrix
    // lock, which every change of them holds: the saved list is always the saved active slot's.
    juce::ValueTree matrix (ids::matrixState);
    slotBank.readAllSlots ([&] (const vantrelo::SlotBank::Matrices& matrices, int active, const juce::StringArray& files)
    {
        activeSlotFiles = files;
        matrix.setProperty (ids::activeSlot, active, nullptr);

        for (int slot = 0; slot < numSlots; ++slot)
        {
            const auto& m = matrices[(size_t) slot];
            juce::ValueTree slotTree (ids::slot);
            slotTree.setProperty (ids::index, slot, nullptr);
            slotTree.setProperty (ids::mode, m.mode == 1 ? 1 : 0, nullptr);
            slotTree.setProperty (ids::priority, m.priority == 1 ? 1 : 0, nullptr);
            slotTree.setProperty (ids::velocityRangeStart,
                                  (double) juce::jlimit (0.0f, 1.0f, getSlotVelocityRangeStart (slot)), nullptr);
            slotTree.setProperty (ids::velocityRangeEnd,
                                  (double) juce::jlimit (0.0f, 1.0f, getSlotVelocityRangeEnd (slot)), nullptr);
            slotTree.setProperty (ids::muted, isSlotMuted (slot), nullptr);

            writeCellList (slotTree, ids::autoTableName, m.autoCells);
            writeCellList (slotTree, ids::manualTableName, m.manualCells);
            matrix.appendChild (slotTree, nullptr);
        }
    });
    return matrix;
}

uint64_t NewProjectAudioProcessor::digestKitForHost()
{
    juce::StringArray activeSlotFiles;
    juce::ValueTree kit ("kit");
    kit.appendChild (createMatrixStateTree (activeSlotFiles), nullptr);
    kit.setProperty (ids::sampleAutoTrim, sampleAutoTrim.load(), nullptr);
    kit.setProperty (ids::sampleAutoPhase, sampleAutoPhase.load(), nullptr);
    kit.setProperty (ids::instanceLinkName, getInstanceLinkName(), nullptr);
    juce::StringArray selected;
    for (const auto id : getSelectedLinkIds())
        selected.add (InstanceLinkRegistry::toHexId (id));
    kit.setProperty (ids::selectedInstanceLinkIds, selected.joinIntoString (","), nullptr);
    return (uint64_t) kit.toXmlString().hashCode64();
}

void NewProjectAudioProcessor::tellHostIfStateChanged()
{
    // A restore under way makes its result what the host knows once it ends.
    if (restoresInProgress.load() > 0 || ! hostStateCheckPending.exchange (false))
        return;

    const auto digest = digestKitForHost();
    const auto editInRestore = hostMustHearOfEdit.exchange (false);
    if (kitDigestHostKnows.exchange (digest) != digest || editInRestore)
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void NewProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    using Registry = InstanceLinkRegistry;

    auto tree = parameters.copyState();

    // Only what this version owns is written, in a fixed order: a state restored earlier may have
    // brought its own matrix, attributes this version no longer writes, or other foreign content.
    tree.removeAllProperties (nullptr);
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (! tree.getChild (i).hasType (ids::parameter))
            tree.removeChild (i, nullptr);

    juce::StringArray activeSlotFiles;
    const auto matrix = createMatrixStateTree (activeSlotFiles);

    tree.setProperty (ids::selectedSampleFiles, activeSlotFiles.joinIntoString ("\n"), nullptr);
    tree.setProperty (ids::lastDirectory, getLastDirectory(), nullptr);
    tree.setProperty (ids::sampleAutoTrim, sampleAutoTrim.load(), nullptr);
    tree.setProperty (ids::sampleAutoPhase, sampleAutoPhase.load(), nullptr);
    tree.setProperty (ids::matrixStateVersion, stateFormatVersion, nullptr);
    tree.appendChild (matrix, nullptr);

    juce::StringArray selected;
    for (const auto id : getSelectedLinkIds())
        selected.add (Registry::toHexId (id));

    tree.setProperty (ids::instanceLinkId, Registry::toHexId (getInstanceLinkId()), nullptr);
    tree.setProperty (ids::instanceLinkName, getInstanceLinkName(), nullptr);
    tree.setProperty (ids::uiScalePreset, juce::jlimit (0, UserSettings::maxUiScalePreset, getUserSettings().getUiScalePreset()),
                      nullptr);
    tree.setProperty (ids::selectedInstanceLinkIds, selected.joinIntoString (","), nullptr);

    destData.reset();
    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

// [message thread or host thread]
// Never on the audio thread, which keeps playing the published tables.
void NewProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    using Registry = InstanceLinkRegistry;

    // A blob that is not ours (another root), damaged or cut short changes nothing.
    const auto xml = readStateDocument (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // Everything below runs as one load: no editor load or rate change interleaves with it.
    const auto loading = lockSampleLoading();

    // What the restore leaves is what the host knows of the kit: it is told of no change. An edit another
    // thread made while it ran (the editor's, while the host restores on its own thread) is in the kit
    // the restore leaves but not in what the host restored: the host is told of it once the restore ends.
    restoringThread.store (juce::Thread::getCurrentThreadId());
    ++restoresInProgress;
    const juce::ErasedScopeGuard restoreEnded ([this]
    {
        kitDigestHostKnows.store (digestKitForHost());
        hostStateCheckPending.store (false);
        --restoresInProgress;

        if (editLandedInRestore.exchange (false))
        {
            hostMustHearOfEdit.store (true);
            noteStateChangedForHost();
        }
    });

    // Parameters first: the velocity ranges below are seeded from them.
    parameters.replaceState (parameterPartOf (tree));

    // The sample options before any load, so every load below uses them.
    const auto savedFileList = tree.getProperty (ids::selectedSampleFiles).toString();
    const auto savedSingleFile = tree.getProperty (ids::selectedSampleFile).toString();
    const auto savedDirectory = tree.getProperty (ids::lastDirectory).toString();
    setSampleAutoTrim (readBool (tree, ids::sampleAutoTrim, false));
    setSampleAutoPhase (readBool (tree, ids::sampleAutoPhase, true));

    const auto rangeStart = juce::jlimit (0.0f, 1.0f, params.velocityRangeStart->load());
    const auto rangeEnd = juce::jlimit (0.0f, 1.0f, params.velocityRangeEnd->load());
    for (int slot = 0; slot < numSlots; ++slot)
    {
        setSlotVelocityRange (slot, rangeStart, rangeEnd);
        setSlotMuted (slot, false);
    }

    // Link identity: a saved id that another instance of this process holds (the project opened twice)
    // is replaced by a new one, and a default name follows the new id.
    const auto savedId = Registry::parseHexId (tree.getProperty (ids::instanceLinkId).toString());
    const auto regenerated = adoptInstanceLinkId (savedId);

    auto linkName = tree.getProperty (ids::instanceLinkName).toString();
    if (regenerated && (linkName.trim().isEmpty() || linkName == Registry::defaultLinkName (savedId)))
        linkName = Registry::defaultLinkName (getInstanceLinkId());
    setInstanceLinkName (linkName);

    setUiScalePreset (readInt (tree, ids::uiScalePreset,
                               juce::jlimit (0, UserSettings::maxUiScalePreset, getUserSettings().getUiScalePreset()),
                               0, UserSettings::maxUiScalePreset));

    std::vector<uint64_t> linkedIds;
    for (const auto& piece : juce::StringArray::fromTokens (tree.getProperty (ids::selectedInstanceLinkIds).toString(), ",", ""))
        if (const auto id = Registry::parseHexId (piece); id != 0)
            linkedIds.push_back (id);

    if (linkedIds.empty())
        clearSelectedLinkIds();
    else
        setSelectedLinkIds (linkedIds);

    // The matrices last. When several "matrixState" elements exist, the last one counts. Only a state
    // without one falls back to its file list: a state with matrices says exactly what each slot
    // holds, and a sample the user removed must not come back.
    juce::ValueTree matrix;
    for (const auto& child : tree)
        if (child.hasType (ids::matrixState))
            matrix = child;

    bool matrixRestored = false;
    if (matrix.isValid())
    {
        RestoredSamples restored (*this);
        matrixRestored = restoreMatrixState (*this, matrix, restored);
    }
    else
    {
        restoreSavedFileList (*this, savedFileList, savedSingleFile);
    }

    // After the matrices, so the folder of the files just loaded does not replace the saved one.
    // Without a usable saved folder, restored matrices leave the folder where a load of the same
    // files would (the folder of the active slot's first file).
    if (const auto folder = absolutePathFromState (savedDirectory); folder.isNotEmpty())
    {
        setLastDirectory (folder);
    }
    else if (matrixRestored)
    {
        const auto selected = getSelectedSampleFiles();
        if (! selected.isEmpty())
            if (const auto parent = juce::File (selected[0]).getParentDirectory(); parent.isDirectory())
                setLastDirectory (parent.getFullPathName());
    }

    // Once more at the end: an editor that looked in the middle of the restore looks again, and tells
    // the user of the files that did not load.
    noteKitStateChanged();
    noteUnloadedFilesChecked();
}
