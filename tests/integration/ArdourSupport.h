#pragma once

#include "ProcessRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <vector>

// Ardour 7 (Debian's `ardour`) driven headless by ardour7-lua on the "None (Dummy)" backend, for tests of the
// built bundle in the host our users run. Everything Ardour writes (its configuration, its plug-in cache,
// presets, sessions, exports) stays in a folder of the test's own.
namespace vantrelo::test
{
class ArdourHome
{
public:
    // [message thread] A home for Ardour inside `folder` (created).
    explicit ArdourHome (const juce::File& folder);

    // [message thread] The command with Ardour's environment: the home, the bundle's folder as its only VST3
    // folder besides the home's (empty) one, and no display named, as on a server that renders.
    juce::StringArray withEnvironment (const juce::StringArray& command, const juce::File& bundle) const;

    // [message thread] Scans the bundle into Ardour's plug-in cache, which ardour7-lua reads without
    // scanning; empty on success, else what went wrong.
    juce::String scan (const juce::File& bundle) const;

    // [message thread] Makes the cache entry of the bundle newer than its module, to the second, as Ardour needs
    // to take it for up to date; empty on success, else what went wrong.
    juce::String dateCacheEntry (const juce::File& bundle) const;

    // [message thread] Writes a .vstpreset holding the component state where Ardour keeps the plug-in's
    // presets, under the label Ardour shows for it.
    bool writePreset (const juce::String& label, const juce::MemoryBlock& componentState) const;

    // Where Ardour keeps a VST3 plug-in's presets: under the home's .vst3, by vendor and plug-in name.
    juce::File presets() const;

    const juce::File folder;
    const juce::File home;
};

// A parameter set through Ardour's control (as its generic controls and a script's set_value do) once the
// session is open again: the instance's number on the track (1 for the first), the name Ardour shows, the
// normalised value.
struct ArdourControl
{
    int plugin = 1;
    juce::String name;
    float value = 0.0f;
};

// A parameter's automation lane in Play mode: the instance's number on the track, the name Ardour shows, and
// the points (the timeline's sample, the normalised value).
struct ArdourAutomation
{
    int plugin = 1;
    juce::String name;
    std::vector<std::pair<int64_t, float>> points;
};

// A track of an exported session: a mono WAV file played on both channels of a stereo track from the
// timeline's start, through Vantrelo instances in the states of the given presets, in order.
struct ArdourTrack
{
    juce::String name;
    juce::File file;
    juce::StringArray presets;
    std::vector<ArdourControl> controls;
    std::vector<ArdourAutomation> automation;
};

struct ArdourExportSpec
{
    double rate = 48000.0;
    int block = 1024;       // the backend's block size
    int threads = 0;        // Ardour's process threads ("processor usage"); 0 keeps Ardour's default
    int length = 0;         // samples exported from the timeline's start
    // When set, the export waits until Ardour reports another latency of an instance than it did when the
    // session was opened (the controls or the automation change it), for a bound that only a latency change
    // Ardour never hears of reaches; Ardour's figures are printed ("latency after the change Kick 1").
    bool latencyChanges = false;
    std::vector<ArdourTrack> tracks;
};

struct ArdourExport
{
    std::vector<ProcessRun> runs;                              // each export's run of the script: its output and facts
    bool done = false;                                         // every step of every run passed
    std::map<juce::String, juce::AudioBuffer<float>> tracks;   // each track exported alone, by name
    juce::StringArray abortedRuns;                             // the output of each run Ardour aborted, tried again

    // The value of the first fact of that name in the runs; empty when none printed it.
    juce::String operator[] (const juce::String& name) const;
    // Every run's output, for a failure's message.
    juce::String output() const;
};

// [message thread] Exports each track alone and reads the exported files. Each export runs in an ardour7-lua of
// its own, which builds the session in a new folder inside the home's folder (named after `work` and the
// track). Ardour's exit status is not looked at: ardour7-lua sometimes aborts after an export, while it closes
// the session, when the file has been written and everything printed. It also aborts now and then during an
// export (heap corruption in Ardour, also with no plug-in): such a run, which ends before its last step without
// a failed step, is run again, up to three times.
ArdourExport runArdourExport (const ArdourHome&, const juce::File& bundle, const ArdourExportSpec&, const juce::String& work);

// [any thread] The samples of a channel that are not zero.
std::vector<int> nonZeroSamples (const juce::AudioBuffer<float>&, int channel = 0);
} // namespace vantrelo::test
