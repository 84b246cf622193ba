#include "EditorSession.h"

#include "PluginHost.h"
#include "X11HostWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 SDK's interfaces as JUCE's hosting compiles them; their definitions (interface ids, the
// SDK's memory stream and host application) are in the build's JUCE library.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Woverloaded-virtual")
#include <public.sdk/source/vst/hosting/hostclasses.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrelo::host
{
namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

//==============================================================================
// The module: the bundle's shared library, entered and left as the VST3 module rules say.
class Module final
{
public:
    // [message thread]
    Module (const juce::File& bundle, juce::String& error)
    {
        juce::Array<juce::File> libraries;
        bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (libraries, juce::File::findFiles, false, "*.so");
        if (libraries.isEmpty())
        {
            error = "no Contents/x86_64-linux/*.so in " + bundle.getFullPathName();
            return;
        }

        handle = dlopen (libraries.getFirst().getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = "cannot load the module: " + juce::String (dlerror());
            return;
        }

        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr)
        {
            error = "the module exports no ModuleEntry or GetPluginFactory";
            return;
        }
        if (! entry (handle))
        {
            error = "ModuleEntry failed";
            return;
        }
        entered = true;

        factory = owned (getFactory());
        if (factory == nullptr)
            error = "GetPluginFactory returned nothing";
    }

    // [message thread] Releases the factory, leaves the module and unloads it.
    ~Module()
    {
        factory = nullptr;
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    IPtr<IPluginFactory> factory;

private:
    void* handle = nullptr;
    bool entered = false;
};

//==============================================================================
bool isOneOf (const TUID iid, std::initializer_list<FUID> interfaces)
{
    for (const auto& candidate : interfaces)
        if (FUnknownPrivate::iidEqual (iid, candidate.toTUID()))
            return true;
    return false;
}

// queryInterface's answer: the object, referenced once more for the caller.
template <typename Interface>
tresult handOut (Interface* object, void** obj)
{
    object->addRef();
    *obj = object;
    return kResultOk;
}

//==============================================================================
// The SDK's host application under this host's name. It creates the messages and attribute lists a
// plug-in asks for. It counts no references (addRef and release do nothing): the host owns it, and it
// outlives the module.
//
// With `runLoop` set it also offers the host's run loop, as the context handed to the factory
// (IPluginFactory3::setHostContext) and to initialize may: the plug-in then has the host's thread for
// its messages from the start, with or without a view.
class HostContext final : public Vst::HostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        juce::String ("vantrelo-host").copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name),
                                                    (size_t) sizeof (Vst::String128));
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (runLoop != nullptr && isOneOf (iid, { Linux::IRunLoop::iid }))
            return handOut (runLoop, obj);
        return Vst::HostApplication::queryInterface (iid, obj);
    }

    Linux::IRunLoop* runLoop = nullptr; // offered when set
};

// Parameter edits the plug-in's controller reports (an editor's knob turned, a value set by the
// editor itself). The plug-in's processor already holds the value; the host counts them, and counts the
// restarts the controller asks for (those with new parameter values, those with a new latency) and its
// setDirty calls (the plug-in's state changed outside its parameters).
//
// It watches the thread of every call. A host calls the controller on its UI thread, the one that made
// this handler, and expects its handler to be called there whenever it offers the plug-in a way onto it
// (its run loop: see `runLoopOffered`); a call from another thread then is printed as it arrives ("call
// into the host from another thread: restartComponent") and fails the run. While the host offers none
// (no view, or one whose frame was the only offer and has gone), the plug-in can only call from a thread of
// its own: such calls are counted apart ("call into the host from the plug-in's own thread: ..."). A call
// made on the host's thread from inside one of the host's own calls into the controller (setComponentState,
// setParamNormalized, getParamNormalized: a host may hold a lock there that its handler takes again, as
// Ardour 7.3 does) is counted too, and fails the run.
//
// With `runLoop` set the handler offers the host's run loop (Ardour 7.3's does once it has made a
// window for the plug-in's editor). [any thread]
class ComponentHandler final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (isOneOf (iid, { FUnknown::iid, Vst::IComponentHandler::iid }))
            return handOut (static_cast<Vst::IComponentHandler*> (this), obj);
        if (isOneOf (iid, { Vst::IComponentHandler2::iid }))
            return handOut (static_cast<Vst::IComponentHandler2*> (this), obj);
        if (auto* loop = runLoop.load(); loop != nullptr && isOneOf (iid, { Linux::IRunLoop::iid }))
            return handOut (loop, obj);
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override
    {
        noteThread ("beginEdit");
        return kResultOk;
    }
    // Each edit is printed as it arrives ("parameter edit: Live Mode = 1"), by the parameter's title.
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        noteThread ("performEdit");
        ++edits;
        print ("parameter edit: " + titleOf (id) + " = " + juce::String (value));
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override
    {
        noteThread ("endEdit");
        return kResultOk;
    }
    // A new latency is printed as it arrives, with the time since the host last set a parameter
    // ("latency change: 1626 samples, 12.5 ms after the parameter was set, on the host's thread").
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const auto onHostThread = noteThread ("restartComponent");
        if (inSetComponentState.load() && onHostThread)
            ++restartsInsideSetComponentState;
        if ((flags & Vst::kParamValuesChanged) != 0)
            ++parameterRefreshes;
        if ((flags & Vst::kLatencyChanged) != 0)
        {
            const auto samples = processor != nullptr ? (int) processor->getLatencySamples() : -1;
            const auto since = std::chrono::duration<double, std::milli> (Clock::now() - lastParameterSet.load()).count();
            print ("latency change: " + juce::String (samples) + " samples, " + juce::String (since, 1)
                   + " ms after the parameter was set, " + (onHostThread ? "on the host's thread" : "from another thread"));
            ++latencyChanges;
        }
        return kResultOk;
    }

    // IComponentHandler2: each call is printed with the count so far ("plug-in state changed: 3").
    tresult PLUGIN_API setDirty (TBool) override
    {
        noteThread ("setDirty");
        print ("plug-in state changed: " + juce::String (++dirtyCalls));
        return kResultOk;
    }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kResultFalse; }
    tresult PLUGIN_API startGroupEdit() override { return kResultFalse; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultFalse; }

    // [message thread] The host's own calls into the controller, each marked while it runs.
    void setComponentState (Vst::IEditController& c, IBStream* state)
    {
        const ScopedHostCall call (*this, true);
        c.setComponentState (state);
    }
    tresult setParamNormalized (Vst::IEditController& c, Vst::ParamID id, Vst::ParamValue value)
    {
        const ScopedHostCall call (*this, false);
        return c.setParamNormalized (id, value);
    }
    Vst::ParamValue getParamNormalized (Vst::IEditController& c, Vst::ParamID id)
    {
        const ScopedHostCall call (*this, false);
        return c.getParamNormalized (id);
    }

    // [message thread] The parameter's title, as the host shows it.
    juce::String titleOf (Vst::ParamID id) const
    {
        if (controller != nullptr)
        {
            for (int32 i = 0, n = controller->getParameterCount(); i < n; ++i)
            {
                Vst::ParameterInfo info {};
                if (controller->getParameterInfo (i, info) == kResultOk && info.id == id)
                    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
            }
        }
        return juce::String ((juce::int64) id);
    }

    // [message thread] The id of the parameter with that title, or nothing.
    std::optional<Vst::ParamID> idOf (const juce::String& title) const
    {
        if (controller != nullptr)
            for (int32 i = 0, n = controller->getParameterCount(); i < n; ++i)
                if (Vst::ParameterInfo info {}; controller->getParameterInfo (i, info) == kResultOk
                                                && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))) == title)
                    return info.id;
        return std::nullopt;
    }

    std::atomic<int> references { 1 }; // the host's own
    std::atomic<int> edits { 0 };
    Vst::IEditController* controller = nullptr;  // for the parameters' titles, once created
    Vst::IAudioProcessor* processor = nullptr;   // for the latency, once created
    std::atomic<Linux::IRunLoop*> runLoop { nullptr }; // offered when set
    // Whether the host offers the plug-in its run loop now (its thread, for the plug-in's messages).
    std::atomic<bool> runLoopOffered { false };
    std::atomic<Clock::time_point> lastParameterSet { Clock::now() };
    std::atomic<bool> inSetComponentState { false };
    std::atomic<int> restartsInsideSetComponentState { 0 }, parameterRefreshes { 0 }, latencyChanges { 0 }, dirtyCalls { 0 };
    std::atomic<int> callsFromOtherThreads { 0 }, callsFromPluginThread { 0 }, callsInsideHostCalls { 0 };

