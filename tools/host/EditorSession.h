#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// Shows a VST3 plug-in's editor the way a Linux VST3 host does: the module loaded from the bundle
// with dlopen, its component and controller created and connected through the VST3 interfaces, the
// controller's view embedded into an X11 window ("X11EmbedWindowID"), with the host's IPlugFrame and
// Linux IRunLoop, and the host's own event loop serving the plug-in's file descriptors and timers.
namespace vantrelo::host
{
struct EditorOptions
{
    juce::File bundle;
    // A state saved by a host (`process --state-out`, `make-demo-kit`), restored into the component
    // and the controller before the view is created.
    std::optional<juce::File> stateIn;
    // How long the host's event loop runs with the view attached.
    double seconds = 2.0;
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
};

// [message thread] Runs the whole session (load, restore, view, event loop, screenshot, removal,
// unload) and prints what it saw, one fact a line, to std::cout. Once the view is attached it prints
// the window's id and its position on the screen ("window: 0x1a00001 at 0,0"), so that a test can send input
// to the editor from outside while the loop runs. Returns the process's exit code: 0
// when every step worked, no X error was reported and the plug-in left nothing registered with the
// host's run loop.
int runEditorSession (const EditorOptions&);
} // namespace vantrelo::host
