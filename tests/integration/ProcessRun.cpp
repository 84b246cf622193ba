#include "ProcessRun.h"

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
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    run.facts = collectFacts (juce::StringArray::fromLines (run.output));
    return run;
}
} // namespace vantrelo::test
