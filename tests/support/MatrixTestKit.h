#pragma once

// Helpers for the slot matrix tests: samples made in memory (for arrangement and table tests) and
// small real sample files written into a temporary folder (for the loader).
#include "processor/NewProjectAudioProcessor.h"
#include "samples/PlaybackTables.h"
#include "samples/SlotMatrix.h"
#include "tests/support/SampleTestFiles.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrelo::test
{
// A decoded sample made in memory: a constant-valued mono buffer whose rms and peak are `level`.
inline std::shared_ptr<SampleLayer> makeSample (const juce::String& path, int velocityTag, int roundRobinTag,
                                                float levelDb, float level = 0.5f, int frames = 64)
{
    auto sample = std::make_shared<SampleLayer>();
    sample->buffer.setSize (1, frames);
    sample->buffer.clear();
    for (int i = 0; i < frames; ++i)
        sample->buffer.setSample (0, i, level);
    sample->sampleRate = 44100.0;
    sample->path = path;
    sample->peak = level;
    sample->rms = level;
    sample->levelDb = levelDb;
    sample->numChannels = 1;
    sample->numFrames = frames;
    sample->durationSeconds = frames / 44100.0;
    sample->velocityTag = velocityTag;
    sample->roundRobinTag = roundRobinTag;
    return sample;
}

inline MatrixCell makeTestCell (const juce::String& path, int velocityTag, int roundRobinTag, float levelDb,
                                float level = 0.5f)
{
    return slotMatrix::makeCell (makeSample (path, velocityTag, roundRobinTag, levelDb, level), true, sourceByLevel);
}

// The paths of a table's cells ("" for empty cells), by index.
inline std::vector<juce::String> tablePaths (const CellTable& table)
{
    std::vector<juce::String> paths;
    for (const auto& cell : table)
        paths.push_back (cell.hasSample ? cell.path : juce::String());
    return paths;
}

// Writes a short mono WAV whose loudness grows with `amplitude` (a decaying burst, so it has a clear
// attack) and returns its full path.
inline juce::String writeHit (const TempFolder& folder, const juce::String& name, float amplitude,
                              double rate = 44100.0, int frames = 2205)
{
    const auto buffer = makeBuffer (1, frames, [=] (int, int i)
    {
        const auto decay = std::exp (-(float) i / 300.0f);
        return amplitude * decay * ((i % 20) < 10 ? 1.0f : -1.0f);
    });

    const auto file = folder.file (name);
    writeAudioFile (file, buffer, rate, 24);
    return file.getFullPathName();
}

// Fills a slot's tables directly (under the processor's matrix mutex) and publishes them.
inline void setSlotTables (NewProjectAudioProcessor& p, int slot, const CellTable& autoCells,
                           const CellTable& manualCells, int mode)
{
    {
        const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
        auto& matrix = p.getSlotMatrix (slot);
        matrix.autoCells = autoCells;
        matrix.manualCells = manualCells;
        matrix.mode = mode;
    }
    p.rebuildLayerSets();
    p.refreshActiveSlotView();
}

inline size_t undoDepth (NewProjectAudioProcessor& p, int slot)
{
    const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
    return p.getSlotMatrix (slot).undoHistory.size();
}

inline CellTable currentTable (NewProjectAudioProcessor& p, int slot)
{
    const std::lock_guard<std::mutex> lock (p.getMatrixMutex());
    return p.getSlotMatrix (slot).currentCells();
}
} // namespace vantrelo::test
