#pragma once

#include <juce_core/juce_core.h>

#include <map>

// A program run to its end by a test, and the "name: value" lines of its output.
namespace vantrelo::test
{
// The "name: value" lines of an output by name (the last line of each name).
using OutputFacts = std::map<juce::String, juce::String>;

// [any thread] The facts of an output's lines: every line holding ": ", split at its first one.
OutputFacts collectFacts (const juce::StringArray& lines);

// [any thread] The value of a fact; empty when the output had no line of that name.
juce::String factOf (const OutputFacts& facts, const juce::String& name);

struct ProcessRun
{
    int exitCode = -1; // -1 when the program could not be started
    juce::String output;
    OutputFacts facts;

    juce::String operator[] (const juce::String& name) const { return factOf (facts, name); }
};

// [any thread] Runs a command (program and arguments) with its standard output and error read together,
// waits for it to end (a minute at most after its output has ended) and collects its facts.
ProcessRun runProcess (const juce::StringArray& command);

// A command run under strace, and the connections to an X server that it, its threads or its children
// tried to open (a connect to a socket under /tmp/.X11-unix, or to an X server's TCP port), whether or
// not a server answered.
struct TracedRun
{
    ProcessRun run;
    bool traced = false; // strace ran and wrote its record
    juce::StringArray xConnections;
};

// [any thread] Runs the command with the environment given first (as `env` takes it: "-u", "DISPLAY"
// leaves the variable out, "DISPLAY=:5" sets it) under `strace -f`, which writes every connect to
// `record`. LeakSanitizer, which cannot run under a tracer, is left out of the run.
TracedRun runTracingXConnections (const juce::StringArray& environment, const juce::StringArray& command, const juce::File& record);
} // namespace vantrelo::test