private:
    struct ScopedHostCall
    {
        ScopedHostCall (ComponentHandler& h, bool stateCall) : handler (h), state (stateCall)
        {
            ++handler.hostCallDepth;
            if (state)
                handler.inSetComponentState = true;
        }
        ~ScopedHostCall()
        {
            if (state)
                handler.inSetComponentState = false;
            --handler.hostCallDepth;
        }
        ComponentHandler& handler;
        const bool state;
    };

    // Returns whether the call came on the host's thread.
    bool noteThread (const char* call)
    {
        if (std::this_thread::get_id() == hostThread)
        {
            if (hostCallDepth > 0)
            {
                ++callsInsideHostCalls;
                print ("call into the host from inside one of its calls: " + juce::String (call));
            }
            return true;
        }
        if (runLoopOffered.load())
        {
            ++callsFromOtherThreads;
            print ("call into the host from another thread: " + juce::String (call));
        }
        else
        {
            ++callsFromPluginThread;
            print ("call into the host from the plug-in's own thread: " + juce::String (call));
        }
        return false;
    }

    // One line at a time, whatever thread prints it.
    void print (const juce::String& line)
    {
        const std::scoped_lock lock { printing };
        std::cout << line << std::endl;
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    int hostCallDepth = 0; // [host's thread] the host's calls into the controller under way
    std::mutex printing;
};

//==============================================================================
// The host's Linux run loop: the plug-in finds it through a view's frame, and, as the host chooses,
// through its component handler or its context. The host owns it (it outlives the module); the
// reference count only tells whether the plug-in still holds it. Every member runs on the host's
// message thread, the thread that runs the loop: a plug-in registers from its UI thread, which on Linux
// is the host's.
class HostRunLoop final : public Linux::IRunLoop
{
public:
    explicit HostRunLoop (X11HostWindow& w) : window (w) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (isOneOf (iid, { FUnknown::iid, Linux::IRunLoop::iid }))
            return handOut (static_cast<Linux::IRunLoop*> (this), obj);
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr || fd < 0)
            return kInvalidArgument;
        handler->addRef();
        handlers.push_back ({ handler, fd, nextId++, isXConnection (fd) });
        ++handlersRegistered;
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        return removeAll (handlers, handler) ? kResultTrue : kInvalidArgument;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;
        handler->addRef();
        const auto interval = std::chrono::milliseconds (milliseconds);
        timers.push_back ({ handler, interval, Clock::now() + interval, nextId++ });
        ++timersRegistered;
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        return removeAll (timers, handler) ? kResultTrue : kInvalidArgument;
    }

    // [message thread] The host's event loop, until `end`: waits on the host's X connection and every
    // registered descriptor, calls a handler whose descriptor is readable and fires every timer that
    // is due. Handlers may register and unregister from inside their calls: each call first checks
    // that its registration still stands. With `keepRunning`, the loop also wakes at least every 10 ms
    // and asks it after each turn; it ends the loop early by answering false.
    void runUntil (Clock::time_point end, const std::function<bool()>& keepRunning = {})
    {
        std::vector<pollfd> polled;
        std::vector<uint64_t> polledIds;
        for (auto now = Clock::now(); now < end && ! (stopEarly && stopEarly()); now = Clock::now())
        {
            // A condition to stop on is looked at every 50 ms at least; `keepRunning` every 10 ms.
            auto wakeUp = keepRunning ? std::min (end, now + std::chrono::milliseconds (10))
                                      : stopEarly ? std::min (end, now + std::chrono::milliseconds (50)) : end;
            for (const auto& t : timers)
                wakeUp = std::min (wakeUp, t.due);

            polled.assign (1, pollfd { window.connectionFd(), POLLIN, 0 });
            polledIds.assign (1, 0);
            for (const auto& h : handlers)
            {
                polled.push_back ({ h.fd, POLLIN, 0 });
                polledIds.push_back (h.id);
            }

            const auto wait = std::chrono::ceil<std::chrono::milliseconds> (wakeUp - now).count();
            const auto ready = poll (polled.data(), (nfds_t) polled.size(), (int) std::max<int64_t> (0, wait));

            window.processPendingEvents();
            auto otherCalled = false;
            if (ready > 0)
                for (size_t i = 1; i < polled.size(); ++i)
                    if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                        otherCalled = callHandler (polledIds[i]) || otherCalled;

            // A call for another descriptor (the plug-in's messages, its timers among them) may have read
            // events of the plug-in's X connection into Xlib's queue, where poll no longer sees them: its
            // handlers get a call after it too (not counted), which handles what is queued, or nothing.
            if (otherCalled)
                for (const auto& h : std::vector<Handler> (handlers))
                    if (h.xConnection)
                        callHandler (h.id, false);

            fireDueTimers();
            if (keepRunning && ! keepRunning())
                break;
        }
        window.processPendingEvents();
    }

    // [message thread] Lets the plug-in handle every event the X server has sent to its connections so
    // far: calls their handlers until none of their descriptors is readable, and once more after that
    // (for events already read into Xlib's queue). Not counted as run-loop calls. Together with a round
    // trip on the host's own connection first (after which the server has sent all it had for the others),
    // what a test's input did to the plug-in's windows has been done when this returns.
    void handleQueuedXEvents()
    {
        std::vector<std::pair<uint64_t, int>> connections;
        for (const auto& h : handlers)
            if (h.xConnection)
                connections.emplace_back (h.id, h.fd);
        for (int round = 0; round < 1000; ++round)
        {
            auto anyReadable = false;
            for (const auto& [id, fd] : connections)
            {
                pollfd p { fd, POLLIN, 0 };
                if (poll (&p, 1, 0) > 0 && (p.revents & POLLIN) != 0)
                {
                    anyReadable = true;
                    callHandler (id, false);
                }
            }
            if (! anyReadable)
                break;
        }
        for (const auto& [id, fd] : connections)
            callHandler (id, false);
    }

    std::function<bool()> stopEarly; // runUntil ends early once it returns true
    std::atomic<int> references { 1 }; // the host's own
    int handlersRegistered = 0, timersRegistered = 0;
    // Calls of event handlers for the plug-in's connections to the X server, and for its other
    // descriptors (a JUCE plug-in's message queue, through which its timers and messages arrive).
    int64_t xConnectionCalls = 0, otherDescriptorCalls = 0;
    int64_t timerCalls = 0;

    int64_t runLoopCalls() const noexcept { return xConnectionCalls + otherDescriptorCalls + timerCalls; }
    size_t handlersLeft() const noexcept { return handlers.size(); }
    size_t timersLeft() const noexcept { return timers.size(); }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        int fd;
        uint64_t id;
        bool xConnection;
    };

    // Whether a descriptor is a connection to the X server (a socket whose peer is one of the
    // server's sockets in /tmp/.X11-unix), rather than, say, the plug-in's message queue.
    static bool isXConnection (int fd)
    {
        sockaddr_un peer {};
        socklen_t length = sizeof (peer);
        if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX
            || length <= offsetof (sockaddr_un, sun_path))
            return false;
        // An abstract socket's name starts with a zero byte.
        const std::string_view path (peer.sun_path, length - offsetof (sockaddr_un, sun_path));
        return path.find ("/tmp/.X11-unix/") != std::string_view::npos;
    }
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
        uint64_t id;
    };

    template <typename Entry, typename Interface>
    static bool removeAll (std::vector<Entry>& entries, Interface* handler)
    {
        std::vector<Interface*> removed;
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->handler == handler)
            {
                removed.push_back (it->handler);
                it = entries.erase (it);
            }
            else
            {
                ++it;
            }
        }
        for (auto* h : removed)
            h->release();
        return ! removed.empty();
    }

    // Returns whether the handler was one for another descriptor than an X connection.
    bool callHandler (uint64_t id, bool counted = true)
    {
        for (const auto& h : handlers)
        {
            if (h.id == id)
            {
                // Held for the call: the handler may unregister itself from inside it.
                auto* handler = h.handler;
                const auto fd = h.fd;
                const auto xConnection = h.xConnection;
                handler->addRef();
                if (counted)
                    ++(xConnection ? xConnectionCalls : otherDescriptorCalls);
                handler->onFDIsSet (fd);
                handler->release();
                return ! xConnection;
            }
        }
        return false;
    }

    void fireDueTimers()
    {
        std::vector<uint64_t> due;
        const auto now = Clock::now();
        for (const auto& t : timers)
            if (t.due <= now)
                due.push_back (t.id);

        for (const auto id : due)
        {
            for (auto& t : timers)
            {
                if (t.id != id)
                    continue;
                t.due = std::max (t.due + t.interval, now);
                auto* handler = t.handler;
                handler->addRef();
                ++timerCalls;
                handler->onTimer();
                handler->release();
                break; // `timers` may have changed inside the call
            }
        }
    }

    X11HostWindow& window;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    uint64_t nextId = 1;
};

