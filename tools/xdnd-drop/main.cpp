// vantrelo-xdnd-drop: drops files onto whatever window lies at a point of the screen, as a file manager
// does: the XDND protocol (version 5) from a window of its own, serving the files as text/uri-list.
//
//   vantrelo-xdnd-drop X Y FILE...
//
// X Y are root-window coordinates. The target is the deepest window there that announces XdndAware. The
// program enters, moves over the point (twice, a pixel apart, as a pointer's moves do: the target asks for
// the data on the first, and the second comes once that request is answered), drops, and answers the target's requests for the
// selection until the target says it is finished. Each file's path is written as a file URI, every byte
// outside the unreserved set and "/" percent-escaped, so that any name (control characters, line breaks)
// reaches the target as it is. It prints what the target answered, one line each:
//   status: accept=1 action=XdndActionCopy
//   finished: accepted=0 action=None
// and exits 0 once the target finished the drop, 1 when it did not answer within the bound (60 s of waiting
// by default, VANTRELO_XDND_WAIT_SECONDS), 2 on bad arguments or no display or no target.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
Display* display = nullptr;

Atom atom (const char* name)
{
    return XInternAtom (display, name, False);
}

std::string atomName (Atom a)
{
    if (a == None)
        return "None";
    char* name = XGetAtomName (display, a);
    std::string s = name != nullptr ? name : "?";
    if (name != nullptr)
        XFree (name);
    return s;
}

std::string fileUri (const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const auto c : path)
    {
        const auto b = (unsigned char) c;
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~' || b == '/')
            uri += (char) b;
        else
        {
            uri += '%';
            uri += hex[b >> 4];
            uri += hex[b & 15];
        }
    }
    return uri;
}

// The XdndAware version of a window, or -1.
long xdndVersion (Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    long version = -1;
    if (XGetWindowProperty (display, w, atom ("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &count, &left, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        version = (long) *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return version;
}

// The deepest XdndAware window at a root point, as a drag source looks for it.
Window findTarget (int x, int y)
{
    const auto root = DefaultRootWindow (display);
    Window found = None, w = root;
    for (;;)
    {
        if (w != root && xdndVersion (w) >= 0)
            found = w;
        int cx = 0, cy = 0;
        Window child = None;
        if (! XTranslateCoordinates (display, root, w, x, y, &cx, &cy, &child) || child == None)
            break;
        w = child;
    }
    return found;
}

void sendClientMessage (Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent (display, target, False, NoEventMask, &e);
    XFlush (display);
}

// Waits for the next event, up to the deadline; false when the deadline passed first.
bool nextEvent (XEvent& e, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        if (XPending (display) > 0)
        {
            XNextEvent (display, &e);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd { ConnectionNumber (display), POLLIN, 0 };
        ::poll (&fd, 1, (int) std::min<long long> (left, 1000));
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: vantrelo-xdnd-drop X Y FILE...\n");
        return 2;
    }
    const int x = std::atoi (argv[1]), y = std::atoi (argv[2]);
    std::string uriList;
    for (int i = 3; i < argc; ++i)
        uriList += fileUri (argv[i]) + "\r\n";

    display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 2;
    }

    const auto waitSeconds = std::getenv ("VANTRELO_XDND_WAIT_SECONDS") != nullptr ? std::atoi (std::getenv ("VANTRELO_XDND_WAIT_SECONDS")) : 60;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (waitSeconds > 0 ? waitSeconds : 60);

    const auto target = findTarget (x, y);
    if (target == None)
    {
        std::fprintf (stderr, "no XdndAware window at %d,%d\n", x, y);
        return 2;
    }
    const auto version = std::min (5L, xdndVersion (target));

    // The source's own window: never mapped, it owns the selection and receives the target's answers.
    const auto source = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    const auto uriListType = atom ("text/uri-list");
    XChangeProperty (display, source, atom ("XdndTypeList"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&uriListType), 1);
    const auto selection = atom ("XdndSelection");
    XSetSelectionOwner (display, selection, source, CurrentTime);
    if (XGetSelectionOwner (display, selection) != source)
    {
        std::fprintf (stderr, "could not own XdndSelection\n");
        return 2;
    }

    const auto copy = atom ("XdndActionCopy");
    const auto statusType = atom ("XdndStatus"), finishedType = atom ("XdndFinished");

    // Serves the selection and reports the target's answers until the awaited client message came (and,
    // with `andServed`, a request for the selection was answered too); false when the deadline passed first.
    const auto serveUntil = [&] (Atom awaited, bool andServed) -> bool
    {
        auto came = false, served = false;
        XEvent e {};
        while (nextEvent (e, deadline))
        {
            if (e.type == SelectionRequest)
            {
                const auto& r = e.xselectionrequest;
                XEvent reply {};
                reply.xselection.type = SelectionNotify;
                reply.xselection.display = display;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = None;
                if (r.selection == selection && r.target == uriListType && r.property != None)
                {
                    XChangeProperty (display, r.requestor, r.property, uriListType, 8, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (uriList.data()), (int) uriList.size());
                    reply.xselection.property = r.property;
                }
                std::printf ("selection request: %s%s\n", atomName (r.target).c_str(), reply.xselection.property == None ? " (refused)" : "");
                XSendEvent (display, r.requestor, False, NoEventMask, &reply);
                XFlush (display);
                served = true;
            }
            else if (e.type == ClientMessage && e.xclient.message_type == statusType)
            {
                std::printf ("status: accept=%ld action=%s\n", e.xclient.data.l[1] & 1, atomName ((Atom) e.xclient.data.l[4]).c_str());
                came = came || awaited == statusType;
            }
            else if (e.type == ClientMessage && e.xclient.message_type == finishedType)
            {
                std::printf ("finished: accepted=%ld action=%s\n", e.xclient.data.l[1] & 1, atomName ((Atom) e.xclient.data.l[2]).c_str());
                came = came || awaited == finishedType;
            }
            std::fflush (stdout);
            if (came && (served || ! andServed))
                return true;
        }
        return false;
    };

    const auto position = [] (int px, int py) { return (long) (((unsigned long) px << 16) | ((unsigned long) py & 0xffff)); };

    // The target asks for the data when the drag enters: the next move comes once it has it, as a user's
    // pointer comes a moment later.
    sendClientMessage (target, atom ("XdndEnter"), (long) source, version << 24, (long) uriListType, None, None);
    for (const auto dx : { 1, 0 })
    {
        sendClientMessage (target, atom ("XdndPosition"), (long) source, 0, position (x + dx, y), CurrentTime, (long) copy);
        if (! serveUntil (statusType, dx == 1))
        {
            std::fprintf (stderr, "no XdndStatus from the target\n");
            return 1;
        }
    }
    sendClientMessage (target, atom ("XdndDrop"), (long) source, 0, CurrentTime, 0, 0);
    const auto finished = serveUntil (finishedType, false);
    std::fflush (stdout);
    if (! finished)
        std::fprintf (stderr, "no XdndFinished from the target\n");

    XDestroyWindow (display, source);
    XCloseDisplay (display);
    return finished ? 0 : 1;
}
