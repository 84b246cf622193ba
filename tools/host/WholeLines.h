#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace vantrelo::host
{
// Makes every line written to a stream reach it whole: each thread's text is kept until its line ends,
// then the line is written and flushed under a lock that the streams given the same mutex share. The host
// prints from its own thread and from the plug-in's threads (its handler called from there): without this,
// two lines printed at once could run into each other, and a reader waiting for one would never see it.
// Installed for the life of the object. [any thread]
class WholeLines final : public std::streambuf
{
public:
    WholeLines (std::ostream& streamIn, std::mutex& lockIn)
        : stream (streamIn), target (streamIn.rdbuf()), lock (lockIn)
    {
        stream.rdbuf (this);
    }

    ~WholeLines() override
    {
        writePending();
        stream.rdbuf (target);
    }

    WholeLines (const WholeLines&) = delete;
    WholeLines& operator= (const WholeLines&) = delete;

protected:
    int_type overflow (int_type c) override
    {
        if (traits_type::eq_int_type (c, traits_type::eof()))
            return traits_type::not_eof (c);
        add (traits_type::to_char_type (c));
        return c;
    }

    std::streamsize xsputn (const char* text, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count; ++i)
            add (text[i]);
        return count;
    }

    // A flush leaves a line that has not ended where it is: it goes out whole, with its end.
    int sync() override { return 0; }

private:
    void add (char c)
    {
        pending().push_back (c);
        if (c == '\n')
            writePending();
    }

    std::string& pending()
    {
        thread_local std::map<const WholeLines*, std::string> byStream;
        return byStream[this];
    }

    void writePending()
    {
        auto& text = pending();
        if (text.empty())
            return;
        const std::scoped_lock scope { lock };
        target->sputn (text.data(), (std::streamsize) text.size());
        target->pubsync();
        text.clear();
    }

    std::ostream& stream;
    std::streambuf* const target;
    std::mutex& lock;
};
} // namespace vantrelo::host