//==============================================================================
// The frame a view lives in, through which the plug-in also finds the host's run loop. The host owns it
// (it outlives every view); the reference count only tells whether the plug-in still holds it.
// [message thread]
class PlugFrame final : public IPlugFrame
{
public:
    PlugFrame (X11HostWindow& w, HostRunLoop& loop) : window (w), runLoop (loop) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (isOneOf (iid, { FUnknown::iid, IPlugFrame::iid }))
            return handOut (static_cast<IPlugFrame*> (this), obj);
        if (isOneOf (iid, { Linux::IRunLoop::iid }))
            return handOut (static_cast<Linux::IRunLoop*> (&runLoop), obj);
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    // The view asks for a new size; the window takes it, then the view is told.
    tresult PLUGIN_API resizeView (IPlugView* requester, ViewRect* newSize) override
    {
        if (requester == nullptr || requester != view || newSize == nullptr)
            return kInvalidArgument;
        ++resizeRequests;
        window.resize (newSize->getWidth(), newSize->getHeight());
        return requester->onSize (newSize);
    }

    IPlugView* view = nullptr;
    std::atomic<int> references { 1 }; // the host's own
    int resizeRequests = 0;

private:
    X11HostWindow& window;
    HostRunLoop& runLoop;
};

//==============================================================================
// A memory stream holding a copy of some bytes, positioned at its start.
IPtr<MemoryStream> streamOf (const juce::MemoryBlock& bytes)
{
    auto stream = owned (new MemoryStream());
    stream->setSize ((TSize) bytes.getSize());
    if (bytes.getSize() > 0)
        std::memcpy (stream->getData(), bytes.getData(), bytes.getSize());
    return stream;
}

void rewind (IBStream& stream)
{
    int64 position = 0;
    stream.seek (0, IBStream::kIBSeekSet, &position);
}

// A state file as a host saves it: the "VST3PluginState" document with the component's state and,
// optionally, the controller's, each as base64 text.
struct SavedState
{
    std::optional<juce::MemoryBlock> component, controller;
};

std::optional<SavedState> readSavedState (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return std::nullopt;
    const auto document = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    if (document == nullptr || ! document->hasTagName ("VST3PluginState"))
        return std::nullopt;

    SavedState state;
    for (auto* part : { "IComponent", "IEditController" })
    {
        if (auto* element = document->getChildByName (part))
        {
            juce::MemoryBlock decoded;
            if (! decoded.fromBase64Encoding (element->getAllSubText()))
                return std::nullopt;
            (juce::String (part) == "IComponent" ? state.component : state.controller) = std::move (decoded);
        }
    }
    return state;
}

//==============================================================================
// The host's audio thread: plays the given audio through the component's processor in a loop, block
// by block, at the pace of real time, until told to stop, and records the main output's first
// `recordFrames` frames. Every buffer is made before it starts.
class AudioThread final
{
public:
    // [message thread] Sets up processing and activates the component (main buses on).
    AudioThread (Vst::IComponent& c, Vst::IAudioProcessor& p, const juce::AudioBuffer<float>& audio, const EditorOptions& options,
                 int recordFrames, juce::String& error)
        : component (c), processor (p), input (audio), sampleRate (options.sampleRate),
          blockSize (juce::jmax (1, options.blockSize)), playing (options.playing)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        if (processor.setupProcessing (setup) != kResultOk)
        {
            error = "setupProcessing refused " + juce::String (sampleRate) + " Hz, blocks of " + juce::String (blockSize);
            return;
        }

        for (auto direction : { Vst::kInput, Vst::kOutput })
        {
            const auto count = component.getBusCount (Vst::kAudio, direction);
            auto& buses = direction == Vst::kInput ? inputs : outputs;
            buses.resize ((size_t) count);
            for (int32 i = 0; i < count; ++i)
            {
                Vst::BusInfo info {};
                component.getBusInfo (Vst::kAudio, direction, i, info);
                buses[(size_t) i].samples.assign ((size_t) info.channelCount, std::vector<float> ((size_t) blockSize, 0.0f));
                for (auto& channel : buses[(size_t) i].samples)
                    buses[(size_t) i].pointers.push_back (channel.data());
                if (info.busType == Vst::kMain)
                    component.activateBus (Vst::kAudio, direction, i, true);
            }
        }
        if (! outputs.empty() && recordFrames > 0)
        {
            recorded.setSize ((int) outputs.front().samples.size(), recordFrames);
            recorded.clear();
        }

        for (auto* buses : { &inputs, &outputs })
        {
            auto& buffers = buses == &inputs ? inputBuffers : outputBuffers;
            for (auto& bus : *buses)
            {
                Vst::AudioBusBuffers buffer {};
                buffer.numChannels = (int32) bus.pointers.size();
                buffer.channelBuffers32 = bus.pointers.data();
                buffers.push_back (buffer);
            }
        }

        if (component.setActive (true) != kResultOk)
        {
            error = "the component refused to become active";
            return;
        }
        active = true;
        thread = std::thread ([this] { run(); });
    }

    // [message thread] Stops the thread and deactivates the component.
    ~AudioThread()
    {
        finish();
        if (active)
            component.setActive (false);
    }

    // [message thread] Stops the thread; the recording is complete afterwards.
    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    // [message thread] The frames of the main output recorded so far (all of them once finished).
    juce::AudioBuffer<float> recording() const
    {
        juce::AudioBuffer<float> result (recorded.getNumChannels(), recordedFrames.load());
        for (int c = 0; c < result.getNumChannels(); ++c)
            result.copyFrom (c, 0, recorded, c, 0, result.getNumSamples());
        return result;
    }

    // [message thread] The CPU time the audio thread has used so far, in seconds.
    double cpuSeconds()
    {
        clockid_t clock {};
        timespec time {};
        if (! thread.joinable() || pthread_getcpuclockid (thread.native_handle(), &clock) != 0 || clock_gettime (clock, &time) != 0)
            return 0.0;
        return (double) time.tv_sec + (double) time.tv_nsec * 1.0e-9;
    }

    std::atomic<int64_t> blocksProcessed { 0 };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<pid_t> threadId { 0 }; // the kernel's id of the audio thread, once it runs
    // The frame (counted from the first block played) of the first non-zero output sample, or -1.
    std::atomic<int64_t> firstSoundFrame { -1 };

    // [any thread] Frames played so far.
    int64_t framesPlayed() const noexcept { return blocksProcessed.load() * blockSize; }

    // [message thread] Hands a parameter's new value to the processor at the start of the next block, as a
    // host passes on a change made through its controls or its automation.
    void setParameter (Vst::ParamID id, Vst::ParamValue value)
    {
        pendingId = id;
        pendingValue = value;
        parameterPending.store (true, std::memory_order_release);
    }

