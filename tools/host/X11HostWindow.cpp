#include "X11HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <atomic>
#include <bit>
#include <set>

namespace vantrelo::host
{
namespace
{
std::atomic<int> errorsSeen { 0 };

// The first error, kept as numbers: an error handler must not send requests, so the text is looked up
// later.
struct FirstError
{
    std::atomic<bool> kept { false };
    int errorCode = 0, requestCode = 0, minorCode = 0;
    unsigned long resourceId = 0;
} firstError;

int countError (Display*, XErrorEvent* event)
{
    if (errorsSeen.fetch_add (1) == 0)
    {
        firstError.errorCode = event->error_code;
        firstError.requestCode = event->request_code;
        firstError.minorCode = event->minor_code;
        firstError.resourceId = event->resourceid;
        firstError.kept = true;
    }
    return 0; // carry on, as Xlib's default handler (which exits the process) would not
}

// A channel value of a pixel: the bits of one colour mask, scaled to 0..255.
uint8_t channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const auto shift = std::countr_zero (mask);
    const auto bits = std::popcount (mask);
    const auto value = (pixel & mask) >> shift;
    const auto maximum = (1ul << bits) - 1ul;
    return (uint8_t) ((value * 255ul + maximum / 2ul) / maximum);
}
} // namespace

struct X11HostWindow::Impl
{
    Display* display = nullptr;
    Window window = 0;
    Window focusWindow = 0; // with Keys::inAFocusWindowWithClickToFocus
    Atom takeFocus = 0;
    juce::String error;
    bool viewMapped = false;
    bool focusInView = false;

    // The window that hears the keys while the host has the focus.
    Window keysWindow() const { return focusWindow != 0 ? focusWindow : window; }

    // Whether the display's keyboard focus lies in a window inside the host's window other than its
    // focus window: the view's.
    bool isFocusInView()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        if (focus == None || focus == PointerRoot || focus == window || focus == focusWindow)
            return false;
        for (auto w = focus; w != 0 && w != DefaultRootWindow (display);)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                XFree (children);
            if (parent == window)
                return true;
            w = parent;
        }
        return false;
    }

    // A press in the window, while the pointer is frozen by the window's grab: what a window manager
    // with click-to-focus does (the window takes the focus, and the press goes on to the window under
    // the pointer), then, once the plug-in has handled the press, what a GTK window does when the window
    // manager tells it to take the focus: its focus window takes it, at the press's time. The server
    // ignores that request when the focus has changed in a later millisecond since (a text field that took
    // it); within the same millisecond the last request wins, an accident of timing that the host leaves
    // out by not asking once the focus has moved on from the window.
    void handleGrabbedPress (const XButtonEvent& press, const std::function<void()>& pressPassedOn)
    {
        XSetInputFocus (display, window, RevertToParent, press.time);
        XAllowEvents (display, ReplayPointer, press.time);
        XSync (display, False);
        if (pressPassedOn)
            pressPassedOn();
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        if (focus == window)
            XSetInputFocus (display, focusWindow, RevertToParent, press.time);
        XSync (display, False);
    }

    // Blocks until an event of the given type for the window arrives (the others stay queued).
    void waitFor (int type)
    {
        XEvent event;
        XWindowEvent (display, window, StructureNotifyMask, &event);
        while (event.type != type)
            XWindowEvent (display, window, StructureNotifyMask, &event);
    }
};

