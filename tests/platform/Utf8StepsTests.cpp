// Text from outside (sample files' chunks and tags, states, file names, drops) may hold any bytes. The
// framework's UTF-8 pointer steps over a character's continuation bytes only while they are continuation
// bytes (scripts/patches/juce-utf8-steps-stop-at-non-continuation.patch), as its decoding does: every walk
// ends at the terminator, whatever the bytes before it, and valid UTF-8 decodes as before. Each text here
// is an exact-size heap block ending with its terminator, so that a step past it is a read past the block,
// which AddressSanitizer reports.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// A text's bytes and what a walk over it gives: its characters (anyValue for a character that is not
// UTF-8: a lone continuation byte, a lead byte without its continuation bytes, an overlong form).
constexpr juce::juce_wchar anyValue = -1;

struct Case
{
    const char* name;
    std::string bytes;
    std::vector<juce::juce_wchar> characters;
};

const Case cases[] = {
    // Valid UTF-8, one sequence of each length, and all of them between ASCII letters.
    { "ASCII", "Az", { 'A', 'z' } },
    { "two bytes", "\xc3\xa9", { 0xe9 } },
    { "three bytes", "\xe2\x82\xac", { 0x20ac } },
    { "four bytes", "\xf0\x9f\x98\x80", { 0x1f600 } },
    { "every length", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z", { 'a', 0xe9, 0x20ac, 0x1f600, 'z' } },
    // Lead bytes whose continuation bytes are cut off by the terminator, for each length a lead byte
    // can announce (0xf8 and 0xfc once began five- and six-byte sequences; the framework reads them as
    // four-byte leads).
    { "two-byte lead at the end", "\xc3", { anyValue } },
    { "three-byte lead at the end", "\xe2", { anyValue } },
    { "three-byte lead and one continuation", "\xe2\x82", { anyValue } },
    { "four-byte lead at the end", "\xf0", { anyValue } },
    { "four-byte lead and one continuation", "\xf0\x9f", { anyValue } },
    { "four-byte lead and two continuations", "ab\xf0\x9f\x98", { 'a', 'b', anyValue } },
    { "five-byte lead at the end", "\xf8", { anyValue } },
    { "five-byte lead and its four continuations", "\xf8\x88\x80\x80\x80", { anyValue, anyValue } },
    { "six-byte lead at the end", "\xfc", { anyValue } },
    { "six-byte lead and its five continuations", "\xfc\x84\x80\x80\x80\x80", { anyValue, anyValue, anyValue } },
    { "a byte that is never in UTF-8", "\xff", { anyValue } },
    // Lead bytes followed by a character of its own: the character is not taken as a continuation byte.
    { "two-byte lead before ASCII", "\xc3" "A", { anyValue, 'A' } },
    { "three-byte lead and one continuation before ASCII", "\xe2\x82<", { anyValue, '<' } },
    { "four-byte lead before a two-byte character", "\xf0\xc3\xa9", { anyValue, 0xe9 } },
    // Lone continuation bytes: each is a character of its own.
    { "lone continuation byte", "\x80", { anyValue } },
    { "lone continuation bytes after ASCII", "a\xbf\x80", { 'a', anyValue, anyValue } },
    { "continuation byte after a whole sequence", "\xc3\xa9\x80", { 0xe9, anyValue } },
    // Characters that decode as 0 or as a shorter character, before more text: a copy of the text keeps
    // every byte, and must be sized for them.
    { "lone continuation byte before text", "\x80" "abcdefghijklmnopqrstuvwxyz", { anyValue, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z' } },
    { "four-byte lead before text", "\xf0" "abcdefghijklmnop", { anyValue, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p' } },
    { "overlong forms", "\xc0\x80\xc1\xbf\xe0\x80\x80\xf0\x80\x80\x80\xc1\xbf\xc1\xbf\xc1\xbf\xc1\xbf",
      { anyValue, anyValue, anyValue, anyValue, anyValue, anyValue, anyValue, anyValue } },
    // What the WAV fuzz target found: lead bytes that announce one continuation byte, none following.
    { "lead bytes only", "\xcb\xcb\xcb;444\xcb", { anyValue, anyValue, anyValue, ';', '4', '4', '4', anyValue } },
};

// The test's name in the listing (its bytes would make CTest's names depend on the addresses printed).
void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.name;
}

class Utf8Steps : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        const auto& bytes = GetParam().bytes;
        block.reset (new char[bytes.size() + 1]);
        std::memcpy (block.get(), bytes.data(), bytes.size());
        block[bytes.size()] = 0;
    }

    juce::CharPointer_UTF8 start() const { return juce::CharPointer_UTF8 (block.get()); }
    const char* terminator() const { return block.get() + GetParam().bytes.size(); }

    void expectCharacters (const std::vector<juce::juce_wchar>& actual, const char* walk) const
    {
        const auto& expected = GetParam().characters;
        ASSERT_EQ (expected.size(), actual.size()) << walk;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            if (expected[i] != anyValue)
            {
                EXPECT_EQ (expected[i], actual[i]) << walk << ", character " << i;
            }
        }
    }

    std::unique_ptr<char[]> block;
};

TEST_P (Utf8Steps, EveryWalkEndsAtTheTerminator)
{
    const auto count = GetParam().characters.size();

    // Step by step, reading each character before the step.
    std::vector<juce::juce_wchar> read;
    auto p = start();
    for (; ! p.isEmpty(); ++p)
        read.push_back (*p);
    EXPECT_EQ (terminator(), p.getAddress());
    expectCharacters (read, "operator++");

    // Reading and stepping at once.
    std::vector<juce::juce_wchar> taken;
    auto q = start();
    while (! q.isEmpty())
        taken.push_back (q.getAndAdvance());
    EXPECT_EQ (terminator(), q.getAddress());
    expectCharacters (taken, "getAndAdvance");
    EXPECT_EQ (read, taken);

    // Counting, and skipping as many characters as counted. Counts up to a limit end at a character that
    // decodes as 0 (a lone 0x80, a lone 0xc0, 0xe0 or 0xf0, an overlong form of 0), as the framework's
    // comparisons and conversions do: they stop short of the terminator, never past it.
    EXPECT_EQ (count, start().length());
    const auto decodedUpToAZero = (size_t) (std::find (read.begin(), read.end(), 0) - read.begin());
    EXPECT_EQ (decodedUpToAZero, start().lengthUpTo ((size_t) 1000));
    EXPECT_EQ (decodedUpToAZero, start().lengthUpTo (juce::CharPointer_UTF8 (terminator())));
    auto skipped = start();
    skipped += (int) count;
    EXPECT_EQ (terminator(), skipped.getAddress());
    EXPECT_EQ (0, start()[(int) count]);

    // The framework's strings of these bytes (copied up to the terminator, or between two pointers) keep
    // them all and walk them the same way.
    const auto size = GetParam().bytes.size();
    for (const auto& text : { juce::String (start()), juce::String (juce::StringRef (block.get())),
                              juce::String (start(), juce::CharPointer_UTF8 (terminator())) })
    {
        EXPECT_EQ (size, text.getNumBytesAsUTF8());
        EXPECT_EQ (0, std::memcmp (text.toRawUTF8(), block.get(), size + 1));
        EXPECT_EQ ((int) count, text.length());
        for (int i = 0; i < (int) count; ++i)
            EXPECT_EQ (read[(size_t) i], text[i]) << i;
    }
}

std::string nameOf (const ::testing::TestParamInfo<Case>& info)
{
    auto name = std::string (info.param.name);
    for (auto& c : name)
        if (! std::isalnum ((unsigned char) c))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P (Texts, Utf8Steps, ::testing::ValuesIn (cases), nameOf);

// The framework's XML reader over such text, in a string that fills its allocation to the byte (with
// its terminator a multiple of four bytes, the framework's allocation unit): a document that does not
// parse, or parses with the damaged bytes kept in its text.
TEST (Utf8Text, XmlReaderStaysInsideTextThatIsNotUtf8)
{
    for (std::string bytes : { "<a>\xcb\xcb\xcb;444\xcb\xcb\xcb", "<a b=\"x\xf0\">\xc3</a>\xf0\x9f", "<a>\xe2\x82</a>\xe2\x82<a",
                               "<a b=\"\xf0", "<?xml version=\"1.0\"?><doc>\xf8\x88\x80</doc>\xfc" })
    {
        bytes.insert (0, (7 - bytes.size() % 4) % 4, ' '); // to 3 bytes past a multiple of 4
        SCOPED_TRACE (bytes);
        const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        ASSERT_EQ (bytes.size(), text.getNumBytesAsUTF8());
        if (const auto document = juce::parseXML (text))
        {
            EXPECT_TRUE (document->hasTagName ("a") || document->hasTagName ("doc"));
        }
    }
}
// A character escape that the end of the text cuts short ("&#x1", or a lone continuation byte that
// decodes as '&' followed by "#XAbb") ends the reader's walk at the terminator: the reader once stepped
// over it whatever had ended the escape.
TEST (Utf8Text, XmlReaderStopsAtAnEscapeCutShortByTheEnd)
{
    for (std::string bytes : { "<a>&#x1", "<a>&#X", "<a>&#x", "<a b=\"&#x12", "<a>\xa6#XAbbbbbb", "<a><b>&#xbbbbbbb" })
    {
        bytes.insert (0, (7 - bytes.size() % 4) % 4, ' '); // to 3 bytes past a multiple of 4
        SCOPED_TRACE (bytes);
        const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        ASSERT_EQ (bytes.size(), text.getNumBytesAsUTF8());
        EXPECT_EQ (juce::parseXML (text), nullptr); // none of them closes its element
    }
}

// A quoted value holding continuation bytes, the last of them lone ones that decode as '&' (0xa6) or ';'
// (0xbb): the reader ends. It looked at each next character by reading it and stepping back, and a step back
// goes over every continuation byte before it while a step forward takes a lone one alone: the reader went
// back over what it had read and read it again, for good (an iXML chunk in a WAV file found it).
TEST (Utf8Text, XmlReaderNeverStepsBackOverWhatItReadInAQuotedValue)
{
    for (std::string bytes : { "<a b=\"X\xbb\xa6", "<a b=\"X\xbb\xa6\"/>", "<a b='xy\xbb\xbb\xa6;'/>", "<a b=\"X\xbb\xbb\xbb\xa6&amp;\"/>",
                               "<a b=\"XY\xbb\xbb\xbb\xbb\xa6#x41;\"/>" })
    {
        SCOPED_TRACE (bytes);
        const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        if (const auto document = juce::parseXML (text))
        {
            EXPECT_TRUE (document->hasTagName ("a"));
        }
    }
}

// JUCE's directory iterator takes each name as the folder gives its bytes. Names that start with a lone
// continuation byte or an overlong form once made the copy of the name allocate for fewer bytes than it
// wrote (the copy was sized by the characters decoded before the first one that decodes as 0).
TEST (Utf8Text, TheDirectoryIteratorKeepsEveryByteOfAName)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrelo-utf8-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());

    std::vector<std::string> names;
    for (const auto* start : { "\x80", "\xc0\x80", "\xc1\xbf\xc1\xbf", "\xf0" })
    {
        auto name = std::string (start);
        for (int i = 0; i < 30; ++i)
            name += "kick";
        names.push_back (name + ".wav");
        const auto path = std::string (folder.getFullPathName().toRawUTF8()) + "/" + names.back();
        const auto fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE (fd, 0) << path;
        ::close (fd);
    }

    std::vector<std::string> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        found.emplace_back (entry.getFile().getFileName().toRawUTF8());
    std::sort (found.begin(), found.end());
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, found);

    folder.deleteRecursively();
}
} // namespace
