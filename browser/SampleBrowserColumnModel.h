#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NewProjectAudioProcessorEditor;

namespace vantrelo
{
// The rows of one of the sample browser's four columns (list index 0..3) or of the BIN (list index -1);
// every call goes to the editor. Message thread only.
class SampleBrowserColumnModel : public juce::ListBoxModel
{
public:
    // [message thread]
    SampleBrowserColumnModel (NewProjectAudioProcessorEditor& ownerEditor, int indexOfList) noexcept
        : editor (ownerEditor), listIndex (indexOfList)
    {
    }

    // [message thread]
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    // [any thread]
    NewProjectAudioProcessorEditor& getEditor() const noexcept { return editor; }
    int getListIndex() const noexcept { return listIndex; }

private:
    NewProjectAudioProcessorEditor& editor;
    const int listIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowserColumnModel)
};
} // namespace vantrelo
