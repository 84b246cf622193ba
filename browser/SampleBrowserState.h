#pragma once

#include "browser/BrowserFolderListing.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vantrelo
{
// What the sample browser keeps between its operations: the folder it shows, the four columns over the
// folder chain (each entry's kind as it was read when the column was built), the history, the hover and
// the favourites as last read. Held by the sample browser's controller; message thread only.
struct SampleBrowserState
{
    static constexpr int numColumns = 4;

    juce::String currentFolder;                                   // only ever an existing folder
    int firstChainIndex = 0;                                      // chain index of column 0's folder
    std::array<std::vector<browserFiles::Entry>, numColumns> columnEntries;
    std::array<juce::String, numColumns> columnFolders;           // empty beyond the chain
    std::array<int, numColumns> columnSelectedRows { -1, -1, -1, -1 };
    juce::String selectedBrowserFile;
    juce::StringArray browserHistory;                             // newest last
    int activeBrowserList = 0;                                    // -1 the BIN, 0..3 a column
    bool autoPreview = true;
    int hoverColumn = -1, hoverRow = -1;
    bool hoverOnStar = false;
    bool browserRebuilding = false;
    juce::StringArray favourites;                                 // the favourite folders as last read
};
} // namespace vantrelo
