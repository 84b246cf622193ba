// The processor's playback tables: compiling the four slots' current tables, publishing them to the audio
// thread and taking them there, and the active slot's file list.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/PlaybackTables.h"
#include "samples/SampleDecoding.h"

void NewProjectAudioProcessor::rebuildLayerSets()
{
    // Whole rebuilds are ordered, so an older compilation can never be published after a newer one.
    const std::lock_guard<std::mutex> publishLock (publishMutex);

    std::array<std::shared_ptr<const LayerSet>, numSlots> tables;
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        for (size_t slot = 0; slot < tables.size(); ++slot)
            tables[slot] = vantrelo::playbackTables::compileLayerSet (slotMatrices[slot].currentCells());
    }

    // Voices started from the tables being replaced stop before they could read the new ones.
    resetVoicesRequested.store (true);
    updateTailLength (tables);

    for (size_t slot = 0; slot < tables.size(); ++slot)
    {
        {
            const std::lock_guard<std::mutex> lock (publishedTablesMutex);
            publishedLayerSets[slot] = tables[slot];
        }
        layerSets[slot].publish (std::move (tables[slot]));
    }

    noteKitStateChanged();
}

void NewProjectAudioProcessor::refreshActiveSlotView()
{
    juce::StringArray files;
    {
        const std::lock_guard<std::mutex> lock (matrixMutex);
        files = vantrelo::playbackTables::collectSelectedFiles (slotMatrices[(size_t) getActiveSlot()].currentCells());
    }

    {
        const std::lock_guard<std::mutex> lock (sampleFilesMutex);
        selectedSampleFiles = std::move (files);
    }
    noteKitStateChanged();
}

std::shared_ptr<const NewProjectAudioProcessor::LayerSet> NewProjectAudioProcessor::getPublishedLayerSet (int slot) const
{
    const std::lock_guard<std::mutex> lock (publishedTablesMutex);
    return publishedLayerSets[(size_t) juce::jlimit (0, numSlots - 1, slot)];
}

const NewProjectAudioProcessor::LayerSet* NewProjectAudioProcessor::acquireLayerSet (int slot) noexcept
{
    const auto index = (size_t) juce::jlimit (0, numSlots - 1, slot);
    const auto* table = layerSets[index].acquire();

    // The previous block's table stays alive until this acquire, so comparing pointers is exact.
    if (table != blockLayerSets[index])
    {
        blockLayerSets[index] = table;
        resetVoicesRequested.store (true);
    }

    return table;
}

juce::StringArray NewProjectAudioProcessor::getSelectedSampleFiles() const
{
    const std::lock_guard<std::mutex> lock (sampleFilesMutex);
    return selectedSampleFiles;
}

juce::String NewProjectAudioProcessor::getLastDirectory() const
{
    const std::lock_guard<std::mutex> lock (sampleFilesMutex);
    return lastDirectory;
}

void NewProjectAudioProcessor::setLastDirectory (const juce::String& folder)
{
    const std::lock_guard<std::mutex> lock (sampleFilesMutex);
    lastDirectory = folder;
}

bool vantrelo::sampleDecoding::loadPreviewFile (NewProjectAudioProcessor& processor, const juce::String& path, juce::String* message)
{
    return loadPreviewFile (processor.getPreview(), processor.getCurrentSampleRate(), path, message);
}

bool NewProjectAudioProcessor::previewFile (const juce::String& path, juce::String* message)
{
    return vantrelo::sampleDecoding::loadPreviewFile (*this, path, message);
}