X11HostWindow::X11HostWindow (int width, int height, const juce::String& title, Keys keys) : impl (std::make_unique<Impl>())
{
    // A host's connections may be used from more than one thread; Xlib needs to know before the first.
    XInitThreads();
    installErrorHandler();

    impl->display = XOpenDisplay (nullptr);
    if (impl->display == nullptr)
    {
        impl->error = "cannot open the X display (is DISPLAY set?)";
        return;
    }

    // The atoms that a desktop's window manager defines (ICCCM and EWMH). JUCE's windows look these
    // up without creating them and use them as they are: on an X server without a window manager
    // (Xvfb) they are missing, and every property request that names one is a BadAtom error.
    // Defining them here gives the plug-in the display it meets on a desktop.
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
                        "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (impl->display, name, False);

    const auto screen = DefaultScreen (impl->display);
    impl->window = XCreateSimpleWindow (impl->display, RootWindow (impl->display, screen), 0, 0,
                                        (unsigned int) juce::jmax (1, width), (unsigned int) juce::jmax (1, height), 0,
                                        BlackPixel (impl->display, screen), BlackPixel (impl->display, screen));
    XStoreName (impl->display, impl->window, title.toRawUTF8());
    // A window manager closes the window by asking, not by killing the connection; with a focus window
    // it also tells the window to take the focus.
    impl->takeFocus = XInternAtom (impl->display, "WM_TAKE_FOCUS", False);
    Atom protocols[] = { XInternAtom (impl->display, "WM_DELETE_WINDOW", False), impl->takeFocus };
    XSetWMProtocols (impl->display, impl->window, protocols, keys == Keys::inAFocusWindowWithClickToFocus ? 2 : 1);
    XSelectInput (impl->display, impl->window, StructureNotifyMask | ExposureMask);

    // GTK's focus window: one pixel, outside the window's area, where nothing is drawn or pressed.
    if (keys == Keys::inAFocusWindowWithClickToFocus)
    {
        XSetWindowAttributes attributes {};
        impl->focusWindow = XCreateWindow (impl->display, impl->window, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0,
                                           &attributes);
        XSelectInput (impl->display, impl->focusWindow, FocusChangeMask | KeyPressMask);
        XMapWindow (impl->display, impl->focusWindow);
    }

    // The window and everything inside it are drawn into storage of their own (Composite's automatic
    // redirection), which the server still shows on screen as usual: the screenshot reads that
    // storage, so it holds the window's pixels even where other windows cover it (hosts side by side
    // on one display, every window at its top-left corner). Without it those parts would be undefined.
    int eventBase = 0, errorBase = 0, major = 0, minor = 4;
    if (XCompositeQueryExtension (impl->display, &eventBase, &errorBase) && XCompositeQueryVersion (impl->display, &major, &minor))
        XCompositeRedirectWindow (impl->display, impl->window, CompositeRedirectAutomatic);

    XMapWindow (impl->display, impl->window);
    impl->waitFor (MapNotify);

    // From here on: the view's window mapped inside this one, the keyboard focus moving into and out of
    // the windows inside it, and the keys typed while the window itself has the focus (with a focus
    // window, that one hears them, and a press anywhere in the window is the window manager's first).
    XSelectInput (impl->display, impl->window,
                  StructureNotifyMask | ExposureMask | SubstructureNotifyMask | FocusChangeMask
                      | (impl->focusWindow != 0 ? 0 : KeyPressMask));
    if (impl->focusWindow != 0)
        XGrabButton (impl->display, AnyButton, AnyModifier, impl->window, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None, None);
    XSetInputFocus (impl->display, impl->keysWindow(), RevertToParent, CurrentTime);
    XSync (impl->display, False);
}

X11HostWindow::~X11HostWindow()
{
    if (impl->display == nullptr)
        return;
    if (impl->window != 0)
        XDestroyWindow (impl->display, impl->window);
    XCloseDisplay (impl->display);
}

bool X11HostWindow::isOpen() const noexcept { return impl->display != nullptr && impl->window != 0; }

juce::String X11HostWindow::errorMessage() const { return impl->error; }

uint64_t X11HostWindow::windowId() const noexcept { return (uint64_t) impl->window; }

uint64_t X11HostWindow::keysWindowId() const noexcept { return (uint64_t) impl->keysWindow(); }

int X11HostWindow::connectionFd() const noexcept { return impl->display != nullptr ? ConnectionNumber (impl->display) : -1; }

void X11HostWindow::resize (int width, int height)
{
    XResizeWindow (impl->display, impl->window, (unsigned int) juce::jmax (1, width), (unsigned int) juce::jmax (1, height));
    XSync (impl->display, False);
}

void X11HostWindow::setMapped (bool mapped)
{
    if (mapped)
        XMapWindow (impl->display, impl->window);
    else
        XUnmapWindow (impl->display, impl->window);
    impl->waitFor (mapped ? MapNotify : UnmapNotify);
}

juce::Rectangle<int> X11HostWindow::currentBounds() const
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (impl->display, impl->window, &attributes) == 0)
        return {};
    return { attributes.x, attributes.y, attributes.width, attributes.height };
}