private:
    struct Bus
    {
        std::vector<std::vector<float>> samples;
        std::vector<float*> pointers;
    };

    // One parameter's new value for one block: a queue with a single point at the block's start.
    // The host owns it; the processor reads it during process only. [audio thread]
    class OneParameterChange final : public Vst::IParameterChanges, public Vst::IParamValueQueue
    {
    public:
        int32 PLUGIN_API getParameterCount() override { return 1; }
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return index == 0 ? this : nullptr; }
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& point) override
        {
            if (index != 0)
                return kResultFalse;
            sampleOffset = 0;
            point = value;
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id = 0;
        Vst::ParamValue value = 0.0;
    };

    // [audio thread]
    void run()
    {
        threadId = gettid();
        processor.setProcessing (true);

        Vst::ProcessContext context {};
        context.sampleRate = sampleRate;
        context.state = playing ? Vst::ProcessContext::kPlaying : 0;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = (int32) inputBuffers.size();
        data.numOutputs = (int32) outputBuffers.size();
        data.inputs = inputBuffers.data();
        data.outputs = outputBuffers.data();
        data.processContext = &context;

        const auto length = input.getNumSamples();
        int position = 0;
        auto next = Clock::now();
        const auto blockDuration = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        float peak = 0.0f;

        while (! stop)
        {
            if (! inputs.empty())
            {
                auto& main = inputs.front().samples;
                for (size_t c = 0; c < main.size(); ++c)
                {
                    const auto source = juce::jmin ((int) c, input.getNumChannels() - 1);
                    for (int i = 0; i < blockSize; ++i)
                        main[c][(size_t) i] = length > 0 ? input.getSample (source, (position + i) % length) : 0.0f;
                }
            }

            if (parameterPending.exchange (false, std::memory_order_acquire))
            {
                change.id = pendingId.load();
                change.value = pendingValue.load();
                data.inputParameterChanges = &change;
            }
            else
            {
                data.inputParameterChanges = nullptr;
            }

            processor.process (data);

            for (auto& bus : outputs)
                for (auto& channel : bus.samples)
                    for (auto s : channel)
                        peak = std::max (peak, std::abs (s));
            outputPeak = peak;
            if (firstSoundFrame.load() < 0 && peak > 0.0f)
            {
                auto first = (int64_t) blockSize;
                for (auto& bus : outputs)
                    for (auto& channel : bus.samples)
                        for (size_t i = 0; i < channel.size(); ++i)
                            if (channel[i] != 0.0f)
                                first = std::min (first, (int64_t) i);
                firstSoundFrame = blocksProcessed.load() * blockSize + first;
            }

            if (const auto frames = recordedFrames.load(); recorded.getNumChannels() > 0 && frames < recorded.getNumSamples())
            {
                const auto n = juce::jmin (blockSize, recorded.getNumSamples() - frames);
                for (int c = 0; c < recorded.getNumChannels(); ++c)
                    recorded.copyFrom (c, frames, outputs.front().samples[(size_t) c].data(), n);
                recordedFrames = frames + n;
            }

            position = length > 0 ? (position + blockSize) % length : 0;
            context.projectTimeSamples += playing ? blockSize : 0;
            ++blocksProcessed;

            next += blockDuration;
            std::this_thread::sleep_until (next);
        }

        processor.setProcessing (false);
    }

    Vst::IComponent& component;
    Vst::IAudioProcessor& processor;
    const juce::AudioBuffer<float>& input;
    const double sampleRate;
    const int blockSize;
    const bool playing;
    std::vector<Bus> inputs, outputs;
    std::vector<Vst::AudioBusBuffers> inputBuffers, outputBuffers;
    juce::AudioBuffer<float> recorded; // the main output, written by the audio thread only
    std::atomic<int> recordedFrames { 0 };
    bool active = false;
    std::atomic<bool> stop { false };
    std::atomic<Vst::ParamID> pendingId { 0 };
    std::atomic<Vst::ParamValue> pendingValue { 0.0 };
    std::atomic<bool> parameterPending { false };
    OneParameterChange change; // [audio thread]
    std::thread thread;
};

//==============================================================================
// The CPU time of the process's threads over stretches of the run: the host's loop thread (this one,
// where the plug-in's timers, paints and X events run), the audio thread, and every other thread of the
// process (the plug-in's JUCE timer thread among them), each by its kernel's account
// (/proc/self/task/ID/schedstat, in nanoseconds).
class CpuMeter final
{
public:
    // [message thread]
    explicit CpuMeter (AudioThread* a) : audio (a) {}

    // [message thread] Starts a stretch.
    void begin (const char* stretchName)
    {
        name = stretchName;
        start = take();
    }

    // [message thread] Ends the stretch begun last and prints what each thread used in it: its CPU time and
    // that time as a share of the stretch's wall time (of one core).
    void end()
    {
        const auto now = take();
        const auto wall = std::chrono::duration<double> (now.wall - start.wall).count();
        const auto share = [wall] (double seconds) { return wall > 0.0 ? 100.0 * seconds / wall : 0.0; };

        double others = 0.0;
        std::vector<std::pair<double, juce::String>> busiest;
        for (const auto& [id, thread] : now.others)
        {
            const auto before = start.others.find (id);
            const auto used = thread.second - (before != start.others.end() ? before->second.second : 0.0);
            others += used;
            if (used >= 0.0005)
                busiest.push_back ({ used, thread.first });
        }
        std::sort (busiest.begin(), busiest.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

        std::cout << std::fixed << std::setprecision (3) << "cpu " << name << ": " << wall << " s wall, GUI thread "
                  << now.gui - start.gui << " s (" << std::setprecision (2) << share (now.gui - start.gui) << " %), audio thread "
                  << std::setprecision (3) << now.audio - start.audio << " s (" << std::setprecision (2)
                  << share (now.audio - start.audio) << " %), other threads " << std::setprecision (3) << others << " s ("
                  << std::setprecision (2) << share (others) << " %";
        for (size_t i = 0; i < std::min<size_t> (3, busiest.size()); ++i)
            std::cout << (i == 0 ? ": " : ", ") << busiest[i].second << " " << std::setprecision (3) << busiest[i].first << " s";
        std::cout << ")" << std::defaultfloat << std::setprecision (6) << std::endl;

        // The host's loop thread with the times the kernel switched to it: it wakes for the plug-in's work
        // (its messages, its timers, its X events) and its own.
        const auto guiWakeups = now.guiSwitches - start.guiSwitches;
        std::cout << std::fixed << "cpu " << name << " GUI thread wakeups: " << guiWakeups << " (" << std::setprecision (1)
                  << (wall > 0.0 ? (double) guiWakeups / wall : 0.0) << " a second)" << std::defaultfloat << std::setprecision (6)
                  << std::endl;

        // Each other thread with the times the kernel switched to it in the stretch: a thread that
        // blocks until there is work wakes only for its work.
        for (const auto& [id, thread] : now.others)
        {
            const auto before = start.others.find (id);
            const auto known = before != start.others.end();
            const auto used = thread.second - (known ? before->second.second : 0.0);
            const auto wakeups = now.switches.at (id) - (known ? start.switches.at (id) : 0);
            std::cout << std::fixed << "cpu " << name << " thread " << thread.first << ": " << std::setprecision (4) << used
                      << " s (" << std::setprecision (3) << share (used) << " %), " << wakeups << " wakeups ("
                      << std::setprecision (1) << (wall > 0.0 ? (double) wakeups / wall : 0.0) << " a second)"
                      << std::defaultfloat << std::setprecision (6) << std::endl;
        }
    }

private:
    struct Snapshot
    {
        Clock::time_point wall;
        double gui = 0.0, audio = 0.0;
        int64_t guiSwitches = 0; // the loop thread's context switches so far
        std::map<juce::String, std::pair<juce::String, double>> others; // thread id → name, CPU seconds
        std::map<juce::String, int64_t> switches; // thread id → context switches so far
    };

    Snapshot take() const
    {
        Snapshot snapshot;
        snapshot.wall = Clock::now();
        timespec time {};
        if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time) == 0)
            snapshot.gui = (double) time.tv_sec + (double) time.tv_nsec * 1.0e-9;
        snapshot.audio = audio != nullptr ? audio->cpuSeconds() : 0.0;

