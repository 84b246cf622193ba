#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NewProjectAudioProcessorEditor;

namespace vantrelo
{
// The rows of the LINK drop-down: "NONE", then one check row per other instance of the process. The
// editor keeps the rows and paints them; this model only forwards the list's questions. Message thread only.
class InstanceLinkListModel : public juce::ListBoxModel
{
public:
    explicit InstanceLinkListModel (NewProjectAudioProcessorEditor& ownerEditor) noexcept : editor (ownerEditor) {}

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    NewProjectAudioProcessorEditor& getEditor() const noexcept { return editor; }

private:
    NewProjectAudioProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceLinkListModel)
};
} // namespace vantrelo
