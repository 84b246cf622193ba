// The BIN's entry points on the editor, forwarded to the sample browser's controller and its BinModel
// (browser/SampleBrowserController.h, browser/BinModel.h). Message thread, except the pure helpers.
#include "editor/NewProjectAudioProcessorEditor.h"

using vantrelo::BinModel;
using vantrelo::LoadReport;

//==============================================================================
void NewProjectAudioProcessorEditor::sortFilesByVelocityAndRoundRobin (juce::StringArray& paths)
{
    // These helpers only pass their arguments to BinModel and return its result, reading no editor
    // state.
    BinModel::sortIntoBinOrder (paths);
}

int NewProjectAudioProcessorEditor::indexOfPathIgnoreCase (const juce::StringArray& list, const juce::String& path)
{
    return BinModel::indexOfPathIgnoreCase (list, path);
}

juce::String NewProjectAudioProcessorEditor::formatSampleCount (int n)
{
    return BinModel::formatSampleCount (n);
}

juce::String NewProjectAudioProcessorEditor::formatBinCapacityMessage (int slotsLeft)
{
    return BinModel::formatCapacityMessage (slotsLeft);
}

juce::String NewProjectAudioProcessorEditor::formatSkippedBreakdown (const LoadReport& r)
{
    return BinModel::formatSkippedBreakdown (r);
}

juce::String NewProjectAudioProcessorEditor::formatBinStatusMessage (const LoadReport& r, const juce::String& prefix, int count)
{
    return BinModel::formatStatusMessage (r, prefix, count);
}

juce::String NewProjectAudioProcessorEditor::formatMatrixAddResult (const LoadReport& v, const LoadReport& l, int added, int already)
{
    return BinModel::formatMatrixAddResult (v, l, added, already);
}

//==============================================================================
bool NewProjectAudioProcessorEditor::addFilesToBin (const juce::StringArray& filesToAdd)
{
    // Returns whatever the sample browser's addFiles reports.
    return sampleBrowser.addFiles (filesToAdd);
}

void NewProjectAudioProcessorEditor::addSelectedFilesToBin()
{
    // Every BIN action below forwards to the sample browser, which keeps the BIN's rows and
    // selection; the editor holds none of that state itself.
    sampleBrowser.addSelectedFiles();
}

void NewProjectAudioProcessorEditor::addAllFilesToBin()
{
    sampleBrowser.addAllFiles();
}

void NewProjectAudioProcessorEditor::removeSelectedBinRows()
{
    sampleBrowser.removeSelectedRows();
}

void NewProjectAudioProcessorEditor::clearBin()
{
    sampleBrowser.clearBin();
}

void NewProjectAudioProcessorEditor::loadBinClicked()
{
    sampleBrowser.loadBinClicked();
}

void NewProjectAudioProcessorEditor::refillBinFromActiveSlot()
{
    // Refills the BIN from the active slot through the browser.
    sampleBrowser.refillFromActiveSlot();
}

bool NewProjectAudioProcessorEditor::loadBinIntoMatrix (LoadReport* reportOut)
{
    // reportOut is passed through unchanged, so how a null report is handled is up to the
    // browser's loadBinIntoMatrix.
    return sampleBrowser.loadBinIntoMatrix (reportOut);
}
