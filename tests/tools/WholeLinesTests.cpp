// The headless host's output (tools/host/WholeLines.h): lines printed at once from several threads, each
// made of several insertions and ended by std::endl, reach the stream whole and in each thread's order.
#include "tools/host/WholeLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

TEST (HostOutput, LinesFromSeveralThreadsStayWhole)
{
    constexpr int threads = 4, linesEach = 2000;
    std::ostringstream target;
    // A second ostream over target's buffer; whatever lines lets through ends up in target, read
    // back after the scope.
    std::ostream stream (target.rdbuf());
    {
        std::mutex lock;
        // lines is built on stream and lock before any writer starts; the writers insert into
        // stream without taking lock themselves.
        vantrelo::host::WholeLines lines (stream, lock);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back ([&stream, t]
            {
                for (int i = 0; i < linesEach; ++i)
                    stream << "thread " << t << ": line " << i << " of " << linesEach << std::endl;
            });
        for (auto& w : writers)
            w.join();
        // Left unended inside the scope, so it can reach target only when lines is destroyed at
        // the closing brace.
        stream << "last line, not ended";
    }

    std::istringstream read (target.str());
    std::vector<int> next (threads, 0);
    std::string line;
    int whole = 0;
    while (std::getline (read, line))
    {
        if (line == "last line, not ended")
            continue;
        int t = -1, i = -1, of = -1;
        ASSERT_EQ (std::sscanf (line.c_str(), "thread %d: line %d of %d", &t, &i, &of), 3) << line;
        ASSERT_TRUE (t >= 0 && t < threads) << line;
        // Per-thread counters require each thread's lines in order, none skipped or repeated.
        EXPECT_EQ (i, next[(size_t) t]) << line;
        EXPECT_EQ (of, linesEach) << line;
        // The exact match also catches another thread's text inside a line that sscanf would still
        // parse.
        EXPECT_EQ (line, "thread " + std::to_string (t) + ": line " + std::to_string (i) + " of " + std::to_string (linesEach));
        next[(size_t) t] = i + 1;
        ++whole;
    }
    EXPECT_EQ (whole, threads * linesEach);
    // 20 is the length of the unended line, which must be the very last text in target.
    EXPECT_TRUE (target.str().size() >= 20 && target.str().substr (target.str().size() - 20) == "last line, not ended")
        << "a line not ended goes out when the lines are taken away";
}
