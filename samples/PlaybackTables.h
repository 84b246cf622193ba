#pragma once

#include "samples/SampleLayer.h"
#include "samples/SlotMatrix.h"

#include <memory>
#include <vector>

namespace vantrelo
{
// The playable samples of one velocity layer, in row order (at most 5), with the rows they came from.
struct VelocityLayer
{
    // The decoded samples themselves, shared with the cells and undo steps that hold them: a sample is
    // immutable once decoded, and the audio thread reads it only through a published table, which is
    // released on the message side (so the last reference to a sample is never dropped there).
    std::vector<std::shared_ptr<const SampleLayer>> samples;
    std::vector<int> rows;              // matrix row 0..4 of each sample
    float averageLevel = 0.0f;          // mean rms of the layer's playable cells; 0 when empty
};

// The read-only playback table of one slot, compiled from its current cell table and never changed
// after publication. A slot with nothing to play publishes no table at all. The processor knows both
// types by the same names.
struct LayerSet
{
    std::vector<VelocityLayer> layers;  // exactly 12, index = velocity layer
    std::vector<float> layerLevels;     // averageLevel relative to the slot's loudest layer, 0..1
    std::vector<float> layerPeaks;      // largest sample peak relative to the slot's largest, 0..1
};

} // namespace vantrelo

namespace vantrelo::playbackTables
{
// [message thread] The playback table of one cell table; null when no cell is playable.
std::shared_ptr<const LayerSet> compileLayerSet (const CellTable& table);

// [message thread] The distinct existing files of a cell table's loaded samples, in index order (paths
// naming the same file are listed once); cells whose file did not load are not listed.
juce::StringArray collectSelectedFiles (const CellTable& table);
} // namespace vantrelo::playbackTables
