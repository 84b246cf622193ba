#include "platform/PlatformWindowSystem.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <dlfcn.h>

namespace vantrelo::platform
{
namespace
{
// The Xlib functions used here, from the library the framework has loaded already (the plug-in does not
// link it: a host without X never needs it).
struct Xlib
{
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype (&::XQueryPointer) queryPointer = nullptr;
    decltype (&::XQueryTree) queryTree = nullptr;
    decltype (&::XFree) free = nullptr;
    decltype (&::XGetInputFocus) getInputFocus = nullptr;
    decltype (&::XSetInputFocus) setInputFocus = nullptr;
    decltype (&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype (&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype (&::XSync) sync = nullptr;
    decltype (&::XInternAtom) internAtom = nullptr;
    decltype (&::XGetWMProtocols) getWMProtocols = nullptr;
    decltype (&::XSendEvent) sendEvent = nullptr;

    void* library = nullptr;

    Xlib()
    {
        library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;

        const auto load = [this] (auto& function, const char* name)
        { function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (::dlsym (library, name)); };

        load (openDisplay, "XOpenDisplay");
        load (closeDisplay, "XCloseDisplay");
        load (defaultRootWindow, "XDefaultRootWindow");
        load (queryPointer, "XQueryPointer");
        load (queryTree, "XQueryTree");
        load (free, "XFree");
        load (getInputFocus, "XGetInputFocus");
        load (setInputFocus, "XSetInputFocus");
        load (getWindowAttributes, "XGetWindowAttributes");
        load (setErrorHandler, "XSetErrorHandler");
        load (sync, "XSync");
        load (internAtom, "XInternAtom");
        load (getWMProtocols, "XGetWMProtocols");
        load (sendEvent, "XSendEvent");
    }

    ~Xlib()
    {
        if (library != nullptr)
            ::dlclose (library);
    }

    bool isComplete() const noexcept
    {
        return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr && queryPointer != nullptr
               && queryTree != nullptr && free != nullptr && getInputFocus != nullptr && setInputFocus != nullptr
               && getWindowAttributes != nullptr && setErrorHandler != nullptr && sync != nullptr && internAtom != nullptr
               && getWMProtocols != nullptr && sendEvent != nullptr;
    }

    Xlib (const Xlib&) = delete;
    Xlib& operator= (const Xlib&) = delete;
};

int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

struct WindowSystemAccess::Impl
{
    Xlib x;
    Display* display = nullptr;
    bool opened = false;

    // The window that took the focus, and the one that had it before (PointerRoot or None included).
    Window focusTaker = 0;
    Window previousFocus = 0;
    bool holdsFocus = false;

    Display* connection()
    {
        if (! opened)
        {
            opened = true;
            // Only the display that the environment names; with none named, no connection at all.
            const auto* name = std::getenv ("DISPLAY");
            if (name != nullptr && *name != '\0' && x.isComplete())
                display = x.openDisplay (name);
        }
        return display;
    }

    // Whether `inner` is `outer` or lies inside it.
    bool isWithin (Window inner, Window outer)
    {
        const auto root = x.defaultRootWindow (display);
        for (auto w = inner; w != 0 && w != root;)
        {
            if (w == outer)
                return true;
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (x.queryTree (display, w, &rootReturn, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                x.free (children);
            w = parent;
        }
        return false;
    }

    // Whether the window exists and is viewable; an error (a window gone) only answers no.
    bool isViewable (Window w);

    // Whether the window's client takes part in the window manager's "take focus" protocol (its
    // WM_PROTOCOLS name WM_TAKE_FOCUS): told to take the focus, it puts it where it keeps its keys.
    bool takesFocusWhenAsked (Window w);

    // Tells the window's client to take the focus (WM_TAKE_FOCUS, as a window manager tells it).
    void askToTakeFocus (Window w);
};

namespace
{
// While it lives, an error of the connection (a window that went between two requests: another
// application's window under the pointer, the host's window that had the focus) only fails that request:
// it never reaches the process's error handler, which is the host's (a host may end the process on an X
// error it did not expect). The handler is the process's, so the connection is synced at both ends: no
// error of its requests arrives outside, and no other connection's is read inside. Around requests that
// each wait for their reply (which brings their error, inside) on a connection whose earlier requests were
// all answered or synced, the syncs are left out (repliesOnly): they are two more round trips to the
// server, and the refresh tick asks whether its window is viewable every tick.
class IgnoredErrors final
{
public:
    enum class Requests
    {
        any,
        repliesOnly
    };

    IgnoredErrors (const Xlib& xlib, Display* d, Requests r = Requests::any) : x (xlib), display (d), synced (r == Requests::any)
    {
        if (synced)
            x.sync (display, False);
        previous = x.setErrorHandler (ignoreError);
    }

    ~IgnoredErrors()
    {
        if (synced)
            x.sync (display, False);
        x.setErrorHandler (previous);
    }

    IgnoredErrors (const IgnoredErrors&) = delete;
    IgnoredErrors& operator= (const IgnoredErrors&) = delete;

private:
    const Xlib& x;
    Display* display;
    bool synced = true;
    XErrorHandler previous = nullptr;
};
} // namespace

bool WindowSystemAccess::Impl::isViewable (Window w)
{
    // XGetWindowAttributes waits for the replies of both its requests.
    const IgnoredErrors ignored (x, display, IgnoredErrors::Requests::repliesOnly);
    XWindowAttributes attributes {};
    const auto known = x.getWindowAttributes (display, w, &attributes) != 0;
    return known && attributes.map_state == IsViewable;
}

bool WindowSystemAccess::Impl::takesFocusWhenAsked (Window w)
{
    Atom* protocols = nullptr;
    int count = 0;
    if (x.getWMProtocols (display, w, &protocols, &count) == 0)
        return false;
    const auto takeFocus = x.internAtom (display, "WM_TAKE_FOCUS", True);
    auto found = false;
    for (int i = 0; i < count && takeFocus != 0; ++i)
        found = found || protocols[i] == takeFocus;
    if (protocols != nullptr)
        x.free (protocols);
    return found;
}

void WindowSystemAccess::Impl::askToTakeFocus (Window w)
{
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = w;
    message.xclient.message_type = x.internAtom (display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = (long) x.internAtom (display, "WM_TAKE_FOCUS", False);
    message.xclient.data.l[1] = CurrentTime; // after the focus this connection gave away, whatever the client does with it
    x.sendEvent (display, w, False, NoEventMask, &message);
}

WindowSystemAccess::WindowSystemAccess() : impl (std::make_unique<Impl>()) {}

WindowSystemAccess::~WindowSystemAccess()
{
    if (impl->display != nullptr)
        impl->x.closeDisplay (impl->display);
}

bool WindowSystemAccess::isPointerOver (void* window)
{
    auto* display = impl->connection();
    if (display == nullptr || window == nullptr)
        return true;

    // The deepest viewable window under the pointer, from the root down: each level's child is the
    // topmost one that holds the pointer.
    auto& x = impl->x;
    const IgnoredErrors ignored (x, display);
    const auto target = (Window) (uintptr_t) window;
    Window current = x.defaultRootWindow (display);
    for (int depth = 0; depth < 64; ++depth)
    {
        if (current == target)
            return true;
        Window rootReturn = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        if (x.queryPointer (display, current, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask) == 0 || child == 0)
            return false;
        current = child;
    }
    return false;
}

bool WindowSystemAccess::isViewable (void* window)
{
    auto* display = impl->connection();
    if (display == nullptr || window == nullptr)
        return true;
    return impl->isViewable ((Window) (uintptr_t) window);
}

bool WindowSystemAccess::pointerState (PointerState& state, void* window)
{
    auto* display = impl->connection();
    if (display == nullptr)
        return false;

    auto& x = impl->x;
    const auto relativeTo = window != nullptr ? (Window) (uintptr_t) window : x.defaultRootWindow (display);
    // One request that waits for its reply; a window gone only fails it.
    const IgnoredErrors ignored (x, display, IgnoredErrors::Requests::repliesOnly);
    Window rootReturn = 0, child = 0;
    unsigned int mask = 0;
    state.windowX = state.windowY = 0;
    state.onWindowsScreen = x.queryPointer (display, relativeTo, &rootReturn, &child, &state.x, &state.y, &state.windowX, &state.windowY, &mask) != 0;
    if (rootReturn == 0)
        return false; // no such window
    state.altDown = (mask & Mod1Mask) != 0;
    state.anyButtonDown = (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
    return true;
}

bool WindowSystemAccess::takeKeyboardFocus (void* window)
{
    auto* display = impl->connection();
    if (display == nullptr || window == nullptr)
        return false;

    auto& x = impl->x;
    const auto target = (Window) (uintptr_t) window;
    if (! impl->isViewable (target))
        return false;

    const IgnoredErrors ignored (x, display);

    Window focus = 0;
    int revert = 0;
    x.getInputFocus (display, &focus, &revert);

    if (! impl->holdsFocus || impl->focusTaker != target)
    {
        // A focus inside the window already is the window's own (a field that took it before).
        impl->previousFocus = (focus > PointerRoot && impl->isWithin (focus, target)) ? (Window) PointerRoot : focus;
        impl->focusTaker = target;
        impl->holdsFocus = true;
    }

    if (focus <= PointerRoot || ! impl->isWithin (focus, target))
        x.setInputFocus (display, target, RevertToParent, CurrentTime);
    x.sync (display, False);
    return true;
}

void WindowSystemAccess::giveBackKeyboardFocus()
{
    if (! impl->holdsFocus)
        return;
    impl->holdsFocus = false;

    auto* display = impl->connection();
    if (display == nullptr)
        return;

    auto& x = impl->x;
    const IgnoredErrors ignored (x, display);
    Window focus = 0;
    int revert = 0;
    x.getInputFocus (display, &focus, &revert);
    if (focus <= PointerRoot || ! impl->isWithin (focus, impl->focusTaker))
        return; // moved on already

    const auto previous = impl->previousFocus;
    if (previous > PointerRoot && impl->isViewable (previous))
    {
        x.setInputFocus (display, previous, RevertToParent, CurrentTime);

        // A window around the editor's that had the focus as the field took it may have had it only for
        // that moment: a window manager's click-to-focus gives a press's top-level window the focus
        // (even while the focus lies inside it already) and tells its client to take it (WM_TAKE_FOCUS);
        // a client that keeps its keys in a window of its own inside (GTK's focus window, in Ardour and
        // most hosts) then moves the focus there. When the field took the focus between the two, that
        // window was the top-level itself, where no key is heard. Its client is told again, as the window
        // manager told it, and puts the focus where its keys go.
        if (impl->isWithin (impl->focusTaker, previous) && impl->takesFocusWhenAsked (previous))
            impl->askToTakeFocus (previous);
    }
    else
    {
        x.setInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);
    }
    x.sync (display, False);
}

bool WindowSystemAccess::holdsKeyboardFocus() const noexcept
{
    return impl->holdsFocus;
}
} // namespace vantrelo::platform
