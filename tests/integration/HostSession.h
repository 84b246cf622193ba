#pragma once

#include "ProcessRun.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

// The headless host's editor command run by a test, which reads the host's output line by line while it
// runs and drives it through its control pipe (`--control`): the test waits for what the host reports
// (the view painted, a sound, a number of frames played) instead of for a time. The run may last up to
// `timeLimitSeconds`, a bound for a machine so busy that the host gets a sliver of it; a test ends it
// as soon as it has what it needs.
namespace vantrelo::test
{
// [any thread] Reads a child process's output a byte at a time (the read blocks until one arrives, and
// nothing past the line is taken) up to the end of a line; false at the end of the output.
bool readProcessLine (juce::ChildProcess& process, juce::String& line);

class HostSession final
{
public:
    static constexpr double timeLimitSeconds = 600.0;

    // [message thread] Starts `prefix... HOST editor BUNDLE arguments... --control PIPE --seconds LIMIT`,
    // the pipe made in `folder` (the prefix sets the environment, as "env DISPLAY=:5" does).
    HostSession (const juce::File& hostProgram, const juce::File& bundle, const juce::File& folder, const juce::StringArray& prefix,
                 const juce::StringArray& arguments);
    ~HostSession();

    // [message thread] The value of the first "name: value" line with that name not returned before,
    // reading the output as it comes; empty when the output ends first.
    juce::String waitFor (const juce::String& name);

    // [message thread] Sends one command line to the host; false when the host no longer reads them.
    bool send (const juce::String& command);

    // [message thread] Sends a command and waits for its answer, the next line with that name.
    juce::String ask (const juce::String& command, const juce::String& answerName)
    {
        return send (command) ? waitFor (answerName) : juce::String();
    }

    // [message thread] Ends the run ("end"), reads the rest of the output, waits for the host to exit
    // and collects the facts of the whole output by name (the last line of each name).
    void finish();

    juce::String operator[] (const juce::String& name) const { return factOf (facts, name); }

    bool started = false;
    int exitCode = -1;
    juce::String output; // everything read so far
    OutputFacts facts;

private:
    bool readLine (juce::String& line);

    juce::ChildProcess process;
    juce::File pipe;
    int pipeFd = -1;
    std::vector<juce::String> lines;
    std::vector<bool> taken;
    bool finished = false;
};

// "0x200001 at 12,34": where the window's top-left corner is on the screen.
juce::Point<int> windowPosition (const juce::String& fact);
} // namespace vantrelo::test