juce::Point<int> X11HostWindow::screenPosition() const
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (impl->display, impl->window, DefaultRootWindow (impl->display), 0, 0, &x, &y, &child);
    return { x, y };
}

int X11HostWindow::processPendingEvents()
{
    int handled = 0;
    while (XPending (impl->display) > 0)
    {
        XEvent event;
        XNextEvent (impl->display, &event);
        ++handled; // Nothing to redraw: the window's own area is the plug-in's view.

        if (event.type == MapNotify && event.xmap.event == impl->window && event.xmap.window != impl->window && ! impl->viewMapped)
        {
            impl->viewMapped = true;
            if (onViewMapped)
                onViewMapped ((uint64_t) event.xmap.window);
        }

        // Every move of the focus into or out of the view reaches the window or its focus window (a move
        // between two windows inside the window reaches only the windows between them): where the focus
        // is now tells whether it entered or left the view.
        if ((event.type == FocusIn || event.type == FocusOut)
            && (event.xfocus.window == impl->window || (impl->focusWindow != 0 && event.xfocus.window == impl->focusWindow)))
        {
            const auto inView = impl->isFocusInView();
            if (inView != impl->focusInView)
            {
                impl->focusInView = inView;
                if (onKeyboardFocusInside)
                    onKeyboardFocusInside (inView);
            }
        }

        // The window manager's part and GTK's with a focus window: a press, and "take the focus".
        if (event.type == ButtonPress && impl->focusWindow != 0 && event.xbutton.window == impl->window)
            impl->handleGrabbedPress (event.xbutton, onPressPassedOn);

        if (event.type == ClientMessage && impl->focusWindow != 0 && event.xclient.window == impl->window && event.xclient.format == 32
            && (Atom) event.xclient.data.l[0] == impl->takeFocus)
        {
            XSetInputFocus (impl->display, impl->focusWindow, RevertToParent, (Time) event.xclient.data.l[1]);
            XSync (impl->display, False);
        }

        if (event.type == KeyPress && event.xkey.window == impl->keysWindow() && onKey)
        {
            const auto* name = XKeysymToString (XLookupKeysym (&event.xkey, 0));
            onKey (name != nullptr ? juce::String (name) : juce::String ("0x") + juce::String::toHexString ((int) event.xkey.keycode));
        }
    }
    return handled;
}

uint64_t X11HostWindow::focusWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (impl->display, &focus, &revert);
    return (uint64_t) focus;
}

void X11HostWindow::sync() { XSync (impl->display, False); }

juce::Image X11HostWindow::grab()
{
    const auto bounds = currentBounds();
    if (bounds.isEmpty())
        return {};

    // A redirected window's pixels come from its own storage; without it, from the screen.
    auto* image = XGetImage (impl->display, impl->window, 0, 0, (unsigned int) bounds.getWidth(),
                             (unsigned int) bounds.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    juce::Image result (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < bounds.getHeight(); ++y)
        {
            for (int x = 0; x < bounds.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                pixels.setPixelColour (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask),
                                                           channel (pixel, image->blue_mask)));
            }
        }
    }
    XDestroyImage (image);
    return result;
}

int X11HostWindow::sampledColours (int step)
{
    const auto bounds = currentBounds();
    if (bounds.isEmpty())
        return 0;
    auto* image = XGetImage (impl->display, impl->window, 0, 0, (unsigned int) bounds.getWidth(),
                             (unsigned int) bounds.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    std::set<unsigned long> colours;
    step = juce::jmax (1, step);
    for (int y = 0; y < bounds.getHeight(); y += step)
        for (int x = 0; x < bounds.getWidth(); x += step)
            colours.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    return (int) colours.size();
}

void X11HostWindow::installErrorHandler() { XSetErrorHandler (countError); }

int X11HostWindow::errorCount() noexcept { return errorsSeen.load(); }

juce::String X11HostWindow::firstErrorText()
{
    if (! firstError.kept)
        return {};
    // Numbers only: the connection that got the error may be closed by now.
    return "error code " + juce::String (firstError.errorCode) + ", request " + juce::String (firstError.requestCode) + "."
           + juce::String (firstError.minorCode) + ", resource 0x" + juce::String::toHexString ((juce::int64) firstError.resourceId);
}
} // namespace vantrelo::host