        const auto self = juce::String (gettid());
        const auto audioId = audio != nullptr ? juce::String (audio->threadId.load()) : juce::String();
        const auto switchesOf = [] (const juce::File& task)
        {
            int64_t switches = 0;
            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
                    switches += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            return switches;
        };
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            const auto id = entry.getFile().getFileName();
            if (id == self)
                snapshot.guiSwitches = switchesOf (entry.getFile());
            if (id == self || id == audioId)
                continue;
            const auto nanoseconds = entry.getFile().getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
            snapshot.others[id] = { entry.getFile().getChildFile ("comm").loadFileAsString().trim(),
                                    (double) nanoseconds.getLargeIntValue() * 1.0e-9 };
            snapshot.switches[id] = switchesOf (entry.getFile());
        }
        return snapshot;
    }

    AudioThread* audio;
    const char* name = "";
    Snapshot start;
};

//==============================================================================
int failWith (const juce::String& message)
{
    std::cerr << "vantrelo-host: " << message << std::endl;
    return 1;
}

juce::String describe (const ViewRect& r)
{
    return juce::String (r.getWidth()) + "x" + juce::String (r.getHeight());
}

int countColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

// The window's pixels once they hold still: the plug-in draws on a connection of its own, whose last
// requests the server may not have carried out when the host asks for the pixels (a picture would show
// a frame half drawn). The plug-in draws only inside the host's loop, on this thread, so nothing new is
// drawn between these grabs: two equal ones show a finished frame.
juce::Image grabSettled (X11HostWindow& window)
{
    auto image = window.grab();
    for (int attempt = 0; attempt < 50 && image.isValid(); ++attempt)
    {
        auto again = window.grab();
        if (! again.isValid() || again.getBounds() != image.getBounds())
            return again;
        bool same = true;
        {
            const juce::Image::BitmapData a (image, juce::Image::BitmapData::readOnly), b (again, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < a.height && same; ++y)
                same = std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) == 0;
        }
        if (same)
            break;
        image = again;
    }
    return image;
}

// Writes the window's pixels to the file and prints what it holds under the given title.
bool takeScreenshot (X11HostWindow& window, const juce::File& file, const char* title)
{
    const auto image = grabSettled (window);
    if (! image.isValid() || ! writePng (image, file))
        return false;
    std::cout << title << ": " << image.getWidth() << "x" << image.getHeight() << ", " << countColours (image)
              << " colours, " << file.getFullPathName() << std::endl;
    return true;
}

// The plug-in's objects, created and connected, then disconnected and terminated in reverse order.
struct PluginObjects
{
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool controllerIsComponent = false;

    ~PluginObjects()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        componentPoint = nullptr;
        controllerPoint = nullptr;
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            if (! controllerIsComponent)
                controller->terminate();
        }
        controller = nullptr;
        if (component != nullptr)
            component->terminate();
        component = nullptr;
    }
};

// Creates the first audio effect of the factory and its controller, initialises both with the host's
// context and connects them.
bool createPlugin (IPluginFactory& factory, FUnknown* context, Vst::IComponentHandler* handler, PluginObjects& plugin,
                   juce::String& error)
{
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory.getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        Vst::IComponent* component = nullptr;
        if (factory.createInstance (info.cid, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
            break;
        plugin.component = owned (component);
        if (plugin.component->initialize (context) != kResultOk)
        {
            error = "the component's initialize failed";
            return false;
        }
        std::cout << "component: " << info.name << std::endl;

        TUID controllerId {};
        Vst::IEditController* controller = nullptr;
        if (plugin.component->queryInterface (Vst::IEditController::iid, (void**) &controller) == kResultOk && controller != nullptr)
        {
            plugin.controllerIsComponent = true;
        }
        else if (plugin.component->getControllerClassId (controllerId) == kResultOk
                 && factory.createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) == kResultOk
                 && controller != nullptr)
        {
            if (controller->initialize (context) != kResultOk)
            {
                controller->release();
                error = "the controller's initialize failed";
                return false;
            }
        }
        else
        {
            error = "no edit controller";
            return false;
        }
        plugin.controller = owned (controller);
        plugin.controller->setComponentHandler (handler);

        if (! plugin.controllerIsComponent)
        {
            plugin.componentPoint = FUnknownPtr<Vst::IConnectionPoint> (plugin.component);
            plugin.controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (plugin.controller);
            if (plugin.componentPoint != nullptr && plugin.controllerPoint != nullptr)
            {
                plugin.componentPoint->connect (plugin.controllerPoint);
                plugin.controllerPoint->connect (plugin.componentPoint);
            }
        }
        return true;
    }
    error = "the module has no audio effect class";
    return false;
}

// The UI scale preset the plug-in saves in its state ("uiScalePreset" of its state document), or -1.
std::unique_ptr<juce::XmlElement> savedDocument (Vst::IComponent& component)
{
    auto stream = owned (new MemoryStream());
    if (component.getState (stream) != kResultOk)
        return {};
    return juce::AudioProcessor::getXmlFromBinary (stream->getData(), (int) stream->getSize());
}

int savedUiScalePreset (Vst::IComponent& component)
{
    const auto document = savedDocument (component);
    return document != nullptr ? document->getIntAttribute ("uiScalePreset", -1) : -1;
}

// The named pipe a test sends commands through, a line each. It is opened for reading and writing, so
// that it never reads as ended while no writer has it open: the host reads what has arrived, and
// never waits for it.
class ControlPipe final
{
public:
    // [message thread]
    explicit ControlPipe (const juce::File& file) : fd (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~ControlPipe()
    {
        if (fd >= 0)
            ::close (fd);
    }

    // [message thread]
    bool isOpen() const noexcept { return fd >= 0; }

    // [message thread] The complete lines that have arrived since the last call, without their ends.
    juce::StringArray readLines()
    {
        char bytes[512];
        for (auto n = ::read (fd, bytes, sizeof (bytes)); n > 0; n = ::read (fd, bytes, sizeof (bytes)))
            pending.append (bytes, (size_t) n);
        juce::StringArray lines;
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            lines.add (juce::String::fromUTF8 (pending.data(), (int) end).trim());
            pending.erase (0, end + 1);
        }
        return lines;
    }

private:
    int fd = -1;
    std::string pending;
};

juce::String savedInstanceName (Vst::IComponent& component)
{
    const auto document = savedDocument (component);
    return document != nullptr ? document->getStringAttribute ("instanceLinkName") : juce::String();
}

// The component's state handed to the controller, as a host does after creating both and after each
// restore.
void syncController (PluginObjects& plugin, ComponentHandler& handler)
{
    auto stream = owned (new MemoryStream());
    if (plugin.component->getState (stream) == kResultOk)
    {
        rewind (*stream);
        handler.setComponentState (*plugin.controller, stream);
    }
}

// Restores a saved state into the component and the controller, as a host loads a preset: the
// component's state, then the controller's setComponentState (marked, see ComponentHandler) and its own
// state when the file has one. Returns what went wrong, or nothing. [message thread]
juce::String restoreState (PluginObjects& plugin, ComponentHandler& handler, const juce::File& file)
{
    const auto savedState = readSavedState (file);
    if (! savedState.has_value())
        return "cannot read a host state from " + file.getFullPathName();
    if (savedState->component.has_value())
    {
        auto stream = streamOf (*savedState->component);
        if (plugin.component->setState (stream) != kResultOk)
            return "the component refused the state in " + file.getFullPathName();
        rewind (*stream);
        handler.setComponentState (*plugin.controller, stream);
    }
    if (savedState->controller.has_value())
        plugin.controller->setState (streamOf (*savedState->controller));
    std::cout << "restored state: " << file.getFullPathName() << std::endl;
    return {};
}

