// A bare X server (Xvfb without a window manager or a desktop session) lacks the window-manager atoms
// that every desktop session creates, and JUCE only looks them up: a window would get a property named
// None, which the server refuses with an error that ends the process. Before the tests open any window,
// the atoms are created here, as a session would have created them.
//
// The tests' process also keeps an X error handler, as every host does. JUCE installs its own only in a
// standalone application; without one, Xlib ends the process on any error. Tests side by side on one
// server see each other's windows (the one under the pointer, the one in focus), and such a window can
// close between JUCE's look at it and the server's reply: a query that then finds no window is no fault
// of the test, and is let pass. So is a window-manager hint that JUCE names by an atom the server lacks
// (None), or a read of a window-manager property named None (the window's state): under load a test
// process has seen JUCE find one of the atoms created below missing, and a hint for a window manager that
// is not there changes nothing either way, nor does a read that finds no such property. Every other
// error still ends the process at once (without running its exit handlers inside Xlib's callback).
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{
int keepGoingOnAVanishedWindow (Display*, XErrorEvent* event)
{
    const auto request = event->request_code;
    const auto aQueryOfAWindow = request == X_QueryTree || request == X_GetGeometry || request == X_TranslateCoords
                                 || request == X_GetWindowAttributes || request == X_GetProperty;
    if (event->error_code == BadWindow && aQueryOfAWindow)
        return 0;
    if (event->error_code == BadAtom && (request == X_ChangeProperty || request == X_GetProperty) && event->resourceid == None)
        return 0;

    std::fprintf (stderr, "X error %d of request %d.%d on resource 0x%lx\n", (int) event->error_code, (int) event->request_code,
                  (int) event->minor_code, (unsigned long) event->resourceid);
    std::fflush (stderr);
    std::_Exit (1);
}

struct DisplayAtoms
{
    DisplayAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        using SetErrorHandler = XErrorHandler (*) (XErrorHandler);
        if (const auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            (void) setErrorHandler (keepGoingOnAVanishedWindow);

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

        if (openDisplay != nullptr && internAtom != nullptr && closeDisplay != nullptr)
        {
            if ((display = openDisplay (nullptr)) != nullptr)
            {
                for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                          "_NET_WM_PING", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID",
                                          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                          "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                          "_NET_WM_ICON", "_MOTIF_WM_HINTS", "_XEMBED", "_XEMBED_INFO", "XdndAware",
                                          "XdndTypeList", "XdndActionList", "XdndActionCopy", "XdndActionPrivate",
                                          "XdndActionMove", "XdndActionLink", "XdndActionAsk", "XdndActionDescription",
                                          "UTF8_STRING", "CLIPBOARD", "TARGETS" })
                    (void) internAtom (display, name, 0);
            }
            else
            {
                std::fprintf (stderr, "the window-manager atoms were not created: no connection to the display\n");
            }
        }
    }

    // The connection stays open until the process ends: a server without clients resets, and its
    // atoms go with it.
    ~DisplayAtoms()
    {
        if (display != nullptr)
            (void) closeDisplay (display);
    }

    using CloseDisplay = int (*) (void*);
    CloseDisplay closeDisplay = nullptr;
    void* display = nullptr;
};

[[maybe_unused]] DisplayAtoms displayAtoms;
} // namespace
