#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// Shows a VST3 plug-in's editor the way a Linux VST3 host does: the module loaded from the bundle
// with dlopen, its component and controller created and connected through the VST3 interfaces, the
// controller's view embedded into an X11 window ("X11EmbedWindowID"), with the host's IPlugFrame and
// Linux IRunLoop, and the host's own event loop serving the plug-in's file descriptors and timers.
namespace vantrelo::host
{
// Where the host offers the plug-in its Linux run loop (the host's thread for the plug-in's messages): only
// through a view's frame while the view is attached, as most hosts do (a host showing no editor offers
// none); also through its component handler from the first view on, as Ardour 7.3 does once it has made a
// window for the editor; or through its context from the start (the factory's host context and
// initialize's), with or without a view.
enum class RunLoopOffer
{
    frame,
    handler,
    context
};

struct EditorOptions
{
    juce::File bundle;
    // A state saved by a host (`process --state-out`, `make-demo-kit`), restored into the component
    // and the controller before the view is created.
    std::optional<juce::File> stateIn;
    // How long the host's event loop runs with the view attached; with `control`, the longest it may run.
    double seconds = 2.0;
    // A named pipe the host reads commands from, a line each, while its loop runs (see runEditorSession).
    std::optional<juce::File> control;
    // When set, this audio plays through the plug-in, in a loop, on an audio thread of the host's, in
    // real time, for as long as the view is open.
    std::optional<juce::AudioBuffer<float>> audio;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool playing = false;
    // Where the screenshot of the window goes (PNG), taken at the end of the run.
    std::optional<juce::File> screenshot;
    // Where a screenshot taken halfway through the run goes (PNG): two pictures of one run show whether
    // the editor moves.
    std::optional<juce::File> midwayScreenshot;
    // Where the plug-in's output goes (WAV, the main output bus, at the session's rate): every block the
    // audio thread played while the view was open, from the first. Without `audio` the input is silence,
    // so the output is what the plug-in plays of itself (an audition from its editor).
    std::optional<juce::File> outputWav;
    // Where the component's state goes at the end of the run, as `process --state-out` writes it.
    std::optional<juce::File> stateOut;
    // The run ends early once this file exists (a test ends it so after its input, `seconds` bounding it).
    std::optional<juce::File> untilFile;
    // When set, the host unmaps its window from hideFrom until hideUntil (seconds after the view was
    // attached; the end of the run when not set), keeping the view attached, as a host does that closes a
    // plug-in's window and shows it again later.
    std::optional<double> hideFrom, hideUntil;
    // When set, the host's loop runs this long with no view before it creates one (with `control`, until
    // the control says "open", this long at most), as a host does while it shows no editor; the CPU of
    // that stretch is printed as "cpu no editor".
    std::optional<double> beforeView;
    RunLoopOffer runLoopOffer = RunLoopOffer::frame;
    // When set, the host's window keeps its keys in a focus window inside it and plays a window manager's
    // click-to-focus on every press, as a GTK host under a window manager does (X11HostWindow::Keys).
    bool clickToFocus = false;
};

// [message thread] Runs the whole session (load, restore, view, event loop, screenshot, removal,
// unload) and prints what it saw, one fact a line, to std::cout. Once the view is attached it prints
// the window's id and its position on the screen ("window: 0x1a00001 at 0,0"), so that a test can send input
// to the editor from outside while the loop runs. While the loop runs it prints, once each, "painted: N
// colours" when the view's pixels have reached the window, and "sound: frame F" when the output first
// holds a non-zero sample (F counted from the first block played). With `control` the loop runs until
// the command "end" (or `seconds` at most) and answers these commands, so that a test waits for what it
// needs rather than for a time:
//   end                   ends the run ("run: ended by the control after S s")
//   screenshot FILE       writes the window's pixels now ("screenshot taken: WxH, N colours, FILE")
//   status                "status: F audio frames, C run-loop calls" now
//   frames N              "frames: F" once the audio thread has played at least N frames
//   calls N               "calls: C" once the loop has made at least N calls into the plug-in's handlers
//   focus                 "focus: 0x1a00001", the window with the display's keyboard focus, once the plug-in
//                         has handled the input sent before the command, and the host what the plug-in asked of
//                         its window then (the focus handed back with WM_TAKE_FOCUS)
//   refreshes N           "refreshes: R" once the plug-in has asked at least N times for its parameters to be read
//                         again (restartComponent with kParamValuesChanged)
//   dirty N               "dirty: D" once the plug-in has told the host at least N times that its state changed
//                         (setDirty; each call also prints "plug-in state changed: D" as it arrives)
//   param NAME=VALUE      sets the parameter with that title to a normalised value as a host's control or its
//                         automation does: the controller's value now, the processor's at the audio thread's next
//                         block ("parameter set: NAME = VALUE, reads back V"); a latency change the plug-in then
//                         reports prints "latency change: N samples, T ms after the parameter was set, on the
//                         host's thread" (or "from another thread") as it arrives
//   remove                removes the view now, as a host closes an editor for good; the window, the loop and the
//                         audio go on
//   hide, show            unmaps the host's window with the view attached, as a host closes a plug-in's window, and
//                         maps it again ("hidden: by the control", "shown: by the control")
//   restore FILE          restores a saved state into the component and the controller now, as a preset load does
//   open                  (before the view, with `beforeView`) creates and attaches the view now
//   threads               how the threads but the host's loop and the audio thread wait now, by the system
//                         call each is in ("threads: 2 threads: 1 in poll with no time limit, 0 waiting otherwise
//                         with none, 1 waiting with a time limit, 0 sleeping for a time, 0 running")
// A run that reaches `seconds` first prints "run: reached its time limit of S s". For each stretch of the run
// (showing, hidden, showing again) it prints the CPU time of the host's loop thread (the plug-in's GUI work runs
// there), of the audio thread and of the process's other threads, and each other thread's CPU time and
// wakeups. At the end it prints the calls the plug-in made into the host's component handler from another
// thread than the host's while the host offered its run loop ("calls into the host from another thread: N"),
// those made from the plug-in's own thread while it offered none ("calls into the host from the plug-in's own
// thread: N"), and those made on the host's thread from inside one of its own calls into the controller
// ("calls into the host from inside its own calls: N"). Returns the process's exit code: 0 when every step
// worked, no X error was reported, the plug-in left nothing registered with the host's run loop (once the
// view is removed where only the frame offered it, once the plug-in is released otherwise) and made no call
// into the host from another thread while it offered its run loop, nor from inside its calls. The host's window
// has the display's keyboard focus from the start (with `clickToFocus`, its focus window), and it prints "keys
// window: 0x..." for the window that hears its keys; each key pressed while that one has the focus prints "host
// key: KEYSYM".
int runEditorSession (const EditorOptions&);
} // namespace vantrelo::host
