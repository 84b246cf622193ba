#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace vantrelo::host
{
// A top-level X11 window that a plug-in view is embedded into ("X11EmbedWindowID"), on a connection
// of its own to the display named by $DISPLAY. Xlib's types stay inside the implementation, so that
// its macros (None, Bool, Status, ...) never meet the VST3 SDK's or JUCE's names.
//
// Every member runs on the one thread that created the window: the host's message thread.
class X11HostWindow final
{
public:
    // How the window holds the display's keyboard focus.
    enum class Keys
    {
        // The window itself has the focus and hears its keys.
        inTheWindow,
        // As a GTK window under a window manager with click-to-focus (Ardour's plug-in windows): its keys
        // are heard in a small window of its own inside it (the focus window) and nowhere else. It takes
        // part in the window manager's "take focus" protocol (WM_TAKE_FOCUS in its WM_PROTOCOLS): told to
        // take the focus, it gives it to its focus window. And the window plays the window manager's part
        // too: a press anywhere in it (the view's windows included) first gives the window itself the
        // focus, as the window manager does on every click, then goes on to the window under the pointer,
        // and once the plug-in has handled the press (onPressPassedOn) the window answers as GTK answers
        // the window manager, moving the focus into its focus window. On a desktop the two answers race
        // the plug-in's handling of the press; here the plug-in always sees the window manager's moment.
        inAFocusWindowWithClickToFocus
    };

    // [message thread] Opens the display and a mapped window of the given size at the screen's
    // top-left corner, waits until the server has mapped it and gives it the display's keyboard focus
    // (or its focus window, see Keys), as a window manager gives it to the window a user works in (a
    // display without one has none to give: its keyboard would follow the pointer). Defines the
    // window-state atoms a window manager would (for a display without one), so open it before the
    // plug-in makes its view. Counts X errors from here on (of every connection in the process: Xlib's
    // error handler is process-wide). isOpen() tells whether it worked; errorMessage() why not.
    X11HostWindow (int width, int height, const juce::String& title, Keys = Keys::inTheWindow);

    // [message thread] Destroys the window and closes the connection.
    ~X11HostWindow();

    // [message thread]
    bool isOpen() const noexcept;
    // [message thread]
    juce::String errorMessage() const;

    // [message thread] The window's id, as "X11EmbedWindowID" hands it to a view.
    uint64_t windowId() const noexcept;

    // [message thread] The file descriptor of the host's own connection, to wait on with poll.
    int connectionFd() const noexcept;

    // [message thread] Resizes the window and waits until the server has done it.
    void resize (int width, int height);

    // [message thread] Unmaps the window, as a host does that closes a plug-in's window but keeps its view
    // attached, or maps it again; waits until the server has done it.
    void setMapped (bool mapped);

    // [message thread] The window's size as the server has it now.
    juce::Rectangle<int> currentBounds() const;

    // [message thread] Where the window's top-left corner is on the screen (its root window), as the
    // server has it now: a point of the window plus this is where a pointer on the screen meets it.
    juce::Point<int> screenPosition() const;

    // [message thread] Reads and handles every event queued on the host's connection; returns how
    // many there were. Tells onViewMapped of the first window mapped inside the window (the view's),
    // onKeyboardFocusInside of the display's keyboard focus entering (true) and leaving (false) the
    // view's windows, and onKey of each key pressed where the window hears its keys (the window itself,
    // or its focus window; its keysym's name, as "space" or "a"): the keys a host's shortcuts would see.
    // With Keys::inAFocusWindowWithClickToFocus it handles presses and WM_TAKE_FOCUS as told there.
    int processPendingEvents();

    std::function<void (uint64_t window)> onViewMapped;
    std::function<void (bool inside)> onKeyboardFocusInside;
    std::function<void (const juce::String& keysym)> onKey;
    // With Keys::inAFocusWindowWithClickToFocus: called once a press has gone on to the window under the
    // pointer (the server has sent it), to let the plug-in handle it before the window moves the focus
    // into its focus window.
    std::function<void()> onPressPassedOn;

    // [message thread] The window that hears the keys while the host has the focus: the focus window
    // with Keys::inAFocusWindowWithClickToFocus, else the window itself.
    uint64_t keysWindowId() const noexcept;

    // [message thread] The window that has the display's keyboard focus now (0 for none, 1 for the
    // window under the pointer), asked on the host's connection.
    uint64_t focusWindow() const;

    // [message thread] Waits until the server has handled every request sent so far, on this
    // connection.
    void sync();

    // [message thread] The window's pixels now (the embedded view's window included), as an RGB image
    // of the window's size. With the server's Composite extension (Xvfb and every desktop server have
    // it) the window is drawn into storage of its own, and these are its pixels even where other
    // windows cover it; without it, what the screen shows of the window. An invalid image when the
    // server refused.
    juce::Image grab();

    // [message thread] How many distinct colours the window's pixels hold now, counting every `step`th
    // pixel of every `step`th line (cheaper than grab() for a check made many times): 1 for the bare
    // window, many once a painted view has reached it.
    int sampledColours (int step);

    // [message thread] (Re)installs the host's X error handler. A plug-in that installs its own
    // handler when its view is attached replaces the host's; calling this afterwards takes it back,
    // so errors keep being counted.
    static void installErrorHandler();

    // [any thread] The number of X errors reported since the first window opened, and the text of the
    // first one.
    static int errorCount() noexcept;
    // [message thread]
    static juce::String firstErrorText();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace vantrelo::host
