#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NewProjectAudioProcessorEditor;

namespace vantrelo
{
// The rows of the LINK drop-down: the other instances this one may link with. Message thread only.
class InstanceLinkListModel : public juce::ListBoxModel
{
public:
    explicit InstanceLinkListModel (NewProjectAudioProcessorEditor& ownerEditor) noexcept : editor (ownerEditor) {}

    int getNumRows() override { return 0; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

    NewProjectAudioProcessorEditor& getEditor() const noexcept { return editor; }

private:
    NewProjectAudioProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceLinkListModel)
};
} // namespace vantrelo