// How the process's threads other than this one (the host's loop) and the audio thread wait, by the
// system call each is in (/proc/self/task/ID/syscall): "N threads: P in poll with no time limit, W
// waiting otherwise with none (a futex, a read), T waiting with a time limit, S sleeping for a time,
// R running". [message thread]
juce::String describeThreadWaits (pid_t audioThread)
{
    const auto self = juce::String (gettid());
    int total = 0, pollNoLimit = 0, otherNoLimit = 0, limited = 0, sleeping = 0, running = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto id = entry.getFile().getFileName();
        if (id == self || (audioThread != 0 && id == juce::String (audioThread)))
            continue;
        ++total;
        const auto fields = juce::StringArray::fromTokens (entry.getFile().getChildFile ("syscall").loadFileAsString().trim(), " ", "");
        if (fields.size() < 7 || ! fields[0].containsOnly ("0123456789"))
        {
            ++running; // "running", or blocked outside a system call
            continue;
        }
        const auto argument = [&fields] (int i) { return (uint64_t) fields[i + 1].getHexValue64(); };
        switch (fields[0].getIntValue())
        {
            case 7: // poll: its timeout in milliseconds, negative for none
                ++((int32_t) (uint32_t) argument (2) < 0 ? pollNoLimit : limited);
                break;
            case 271: // ppoll: its timespec, none for no limit
                ++(argument (2) == 0 ? pollNoLimit : limited);
                break;
            case 202: // futex: a wait (FUTEX_WAIT, FUTEX_WAIT_BITSET) with no timespec
            {
                const auto op = argument (1) & 0x7f;
                ++((op == 0 || op == 9) && argument (3) == 0 ? otherNoLimit : limited);
                break;
            }
            case 0: // read
                ++otherNoLimit;
                break;
            case 35: case 230: // nanosleep, clock_nanosleep
                ++sleeping;
                break;
            default:
                ++limited;
                break;
        }
    }
    return juce::String (total) + " threads: " + juce::String (pollNoLimit) + " in poll with no time limit, " + juce::String (otherNoLimit)
           + " waiting otherwise with none, " + juce::String (limited) + " waiting with a time limit, " + juce::String (sleeping)
           + " sleeping for a time, " + juce::String (running) + " running";
}

// The control's commands that work with or without a view: `restore FILE`, `threads` (how the other
// threads than the host's loop and the audio thread wait, see describeThreadWaits), `param NAME=VALUE`
// (a parameter set as a host's control sets it: the controller's value, and the processor's from the
// audio thread's next block) and the waits (`frames N`, `calls N`, `refreshes N`, `dirty N`). Returns
// whether the line was one of them. [message thread]
bool handleCommonCommand (const juce::String& line, PluginObjects& plugin, ComponentHandler& handler,
                          std::vector<std::pair<juce::String, int64_t>>& waits, juce::String& controlError, AudioThread* audio)
{
    const auto audioThread = audio != nullptr ? audio->threadId.load() : 0;
    const auto command = line.upToFirstOccurrenceOf (" ", false, false);
    const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();
    if (line == "threads")
    {
        std::cout << "threads: " << describeThreadWaits (audioThread) << std::endl;
        return true;
    }
    if (command == "restore" && argument.isNotEmpty())
    {
        controlError = restoreState (plugin, handler, juce::File::getCurrentWorkingDirectory().getChildFile (argument));
        return true;
    }
    if (command == "param" && argument.contains ("="))
    {
        const auto name = argument.upToLastOccurrenceOf ("=", false, false).trim();
        const auto value = juce::jlimit (0.0, 1.0, argument.fromLastOccurrenceOf ("=", false, false).trim().getDoubleValue());
        const auto id = handler.idOf (name);
        if (! id.has_value())
        {
            controlError = "no parameter named \"" + name + "\"";
            return true;
        }
        handler.lastParameterSet = Clock::now();
        handler.setParamNormalized (*plugin.controller, *id, value);
        if (audio != nullptr)
            audio->setParameter (*id, value);
        std::cout << "parameter set: " << name << " = " << value << ", reads back " << handler.getParamNormalized (*plugin.controller, *id)
                  << (audio == nullptr ? " (no audio plays: the processor does not hear it)" : "") << std::endl;
        return true;
    }
    if ((command == "frames" || command == "calls" || command == "refreshes" || command == "dirty") && argument.containsOnly ("0123456789")
        && argument.isNotEmpty())
    {
        waits.emplace_back (command, argument.getLargeIntValue());
        return true;
    }
    return false;
}

// Answers each wait whose count has been reached ("frames: F", "calls: C", "refreshes: R", "dirty: D").
// [message thread]
void answerWaits (std::vector<std::pair<juce::String, int64_t>>& waits, int64_t frames, int64_t calls, const ComponentHandler& handler)
{
    for (auto it = waits.begin(); it != waits.end();)
    {
        const auto reached = it->first == "frames"      ? frames
                             : it->first == "calls"     ? calls
                             : it->first == "refreshes" ? (int64_t) handler.parameterRefreshes.load()
                                                        : (int64_t) handler.dirtyCalls.load();
        if (reached >= it->second)
        {
            std::cout << it->first << ": " << reached << std::endl;
            it = waits.erase (it);
        }
        else
        {
            ++it;
        }
    }
}
} // namespace

