/*
 * Reads velocity and round-robin numbers out of file names. findTagNumber lowercases the name and
 * each keyword and turns them into code-point vectors. It then scans every occurrence of each
 * keyword in turn. valueOfOccurrence decides whether an occurrence qualifies and reads its number
 * through saturatingDecimal. The path helpers strip the folders and the extension first.
 */
#include "samples/FileNameTags.h"

#include <climits>
#include <cwctype>

namespace vantrelo::fileNameTags
{
namespace
{
// Character classes follow the platform's wide-character classification of 16-bit codes.
// Characters outside that range arrive on 16-bit platforms as two surrogate codes, which are
// neither letters nor digits, so they are neither here.
bool isAlphanumeric (juce::juce_wchar c) noexcept
{
    return c >= 0 && c <= 0xffff && std::iswalnum (static_cast<wint_t> (c)) != 0;
}

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= 0 && c <= 0xffff && std::iswdigit (static_cast<wint_t> (c)) != 0;
}

// Decimal value of a run of digits, saturating at the largest int.
int saturatingDecimal (const std::vector<juce::juce_wchar>& s, size_t begin, size_t end) noexcept
{
    long long value = 0;

    for (auto k = begin; k < end; ++k)
    {
        // iswdigit may accept digits outside '0'-'9'. Such a digit stays in the run but adds 0,
        // only shifting the value one place.
        const auto digit = s[k] >= '0' && s[k] <= '9' ? (long long) (s[k] - '0') : 0LL;
        value = value * 10 + digit;

        // Stopping at INT_MAX keeps value far from long long overflow however long the run is.
        if (value >= INT_MAX)
            return INT_MAX;
    }

    return static_cast<int> (value);
}

std::vector<juce::juce_wchar> toCharacters (const juce::String& text)
{
    std::vector<juce::juce_wchar> chars;
    chars.reserve ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.push_back (p.getAndAdvance());

    return chars;
}

bool matchesAt (const std::vector<juce::juce_wchar>& s, size_t pos, const std::vector<juce::juce_wchar>& k) noexcept
{
    if (pos + k.size() > s.size())
        return false;

    for (size_t n = 0; n < k.size(); ++n)
        if (s[pos + n] != k[n])
            return false;

    return true;
}

// Returns the tag value of the occurrence of k at pos, or -1 when the occurrence does not qualify.
int valueOfOccurrence (const std::vector<juce::juce_wchar>& s, size_t pos, const std::vector<juce::juce_wchar>& k) noexcept
{
    // A keyword that starts with a letter must not continue a word: "vel" inside "level" has 'e'
    // before it and does not qualify. Keywords starting with '_', '-' or ' ' carry their own
    // boundary.
    if (pos > 0 && isAlphanumeric (k.front()) && isAlphanumeric (s[pos - 1]))
        return -1;

    auto i = pos + k.size();

    // Separators between the keyword and the number are skipped, so "vel 3" and "vel_3" both give
    // 3.
    while (i < s.size() && ! isAlphanumeric (s[i]))
        ++i;

    if (i >= s.size())
        return -1;

    auto j = i;

    while (j < s.size() && isDigit (s[j]))
        ++j;

    // One letter from 'a' to 'h' may end the word after the digits. "_v3b" gives 3, while "_v3x"
    // and "_v3bc" do not qualify. With no digits, "_va" gives 0.
    if (j < s.size() && isAlphanumeric (s[j]))
    {
        const auto letter = s[j];
        const bool suffixLetter = letter >= 'a' && letter <= 'h';
        const bool endsThere = j + 1 >= s.size() || ! isAlphanumeric (s[j + 1]);

        if (! (suffixLetter && endsThere))
            return -1;
    }

    return saturatingDecimal (s, i, j);
}
} // namespace

const juce::StringArray& velocityKeywords()
{
    static const juce::StringArray keywords { "velocity", "vel", "_v", "-v", " v" };
    return keywords;
}

const juce::StringArray& roundRobinKeywords()
{
    static const juce::StringArray keywords { "roundrobin", "round_robin", "round-robin", "rr", "_r", "-r", " r" };
    return keywords;
}

int findTagNumber (const juce::String& name, const juce::StringArray& keywords)
{
    const auto s = toCharacters (name.toLowerCase());

    for (const auto& keyword : keywords)
    {
        const auto k = toCharacters (keyword.toLowerCase());

        if (k.empty())
            continue;

        // Every occurrence of one keyword is tried before the next keyword, so a qualifying
        // "velocity" wins over an earlier "_v" in the same name.
        for (size_t pos = 0; pos + k.size() <= s.size(); ++pos)
        {
            if (! matchesAt (s, pos, k))
                continue;

            const auto value = valueOfOccurrence (s, pos, k);

            if (value >= 0)
                return value;
        }
    }

    return -1;
}

juce::String baseName (const juce::String& path)
{
    // lastIndexOfChar gives -1 when there is no separator, so the whole path is the name.
    // "kick.v3.wav" becomes "kick.v3".
    const auto name = path.substring (path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

int velocityTagOfPath (const juce::String& path)
{
    return findTagNumber (baseName (path), velocityKeywords());
}

int roundRobinTagOfPath (const juce::String& path)
{
    const auto r = findTagNumber (baseName (path), roundRobinKeywords());
    // -1 (no keyword) and 0 both come out as 0, meaning no round-robin tag.
    return r >= 1 ? r : 0;
}
} // namespace vantrelo::fileNameTags
