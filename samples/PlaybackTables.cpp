/*
 * Builds the shared, read-only layer set that playback reads, and lists the files a cell table
 * uses. compileLayerSet gathers each layer's playable rows and samples and averages their rms. It
 * also takes each layer's peak, then scales levels and peaks across layers so the largest becomes
 * 1. collectSelectedFiles keeps each existing absolute file once, in table order.
 */
#include "samples/PlaybackTables.h"

#include <algorithm>
#include <unordered_set>

namespace vantrelo::playbackTables
{
std::shared_ptr<const LayerSet> compileLayerSet (const CellTable& table)
{
    auto set = std::make_shared<LayerSet>();
    set->layers.resize ((size_t) matrixLayers);
    set->layerLevels.assign ((size_t) matrixLayers, 0.0f);
    set->layerPeaks.assign ((size_t) matrixLayers, 0.0f);

    bool anyPlayable = false;

    for (int layer = 0; layer < matrixLayers; ++layer)
    {
        auto& target = set->layers[(size_t) layer];
        float sumRms = 0.0f;
        float maxPeak = 0.0f;

        for (int row = 0; row < matrixRows; ++row)
        {
            const auto& cell = table[(size_t) cellIndex (layer, row)];
            if (! cell.isPlayable())
                continue;

            sumRms += cell.rms;
            maxPeak = std::max (maxPeak, cell.peak);
            // rows and samples grow together, so index n of one belongs to index n of the other.
            target.rows.push_back (row);
            target.samples.push_back (cell.sample);
        }

        const auto n = target.samples.size();
        if (n > 0)
        {
            anyPlayable = true;
            target.averageLevel = sumRms / (float) n;
            set->layerPeaks[(size_t) layer] = maxPeak;
        }
    }

    // A table with no playable cell gives null rather than an empty set.
    if (! anyPlayable)
        return nullptr;

    float largestLevel = 0.0f;
    float largestPeak = 0.0f;
    for (size_t k = 0; k < set->layers.size(); ++k)
    {
        largestLevel = std::max (largestLevel, set->layers[k].averageLevel);
        largestPeak = std::max (largestPeak, set->layerPeaks[k]);
    }

    for (size_t k = 0; k < set->layers.size(); ++k)
    {
        // Levels are relative: averages of 0.2 and 0.4 become 0.5 and 1.0. A largest value below
        // 1e-6 counts as silence, and then every entry is 0.
        set->layerLevels[k] = largestLevel > 1e-6f ? juce::jlimit (0.0f, 1.0f, set->layers[k].averageLevel / largestLevel) : 0.0f;
        set->layerPeaks[k] = largestPeak > 1e-6f ? juce::jlimit (0.0f, 1.0f, set->layerPeaks[k] / largestPeak) : 0.0f;
    }

    return set;
}

juce::StringArray collectSelectedFiles (const CellTable& table)
{
    juce::StringArray files;
    std::unordered_set<juce::String> listed; // by slotMatrix::fileKey

    for (const auto& cell : table)
    {
        // Only files that loaded: a cell whose file did not load is reported apart (it holds no sample).
        if (! cell.isFilled() || cell.path.isEmpty() || ! juce::File::isAbsolutePath (cell.path)
            || listed.count (slotMatrix::fileKey (cell.path)) > 0 || ! juce::File (cell.path).existsAsFile())
            continue;

        // The key from fileKey, not the raw path, decides whether a file was already listed; the
        // first cell's path is the one added.
        listed.insert (slotMatrix::fileKey (cell.path));
        files.add (cell.path);
    }

    return files;
}
} // namespace vantrelo::playbackTables
