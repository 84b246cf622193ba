#pragma once

#include <memory>

// What the editor needs to ask of the window system it is shown by (X11 here) beyond what the framework
// tells: whether the pointer really lies on the editor's window, and the keyboard input focus that a
// text field of the editor borrows from the host while it is open. Hosts embed the editor's window into
// a window of their own; the keyboard focus stays with the host's window (its shortcuts keep working)
// until a text field takes it, and goes back when the field closes.
namespace vantrelo::platform
{
// A connection of its own to the display that DISPLAY names (the framework's stays the framework's),
// opened at first use and closed with the object; Xlib is loaded at run time, as the framework loads it.
// Without a display (none named, or no server there) every question has the answer that changes nothing.
// Message thread only.
class WindowSystemAccess final
{
public:
    // [message thread]
    WindowSystemAccess();
    // [message thread] Closes the connection (the focus stays where it is).
    ~WindowSystemAccess();

    // [message thread] Whether the pointer lies on the window (a native window handle) or on a window
    // inside it, with no other window over it there: the window system's answer now, which needs no
    // enter or exit event (none arrives when a window is closed or hidden under the pointer). True when
    // there is no display to ask or no window.
    bool isPointerOver (void* window);

    // [message thread] Whether the window (a native window handle) can be seen: mapped, and every window
    // above it up to the root mapped too. A window whose top-level window a host has unmapped (a closed
    // plug-in window kept for later) or a window manager has iconified is not. True when there is no
    // display to ask or no window. Asked on this object's own connection, so that the framework's waiting
    // events stay where the host's loop sees them.
    bool isViewable (void* window);

    // Where the pointer is on the screen and relative to a window, in the display's pixels, and what is
    // held.
    struct PointerState
    {
        int x = 0, y = 0;             // on the screen
        int windowX = 0, windowY = 0; // from the window's top-left corner (the screen's without a window)
        bool onWindowsScreen = true;  // false: the pointer is on another screen than the window's
        bool altDown = false, anyButtonDown = false;
    };

    // [message thread] The pointer now, also relative to the window (a native window handle, or none),
    // as the window system has it now: a host may move its window, and the editor's window with it,
    // without telling the window inside it. False when there is no display to ask or the window is gone.
    bool pointerState (PointerState&, void* window = nullptr);

    // [message thread] Gives the keyboard input focus of the display to the window (a native window
    // handle) and waits until the server has done it; the window that had the focus before the first call
    // is kept until giveBackKeyboardFocus. False when there is no display or the window is not viewable.
    bool takeKeyboardFocus (void* window);

    // [message thread] After takeKeyboardFocus: gives the focus back to the window that had it (or to the
    // pointer's window, when the display had no focus window), as long as the focus is still in the window
    // that took it (a click into the host may have moved it already); forgets both either way. A window
    // around the one that took it (the host's top-level window, which a window manager's click-to-focus
    // gives the focus for a moment during the press that opened the field) is also told to take the focus,
    // as the window manager tells it (WM_TAKE_FOCUS, when its client takes part), so that its client puts
    // the focus where its keys go (GTK's focus window inside it).
    void giveBackKeyboardFocus();

    // [message thread] Whether takeKeyboardFocus holds the focus (until giveBackKeyboardFocus).
    bool holdsKeyboardFocus() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace vantrelo::platform
