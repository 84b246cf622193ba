#pragma once

// Reading the developer debug log's CSV file back in tests, and a temporary folder for it.

#include "processor/DebugCsvLog.h"

#include <vector>

namespace vantrelo::test
{
// A fresh folder under the system's temporary folder, deleted with everything in it at the end.
class DebugLogTempFolder
{
public:
    DebugLogTempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("vantrelo-debug-log-test-" + juce::Uuid().toString()))
    {
        (void) folder.createDirectory();
    }

    ~DebugLogTempFolder() { (void) folder.deleteRecursively(); }

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (DebugLogTempFolder)
};

// The column names of the header line, in order.
inline juce::StringArray debugCsvColumnNames()
{
    return juce::StringArray::fromTokens (juce::String (vantrelo::engine::DebugCsvLog::getHeaderLine()).trimEnd(), ",", "");
}

// The position of a column in a line, -1 when there is no column of that name.
inline int debugCsvColumn (const juce::String& name)
{
    static const auto names = debugCsvColumnNames();
    return names.indexOf (name);
}

// One line of the file, split at its commas.
struct DebugCsvLine
{
    juce::StringArray values;

    const juce::String& operator[] (const char* column) const
    {
        static const juce::String missing ("<no such column>");
        const auto index = debugCsvColumn (column);
        return index >= 0 && index < values.size() ? values.getReference (index) : missing;
    }
    int64_t integer (const char* column) const { return (*this)[column].getLargeIntValue(); }
    bool flag (const char* column) const { return (*this)[column] == "1"; }
};

// The whole file: its raw text, its header line and the lines after it.
struct DebugCsvFile
{
    juce::String text;
    juce::String header;  // without its line feed
    std::vector<DebugCsvLine> lines;
};

inline DebugCsvLine splitDebugCsvLine (const juce::String& line)
{
    return { juce::StringArray::fromTokens (line, ",", "") };
}

// Reads the file; every line must end with a line feed (the last one included).
inline DebugCsvFile readDebugCsv (const juce::File& file)
{
    DebugCsvFile result;
    result.text = file.loadFileAsString();
    juce::StringArray lines;
    lines.addTokens (result.text, "\n", "");
    // addTokens gives an empty last token after the final line feed.
    if (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    if (lines.isEmpty())
        return result;
    result.header = lines[0];
    for (int i = 1; i < lines.size(); ++i)
        result.lines.push_back (splitDebugCsvLine (lines[i]));
    return result;
}
} // namespace vantrelo::test
