#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrelo
{
// What the editor asks of the desktop while it refreshes, and every repaint it requests, in one place, so
// that a test or a benchmark can stand in for the desktop and see what was repainted. Empty functions
// leave the desktop's own answers. Message thread only.
struct EditorSeams
{
    // The main mouse position in screen coordinates (juce::Desktop::getMousePosition by default).
    std::function<juce::Point<int>()> mousePosition;
    // The modifier keys held now (juce::ModifierKeys::getCurrentModifiersRealtime by default).
    std::function<juce::ModifierKeys()> modifiers;
    // The high-resolution clock in milliseconds (juce::Time::getMillisecondCounterHiRes by default).
    std::function<double()> milliseconds;
    // Told of every area (editor coordinates) the editor asks to repaint, before it is repainted.
    std::function<void (juce::Rectangle<int>)> onRepaint;
    // Whether the editor's window can be seen now (by default the editor asks its window, see
    // NewProjectAudioProcessorEditor::isWindowShowing).
    std::function<bool()> windowShowing;

    // [message thread]
    juce::Point<int> getMousePosition() const
    {
        return mousePosition ? mousePosition() : juce::Desktop::getMousePosition();
    }

    // [message thread]
    double getMilliseconds() const
    {
        return milliseconds ? milliseconds() : juce::Time::getMillisecondCounterHiRes();
    }

    // [message thread]
    juce::ModifierKeys getModifiers() const
    {
        return modifiers ? modifiers() : juce::ModifierKeys::getCurrentModifiersRealtime();
    }
};
} // namespace vantrelo
