/*
 * Runs the host's editor command as a child process with a named pipe for commands, and reads its
 * output line by line. Lines read so far are kept, each flagged once some waitFor has returned it,
 * so a line read while waiting for one name can still answer a later wait for another. The methods
 * do nothing until the process has started, and send and waitFor stop once finish has run. The
 * destructor calls finish if the test has not.
 */
#include "HostSession.h"

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrelo::test
{
HostSession::HostSession (const juce::File& hostProgram, const juce::File& bundle, const juce::File& folder,
                          const juce::StringArray& prefix, const juce::StringArray& arguments)
    : pipe (folder.getChildFile ("host-control-" + juce::Uuid().toString()))
{
    // A host that has ended closes the pipe: a write then fails instead of ending the test.
    std::signal (SIGPIPE, SIG_IGN);
    // On failure started stays false, so send and waitFor then do nothing and finish only collects
    // facts from no lines.
    if (! folder.createDirectory() || ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) != 0)
        return;
    juce::StringArray command (prefix);
    command.addArray ({ hostProgram.getFullPathName(), "editor", bundle.getFullPathName() });
    command.addArray (arguments);
    command.addArray ({ "--control", pipe.getFullPathName(), "--seconds", juce::String (timeLimitSeconds) });
    started = process.start (command);
}

HostSession::~HostSession()
{
    // Ending an unfinished run here makes sure the host gets "end" and is waited for before the
    // pipe goes.
    if (started && ! finished)
        finish();
    if (pipeFd >= 0)
        ::close (pipeFd);
    pipe.deleteFile();
}

bool readProcessLine (juce::ChildProcess& process, juce::String& line)
{
    juce::MemoryOutputStream bytes;
    char c = 0;
    // Each read blocks until a byte comes; end of output or a failed read leaves the loop.
    while (process.readProcessOutput (&c, 1) == 1)
    {
        if (c == '\n')
        {
            line = bytes.toUTF8();
            return true;
        }
        bytes.writeByte (c);
    }
    line = bytes.toUTF8();
    // A last line with no newline still counts; only an empty one means the output ended.
    return line.isNotEmpty();
}

bool HostSession::readLine (juce::String& line)
{
    return readProcessLine (process, line);
}

juce::String HostSession::waitFor (const juce::String& name)
{
    const auto matches = [&name] (const juce::String& l) { return l.startsWith (name + ": "); };
    // Earlier lines first: one read while waiting for another name may be the answer now.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (! taken[i] && matches (lines[i]))
        {
            taken[i] = true;
            return lines[i].fromFirstOccurrenceOf (": ", false, false);
        }
    }

    juce::String line;
    while (started && ! finished && readLine (line))
    {
        output << line << "\n";
        lines.push_back (line);
        taken.push_back (matches (line));
        if (taken.back())
            return line.fromFirstOccurrenceOf (": ", false, false);
    }
    return {};
}

bool HostSession::send (const juce::String& command)
{
    if (! started || finished)
        return false;
    // The host holds the pipe open for reading from its start; without a reader (a host that has ended)
    // the open fails at once rather than waiting.
    if (pipeFd < 0)
        pipeFd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipeFd < 0)
        return false;
    const auto text = (command + "\n").toStdString();
    // A partial write counts as failure.
    return ::write (pipeFd, text.data(), text.size()) == (ssize_t) text.size();
}

void HostSession::finish()
{
    if (started && ! finished)
    {
        send ("end");
        finished = true;
        const auto rest = process.readAllProcessOutput();
        output << rest;
        for (const auto& line : juce::StringArray::fromLines (rest))
            lines.push_back (line);
        // With the 600-second limit this waits up to 660000 ms.
        process.waitForProcessToFinish ((int) (timeLimitSeconds * 1000.0) + 60000);
        exitCode = (int) process.getExitCode();
    }
    // A second call sends nothing more but collects the facts again.
    finished = true;
    facts = collectFacts (juce::StringArray (lines.data(), (int) lines.size()));
}

juce::Point<int> windowPosition (const juce::String& fact)
{
    // "0x200001 at 12,34" gives "12,34", so the point is (12, 34).
    const auto at = fact.fromFirstOccurrenceOf (" at ", false, false);
    return { at.upToFirstOccurrenceOf (",", false, false).getIntValue(), at.fromFirstOccurrenceOf (",", false, false).getIntValue() };
}
} // namespace vantrelo::test
