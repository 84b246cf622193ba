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
    // The main mouse position in screen coordinates (the window system's, asked on a connection of the
    // editor's own, by default; see NewProjectAudioProcessorEditor::readPointerNow).
    std::function<juce::Point<int>()> mousePosition;
    // The modifier keys held now (the window system's, asked as mousePosition is, by default).
    std::function<juce::ModifierKeys()> modifiers;
    // The high-resolution clock in milliseconds (juce::Time::getMillisecondCounterHiRes by default).
    std::function<double()> milliseconds;
    // Told of every area (editor coordinates) the editor asks to repaint, before it is repainted.
    std::function<void (juce::Rectangle<int>)> onRepaint;
    // Whether the pointer really lies on the editor's window, with no other window over it there (the
    // window system's answer by default; no enter or exit event needed).
    std::function<bool()> pointerOnWindow;
    // The desktop's displays, in logical pixels (juce::Desktop's by default).
    std::function<const juce::Array<juce::Displays::Display>&()> displays;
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
    const juce::Array<juce::Displays::Display>& getDisplays() const
    {
        return displays ? displays() : juce::Desktop::getInstance().getDisplays().displays;
    }

    // [message thread]
    juce::ModifierKeys getModifiers() const
    {
        return modifiers ? modifiers() : juce::ModifierKeys::getCurrentModifiersRealtime();
    }
};
} // namespace vantrelo
