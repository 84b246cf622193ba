#pragma once

#include <juce_core/juce_core.h>

namespace vantrelo::host
{
struct UnloadCycleOptions
{
    juce::File bundle;
    int cycles = 20;
    int busyThreads = 0;   // threads that spin beside the host for the whole run
    uint32_t seed = 1;     // the parameter values and block sizes each cycle uses
    bool editor = false;   // each cycle also makes the plug-in's editor and deletes it
};

// [message thread] Loads the plug-in, uses it and closes it again, `cycles` times, the way a JUCE host
// that tests plug-ins does: each cycle prepares it, processes and restores a state on a thread of its own
// (so that the plug-in answers from there), then closes it from a message of the host's queue that is
// already waiting when the host's loop runs, beside whatever the plug-in left for it. Closing the only
// instance lets the module go, and with it the host context of JUCE's hosting. Prints a line per cycle;
// returns 0 when every cycle loaded and closed, 1 otherwise (a host that crashes does not return).
int runUnloadCycles (const UnloadCycleOptions&);
} // namespace vantrelo::host
