// The processor's playback tables and the active slot's file list, held by the slot bank
// (processor/SlotBank.h): the audio thread's side of taking the tables, and the sample browser's preview.
#include "processor/NewProjectAudioProcessor.h"
#include "samples/PlaybackTables.h"
#include "samples/SampleDecoding.h"

void NewProjectAudioProcessor::rebuildLayerSets()
{
    // Delegates to the slot bank's publish; getPublishedLayerSet and acquireLayerSet below read
    // the tables that the slot bank holds for each slot.
    slotBank.publish();
}

void NewProjectAudioProcessor::refreshActiveSlotView()
{
    slotBank.refreshSelectedFiles();
}

std::shared_ptr<const NewProjectAudioProcessor::LayerSet> NewProjectAudioProcessor::getPublishedLayerSet (int slot) const
{
    return slotBank.getPublished (slot);
}

const NewProjectAudioProcessor::LayerSet* NewProjectAudioProcessor::acquireLayerSet (int slot) noexcept
{
    // The slot bank reports whether the table it hands out differs from the one taken before. Only
    // a change raises resetVoicesRequested; an unchanged table leaves the flag as it is, so an
    // earlier request still stands.
    const auto taken = slotBank.acquire (slot);
    if (taken.changed)
        resetVoicesRequested.store (true);

    return taken.table;
}

juce::StringArray NewProjectAudioProcessor::getSelectedSampleFiles() const
{
    return slotBank.getSelectedFiles();
}

juce::StringArray NewProjectAudioProcessor::getActiveSlotUnloadedFiles() const
{
    return slotBank.getSelectedUnloadedFiles();
}

juce::String NewProjectAudioProcessor::getLastDirectory() const
{
    return slotBank.getLastDirectory();
}

void NewProjectAudioProcessor::setLastDirectory (const juce::String& folder)
{
    slotBank.setLastDirectory (folder);
}

// Passes the processor's preview and its current sample rate to the four-argument overload, so the
// preview is decoded at the rate the processor currently runs.
bool vantrelo::sampleDecoding::loadPreviewFile (NewProjectAudioProcessor& processor, const juce::String& path, juce::String* message)
{
    return loadPreviewFile (processor.getPreview(), processor.getCurrentSampleRate(), path, message);
}

bool NewProjectAudioProcessor::previewFile (const juce::String& path, juce::String* message)
{
    return vantrelo::sampleDecoding::loadPreviewFile (*this, path, message);
}
