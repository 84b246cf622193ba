#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrelo
{
// The UI-scale call-out's content: three rows "100%", "150%", "200%". A click on a row reports it
// through onSelect; the destructor (the box deleting itself and its content) reports through
// onDismiss. Message thread only.
class UiScaleCalloutContent : public juce::Component
{
public:
    static constexpr int numRows = 3;

    // [message thread] selected: the row of the current scale; factor: the editor's scale, limited to 1..2.
    UiScaleCalloutContent (int selected, float factor);
    ~UiScaleCalloutContent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // [message thread] The rectangle of row 0..2 within the content's current size.
    juce::Rectangle<int> getRowBounds (int row) const noexcept;
    // [message thread] The row under the point, or -1.
    int getRowAt (int x, int y) const noexcept;

    int selectedRow = 0;
    int hoveredRow = -1;
    float scale = 1.0f;
    std::function<void (int)> onSelect;
    std::function<void()> onDismiss;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiScaleCalloutContent)
};

// The look of the UI-scale call-out box: a plain rounded box without an arrow. Message thread only.
class UiScaleCalloutLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
    float getCallOutBoxCornerSize (const juce::CallOutBox&) override;

    float scale = 1.0f; // the editor's UI scale factor
};
} // namespace vantrelo