//==============================================================================
int runEditorSession (const EditorOptions& options)
{
    if (options.stateIn.has_value() && ! readSavedState (*options.stateIn).has_value())
        return failWith ("cannot read a host state from " + options.stateIn->getFullPathName());

    // The control pipe is open from the start: a test may send before the view is up.
    std::unique_ptr<ControlPipe> control;
    if (options.control.has_value())
    {
        control = std::make_unique<ControlPipe> (*options.control);
        if (! control->isOpen())
            return failWith ("cannot open the control pipe " + options.control->getFullPathName());
    }

    // The window first, as a host has it before it loads a plug-in; it takes the view's size below.
    X11HostWindow window (400, 300, "vantrelo-host",
                          options.clickToFocus ? X11HostWindow::Keys::inAFocusWindowWithClickToFocus : X11HostWindow::Keys::inTheWindow);
    if (! window.isOpen())
        return failWith (window.errorMessage());

    juce::String error;
    int exitCode = 0;
    // The run loop outlives the module: a plug-in that found it through the context may hold it until it
    // is unloaded.
    HostRunLoop runLoop (window);
    HostContext context;
    if (options.runLoopOffer == RunLoopOffer::context)
        context.runLoop = &runLoop;
    {
        Module module (options.bundle, error);
        if (error.isNotEmpty())
            return failWith (error);

        if (FUnknownPtr<IPluginFactory3> factory3 (module.factory); factory3 != nullptr)
            factory3->setHostContext (&context);

        ComponentHandler handler;
        handler.runLoopOffered = options.runLoopOffer == RunLoopOffer::context;
        X11HostWindow::installErrorHandler();
        {
            PluginObjects plugin;
            if (! createPlugin (*module.factory, &context, &handler, plugin, error))
                return failWith (error);
            const FUnknownPtr<Vst::IAudioProcessor> processor (plugin.component);
            if (processor == nullptr)
                return failWith ("the component is no audio processor");
            handler.controller = plugin.controller;
            handler.processor = processor;
            const juce::ErasedScopeGuard forgetPlugin ([&handler]
            {
                handler.controller = nullptr;
                handler.processor = nullptr;
            });
            syncController (plugin, handler);

            if (options.stateIn.has_value())
            {
                error = restoreState (plugin, handler, *options.stateIn);
                if (error.isNotEmpty())
                    return failWith (error);
            }

            PlugFrame frame (window, runLoop);
            // A press the host's window passed on (click-to-focus) is the plug-in's to handle at once.
            window.onPressPassedOn = [&runLoop] { runLoop.handleQueuedXEvents(); };
            const juce::ErasedScopeGuard forgetPressHandler ([&window] { window.onPressPassedOn = nullptr; });
            std::vector<std::pair<juce::String, int64_t>> waits; // ("frames", "calls", "refreshes" or "dirty", at least)

            // Audio plays when some is given, and silence when only the output is asked for (the silence
            // outlives the thread that reads it). It starts once the view is attached, so that the editor
            // sees it from its first block, or with the stretch before the view when there is one.
            juce::AudioBuffer<float> silence (2, juce::jmax (1, options.blockSize));
            silence.clear();
            std::unique_ptr<AudioThread> audio;
            const auto startAudio = [&]
            {
                if (audio != nullptr || ! (options.audio.has_value() || options.outputWav.has_value()))
                    return true;
                // Room for the whole run and a second more (the view's removal, the last blocks).
                const auto recordFrames = options.outputWav.has_value()
                                              ? (int) std::ceil ((options.seconds + options.beforeView.value_or (0.0) + 1.0) * options.sampleRate)
                                              : 0;
                audio = std::make_unique<AudioThread> (*plugin.component, *processor, options.audio.has_value() ? *options.audio : silence,
                                                       options, recordFrames, error);
                return error.isEmpty();
            };

            // With no view yet, the host's loop runs as it does while a host shows no editor: the plug-in
            // has no run loop of the host's (unless its context offers one), and the control may restore a
            // state, set a parameter or open the view.
            if (options.beforeView.has_value())
            {
                if (! startAudio())
                    return failWith (error);
                std::cout << "no editor: for " << *options.beforeView << " s at most" << std::endl;
                bool openAsked = false;
                juce::String controlError;
                CpuMeter cpu (audio.get());
                cpu.begin ("no editor");
                runLoop.runUntil (Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (*options.beforeView)),
                                  [&]() -> bool
                                  {
                                      if (control == nullptr)
                                          return true;
                                      for (const auto& line : control->readLines())
                                      {
                                          if (line == "open")
                                              openAsked = true;
                                          else if (! handleCommonCommand (line, plugin, handler, waits, controlError, audio.get()) && line.isNotEmpty())
                                              controlError = "unknown control command before the view \"" + line + "\"";
                                      }
                                      answerWaits (waits, audio != nullptr ? audio->framesPlayed() : 0, runLoop.runLoopCalls(), handler);
                                      return ! openAsked && controlError.isEmpty();
                                  });
                cpu.end();
                if (controlError.isNotEmpty())
                    return failWith (controlError);
                std::cout << "no editor: ended" << (openAsked ? " by the control" : "") << std::endl;
            }

            if (options.untilFile.has_value())
                runLoop.stopEarly = [file = *options.untilFile] { return file.exists(); };
            window.onViewMapped = [] (uint64_t id)
            { std::cout << "view mapped: 0x" << juce::String::toHexString ((juce::int64) id) << std::endl; };
            window.onKeyboardFocusInside = [] (bool inside)
            { std::cout << "keyboard focus: " << (inside ? "in the view" : "left the view") << std::endl; };
            window.onKey = [] (const juce::String& keysym) { std::cout << "host key: " << keysym << std::endl; };
            // A host that offers its run loop through its component handler does so once it makes a window
            // for the editor, before it asks for the view (as Ardour 7.3 does), and from then on.
            if (options.runLoopOffer == RunLoopOffer::handler)
                handler.runLoop = &runLoop;
            auto view = owned (plugin.controller->createView (Vst::ViewType::kEditor));
            if (view == nullptr)
                return failWith ("the controller created no \"editor\" view");
            if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
                return failWith ("the view does not support X11EmbedWindowID");
            std::cout << "platform type X11EmbedWindowID: supported" << std::endl;

            ViewRect initial;
            if (view->getSize (&initial) == kResultOk)
            {
                std::cout << "view size before attach: " << describe (initial) << std::endl;
                window.resize (initial.getWidth(), initial.getHeight());
            }

            frame.view = view;
            view->setFrame (&frame);
            if (view->attached ((void*) (uintptr_t) window.windowId(), kPlatformTypeX11EmbedWindowID) != kResultOk)
                return failWith ("the view refused to attach to the window");
            // From here on the plug-in has the host's run loop, through the frame at least.
            handler.runLoopOffered = true;
            // A failure below still detaches the view before it is released.
            bool viewRemoved = false;
            const juce::ErasedScopeGuard removeOnFailure ([&]
            {
                if (! viewRemoved)
                    view->removed();
            });
            // Removes the view as a host does when it closes the plug-in's editor for good: the window
            // stays, the loop and the audio go on. Where the frame was the only offer of the host's run loop,
            // the plug-in has none from here on. Returns whether the view agreed.
            const auto removeView = [&]
            {
                if (options.runLoopOffer == RunLoopOffer::frame)
                    handler.runLoopOffered = false;
                const auto removed = view->removed();
                viewRemoved = true;
                std::cout << "removed: " << (removed == kResultOk ? "ok" : "failed") << std::endl;
                view->setFrame (nullptr);
                frame.view = nullptr;
                view = nullptr;
                window.processPendingEvents();
                return removed == kResultOk;
            };
            // The plug-in may have put in an X error handler of its own while attaching.
            X11HostWindow::installErrorHandler();
            window.sync();
            const auto position = window.screenPosition();
            std::cout << "window: 0x" << juce::String::toHexString ((juce::int64) window.windowId()) << " at " << position.x << ","
                      << position.y << std::endl;
            std::cout << "keys window: 0x" << juce::String::toHexString ((juce::int64) window.keysWindowId()) << std::endl;

            if (! startAudio())
                return failWith (error);

            // What the loop watches for after each turn: the first painted picture, the first sound,
            // and the control's commands (waits for frames or calls answered once they are reached).
            const auto start = Clock::now();
            auto secondsSinceStart = [start] { return std::chrono::duration<double> (Clock::now() - start).count(); };
            bool painted = false, soundReported = false, endedByControl = false, removeViewResult = true;
            auto hidden = false; // the window unmapped, the view still attached
            auto nextPaintCheck = start;
            juce::String controlError;
            auto framesPlayed = [&audio] { return audio != nullptr ? audio->framesPlayed() : (int64_t) 0; };
            const auto watch = [&]() -> bool
            {
                if (! painted && ! viewRemoved && Clock::now() >= nextPaintCheck)
                {
                    // A bare window is one colour; the editor's first paint brings many at once.
                    const auto colours = window.sampledColours (4);
                    painted = colours > 16;
                    if (painted)
                        std::cout << "painted: " << colours << " colours" << std::endl;
                    nextPaintCheck = Clock::now() + std::chrono::milliseconds (20);
                }
                if (! soundReported && audio != nullptr && audio->firstSoundFrame.load() >= 0)
                {
                    soundReported = true;
                    std::cout << "sound: frame " << audio->firstSoundFrame.load() << std::endl;
                }
                if (control == nullptr)
                    return true;

                for (const auto& line : control->readLines())
                {
                    const auto command = line.upToFirstOccurrenceOf (" ", false, false);
                    const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();
                    if (command == "end")
                    {
                        endedByControl = true;
                    }
                    else if (command == "screenshot" && argument.isNotEmpty())
                    {
                        window.sync();
                        if (! takeScreenshot (window, juce::File::getCurrentWorkingDirectory().getChildFile (argument), "screenshot taken"))
                            controlError = "cannot take the screenshot " + argument;
                    }
                    else if (command == "remove" && ! viewRemoved)
                    {
                        removeViewResult = removeView();
                    }
                    else if (command == "hide" || command == "show")
                    {
                        hidden = command == "hide";
                        window.setMapped (! hidden);
                        window.sync();
                        std::cout << (hidden ? "hidden: by the control" : "shown: by the control") << std::endl;
                    }
                    else if (command == "focus")
                    {
                        // Once the plug-in has handled the input sent before the command, and the host what
                        // the plug-in asked of its window while it did (WM_TAKE_FOCUS: the round trip brings
                        // every event the server sent the host before it).
                        window.sync();
                        runLoop.handleQueuedXEvents();
                        window.sync();
                        window.processPendingEvents();
                        std::cout << "focus: 0x" << juce::String::toHexString ((juce::int64) window.focusWindow()) << std::endl;
                    }
                    else if (command == "status")
                    {
                        std::cout << "status: " << framesPlayed() << " audio frames, " << runLoop.runLoopCalls() << " run-loop calls" << std::endl;
                    }
                    else if (! handleCommonCommand (line, plugin, handler, waits, controlError, audio.get()) && line.isNotEmpty())
                    {
                        controlError = "unknown control command \"" + line + "\"";
                    }
                }
                answerWaits (waits, framesPlayed(), runLoop.runLoopCalls(), handler);
                return ! endedByControl && controlError.isEmpty();
            };

            const auto end = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (options.seconds));

            // The run, broken at the midway screenshot and where the window is hidden and shown again.
            const auto at = [start] (double seconds)
            { return start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds)); };
            enum class Step { midwayScreenshot, hide, show };
            std::vector<std::pair<double, Step>> steps;
            if (options.midwayScreenshot.has_value())
                steps.push_back ({ options.seconds / 2.0, Step::midwayScreenshot });
            if (options.hideFrom.has_value())
            {
                const auto from = juce::jlimit (0.0, options.seconds, *options.hideFrom);
                steps.push_back ({ from, Step::hide });
                if (options.hideUntil.has_value() && *options.hideUntil < options.seconds)
                    steps.push_back ({ juce::jmax (from, *options.hideUntil), Step::show });
            }
            std::stable_sort (steps.begin(), steps.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

            // Once the picture has been reported and no control sends commands, the loop wakes only for its
            // descriptors and its timers, as a host's loop does: its own 10 ms turns no longer count in what
            // the editor costs. The first sound is then reported at the end of the stretch at the latest
            // (with the frame it came in).
            const auto watchNeeded = [&] { return control != nullptr || ! (painted || viewRemoved); };
            const auto runWatching = [&] (Clock::time_point until)
            {
                if (watchNeeded())
                    runLoop.runUntil (until, [&] { return watch() && watchNeeded(); });
                if (! endedByControl && controlError.isEmpty() && Clock::now() < until)
                {
                    runLoop.runUntil (until);
                    watch();
                }
            };

            CpuMeter cpu (audio.get());
            cpu.begin ("showing");
            for (const auto& [time, step] : steps)
            {
                if (endedByControl || controlError.isNotEmpty())
                    break;
                runWatching (at (time));
                if (endedByControl || controlError.isNotEmpty())
                    break;
                switch (step)
                {
                    case Step::midwayScreenshot:
                        window.sync();
                        if (hidden)
                        {
                            std::cout << "midway screenshot: none, the window is hidden" << std::endl;
                        }
                        else if (! takeScreenshot (window, *options.midwayScreenshot, "midway screenshot"))
                        {
                            return failWith ("cannot take the midway screenshot " + options.midwayScreenshot->getFullPathName());
                        }
                        break;
                    case Step::hide:
                        cpu.end();
                        window.setMapped (false);
                        hidden = true;
                        std::cout << "hidden: at " << std::chrono::duration<double> (Clock::now() - start).count()
                                  << " s (window unmapped, view attached)" << std::endl;
                        cpu.begin ("hidden");
                        break;
                    case Step::show:
                        cpu.end();
                        window.setMapped (true);
                        hidden = false;
                        std::cout << "shown again: at " << std::chrono::duration<double> (Clock::now() - start).count() << " s"
                                  << std::endl;
                        cpu.begin ("showing again");
                        break;
                }
            }
            if (! endedByControl && controlError.isEmpty())
                runWatching (end);
            cpu.end();

            // A window hidden to the end is shown again for the screenshot, and its editor given a moment to
            // paint what the window exposes.
            if (hidden)
            {
                window.setMapped (true);
                std::cout << "shown again: at the end" << std::endl;
                runLoop.runUntil (Clock::now() + std::chrono::milliseconds (250));
            }
            window.sync();
            if (controlError.isNotEmpty())
                return failWith (controlError);
            if (control != nullptr)
            {
                if (endedByControl)
                    std::cout << "run: ended by the control after " << juce::String (secondsSinceStart(), 2) << " s" << std::endl;
                else
                    std::cout << "run: reached its time limit of " << options.seconds << " s" << std::endl;
            }


            if (! viewRemoved)
            {
                ViewRect size;
                if (view->getSize (&size) != kResultOk)
                    return failWith ("the view reports no size");
                const auto windowBounds = window.currentBounds();
                std::cout << "view size: " << describe (size) << std::endl;
                std::cout << "window size: " << windowBounds.getWidth() << "x" << windowBounds.getHeight() << std::endl;
            }
            std::cout << "resize requests: " << frame.resizeRequests << std::endl;
            std::cout << "run loop: " << runLoop.handlersRegistered << " event handler registrations, "
                      << runLoop.timersRegistered << " timer registrations" << std::endl;
            std::cout << "event handler callbacks: " << runLoop.xConnectionCalls + runLoop.otherDescriptorCalls << " ("
                      << runLoop.xConnectionCalls << " for X connections, " << runLoop.otherDescriptorCalls
                      << " for other descriptors)" << std::endl;
            std::cout << "timer callbacks: " << runLoop.timerCalls << std::endl;

            if (options.screenshot.has_value() && ! takeScreenshot (window, *options.screenshot, "screenshot"))
                return failWith ("cannot take the screenshot " + options.screenshot->getFullPathName());

            if (! viewRemoved)
                removeViewResult = removeView();

            if (audio != nullptr)
            {
                audio->finish();
                const auto blocks = audio->blocksProcessed.load();
                const auto peak = audio->outputPeak.load();
                const auto output = audio->recording();
                audio.reset();
                std::cout << "audio: " << blocks << " blocks of " << options.blockSize << " samples, output peak " << peak
                          << std::endl;
                if (options.outputWav.has_value())
                {
                    if (! writeWav (*options.outputWav, output, options.sampleRate))
                        return failWith ("cannot write " + options.outputWav->getFullPathName());
                    std::cout << "output: " << output.getNumSamples() << " frames, " << options.outputWav->getFullPathName() << std::endl;
                }
            }

            std::cout << "ui scale preset in the plug-in's state: " << savedUiScalePreset (*plugin.component) << std::endl;
            std::cout << "instance name in the plug-in's state: " << savedInstanceName (*plugin.component) << std::endl;
            if (options.stateOut.has_value())
            {
                auto stream = owned (new MemoryStream());
                if (plugin.component->getState (stream) != kResultOk)
                    return failWith ("the component gave no state");
                const auto state = wrapStateForHost (juce::MemoryBlock (stream->getData(), (size_t) stream->getSize()));
                if (! options.stateOut->replaceWithData (state.getData(), state.getSize()))
                    return failWith ("cannot write " + options.stateOut->getFullPathName());
                std::cout << "wrote state: " << state.getSize() << " bytes to " << options.stateOut->getFullPathName() << std::endl;
            }
            std::cout << "parameter edits from the plug-in: " << handler.edits.load() << std::endl;
            std::cout << "restarts from inside setComponentState: " << handler.restartsInsideSetComponentState.load()
                      << std::endl;
            std::cout << "calls into the host from inside its own calls: " << handler.callsInsideHostCalls.load() << std::endl;
            std::cout << "parameter refreshes asked by the plug-in: " << handler.parameterRefreshes.load() << std::endl;
            std::cout << "latency changes: " << handler.latencyChanges.load() << std::endl;
            std::cout << "plug-in state changes: " << handler.dirtyCalls.load() << std::endl;
            std::cout << "calls into the host from another thread: " << handler.callsFromOtherThreads.load() << std::endl;
            std::cout << "calls into the host from the plug-in's own thread: " << handler.callsFromPluginThread.load() << std::endl;
            if (handler.callsFromOtherThreads.load() != 0 || handler.callsInsideHostCalls.load() != 0)
                exitCode = 1;
            // Where only the frame offered the run loop, the plug-in lets go of it with the view; otherwise
            // it may keep it until it is released (below).
            if (options.runLoopOffer == RunLoopOffer::frame)
            {
                std::cout << "left registered after removal: " << runLoop.handlersLeft() << " event handlers, " << runLoop.timersLeft()
                          << " timers" << std::endl;
                if (runLoop.handlersLeft() != 0 || runLoop.timersLeft() != 0)
                    exitCode = 1;
            }
            std::cout << "frame references held by the plug-in: " << (frame.references.load() - 1) << std::endl;
            if (! removeViewResult || frame.references.load() != 1)
                exitCode = 1;
        }
        // The plug-in's objects are released: nothing of theirs stays with the host's run loop.
        std::cout << "left registered after release: " << runLoop.handlersLeft() << " event handlers, " << runLoop.timersLeft()
                  << " timers" << std::endl;
        if (runLoop.handlersLeft() != 0 || runLoop.timersLeft() != 0)
            exitCode = 1;
    }
    std::cout << "unloaded" << std::endl;
    std::cout << "run loop references held after unloading: " << (runLoop.references.load() - 1) << std::endl;
    if (runLoop.references.load() != 1)
        exitCode = 1;

    std::cout << "X errors: " << X11HostWindow::errorCount() << std::endl;
    if (X11HostWindow::errorCount() != 0)
    {
        std::cout << "first X error: " << X11HostWindow::firstErrorText() << std::endl;
        exitCode = 1;
    }
    return exitCode;
}
} // namespace vantrelo::host
