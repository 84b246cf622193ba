/*
 * Runs a child program to its end and turns its output into a map of "name: value" facts; a second
 * entry runs a command under strace and picks out the connects aimed at an X server.
 * runTracingXConnections builds one `env ... strace ... command` line and hands it to runProcess.
 * It reads strace's record file only after runProcess has returned. collectFacts keys each line at
 * its first ": ", so a later line with the same name replaces an earlier one.
 */
#include "ProcessRun.h"

#include <cstdlib>

namespace vantrelo::test
{
OutputFacts collectFacts (const juce::StringArray& lines)
{
    OutputFacts facts;
    for (const auto& line : lines)
        if (line.contains (": "))
            facts[line.upToFirstOccurrenceOf (": ", false, false)] = line.fromFirstOccurrenceOf (": ", false, false);
    return facts;
}

juce::String factOf (const OutputFacts& facts, const juce::String& name)
{
    const auto it = facts.find (name);
    return it == facts.end() ? juce::String() : it->second;
}

ProcessRun runProcess (const juce::StringArray& command)
{
    ProcessRun run;
    juce::ChildProcess process;
    // A program that cannot start leaves exitCode at -1 with empty output and facts.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // The output is read up to its end before the 60000 ms wait starts.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    run.facts = collectFacts (juce::StringArray::fromLines (run.output));
    return run;
}

TracedRun runTracingXConnections (const juce::StringArray& environment, const juce::StringArray& command, const juce::File& record)
{
    // Removing the old record first means existsAsFile below speaks only of this run.
    record.deleteFile();
    juce::StringArray traced { "env" };
    traced.addArray (environment);
    // LeakSanitizer cannot run under ptrace, and would fail a traced run of the sanitizer build's host: its
    // other runs look for leaks.
    const juce::String sanitizerOptions (std::getenv ("ASAN_OPTIONS") != nullptr ? std::getenv ("ASAN_OPTIONS") : "");
    // With ASAN_OPTIONS unset this adds "ASAN_OPTIONS=detect_leaks=0"; with "abort_on_error=1" it
    // adds "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0".
    traced.add ("ASAN_OPTIONS=" + sanitizerOptions + (sanitizerOptions.isEmpty() ? "" : ":") + "detect_leaks=0");
    // Only connect is stopped at (seccomp-bpf), so the traced program runs at its usual pace.
    traced.addArray ({ "strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=connect", "-o", record.getFullPathName() });
    traced.addArray (command);

    TracedRun result;
    result.run = runProcess (traced);
    result.traced = record.existsAsFile();
    for (const auto& line : juce::StringArray::fromLines (record.loadFileAsString()))
    {
        if (! line.contains ("connect("))
            continue;
        // A line holding "port=htons(6001)" gives 6001, because getIntValue reads the leading
        // digits; a Unix socket line has no port and gives 0.
        const auto port = line.contains ("port=htons(") ? line.fromFirstOccurrenceOf ("port=htons(", false, false).getIntValue() : 0;
        // TCP ports 6000 to 6099 are X displays 0 to 99.
        if (line.contains ("/.X11-unix/") || (port >= 6000 && port < 6100))
            result.xConnections.add (line);
    }
    return result;
}
} // namespace vantrelo::test
