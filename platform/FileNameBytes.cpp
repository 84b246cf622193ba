/*
 * Converts between file-system name bytes and juce::String by walking the bytes one UTF-8 sequence
 * at a time with validSequence. fromNative keeps valid sequences and writes each other byte as a
 * three-byte escape, and toNative turns those escapes back into single bytes. The well-formedness
 * checks refuse any invalid sequence, escapes included, because escapes encode surrogates. The
 * display texts replace invalid bytes, escapes and control characters with U+FFFD. Every public
 * function reads a String's stored bytes up to the first NUL through bytesOf; the path variants
 * first cut at the last '/'.
 */
#include "platform/FileNameBytes.h"

#include <cstdint>
#include <cstring>

namespace vantrelo::fileNameBytes
{
namespace
{
constexpr uint32_t firstEscape = 0xdc80;
constexpr uint32_t lastEscape = 0xdcff;
constexpr uint32_t replacementCharacter = 0xfffd;

// The length of the valid UTF-8 sequence at s (with n bytes left) and its code point, or 0 when the
// bytes there are no valid sequence (surrogates, overlong forms and values beyond U+10FFFF are not).
size_t validSequence (const uint8_t* s, size_t n, uint32_t& codePoint) noexcept
{
    const auto lead = s[0];
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    // Lone continuation bytes 80..BF and the leads C0, C1 and F5..FF get no length and are
    // refused. extra >= n means the sequence would run past the end.
    const size_t extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
    if (extra == 0 || extra >= n)
        return 0;

    // The lead keeps 5, 4 or 3 payload bits for the 2-, 3- and 4-byte forms.
    uint32_t c = extra == 1 ? (lead & 0x1fu) : extra == 2 ? (lead & 0x0fu) : (lead & 0x07u);
    for (size_t k = 1; k <= extra; ++k)
    {
        if ((s[k] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (s[k] & 0x3fu);
    }

    const uint32_t shortest = extra == 3 ? 0x10000u : extra == 2 ? 0x800u : 0x80u;
    // Refuses overlong forms, such as E0 80 80 giving 0 below 0x800, and F4 90 80 80 giving
    // 0x110000. The surrogate range refused here includes every escape.
    if (c < shortest || c > 0x10ffffu || (c >= 0xd800u && c <= 0xdfffu))
        return 0;

    codePoint = c;
    return extra + 1;
}

// The byte that the escape at s stands for (3 bytes: ED B2..B3 xx), or -1 when there is none there.
int escapedByteAt (const uint8_t* s, size_t n) noexcept
{
    if (n < 3 || s[0] != 0xed || (s[1] != 0xb2 && s[1] != 0xb3) || (s[2] & 0xc0) != 0x80)
        return -1;

    // Rebuilds the code point from the fixed ED lead plus two payloads. ED B2 80 gives 0xd000 |
    // 0xc80 | 0 = 0xdc80, which is byte 0x80.
    const auto c = 0xd000u | ((uint32_t) (s[1] & 0x3f) << 6) | (uint32_t) (s[2] & 0x3f);
    return c >= firstEscape && c <= lastEscape ? (int) (c - 0xdc00u) : -1;
}

// Writes the shortest form without refusing surrogates, which is how the escapes get written
// (0xDC80 becomes ED B2 80).
void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

// The text's bytes as they are stored (NUL-terminated, whatever they hold).
const uint8_t* bytesOf (const juce::String& text) noexcept
{
    return reinterpret_cast<const uint8_t*> (text.getCharPointer().getAddress());
}

juce::String fromUtf8 (const std::string& validUtf8)
{
    return juce::String (juce::CharPointer_UTF8 (validUtf8.c_str()));
}

bool wellFormed (const uint8_t* s, size_t n) noexcept
{
    // An empty text counts as well-formed.
    for (size_t i = 0; i < n;)
    {
        uint32_t c = 0;
        const auto length = validSequence (s + i, n - i, c);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Where the last component of a path starts: after its last '/' (a byte that no UTF-8 sequence and no
// escape holds).
size_t nameStart (const uint8_t* s, size_t n) noexcept
{
    auto start = n;
    // A path ending in '/' gives start == n, an empty name.
    while (start > 0 && s[start - 1] != '/')
        --start;
    return start;
}

juce::String displayOf (const uint8_t* s, size_t n)
{
    std::string out;
    out.reserve (n);
    for (size_t i = 0; i < n;)
    {
        uint32_t c = 0;
        if (const auto length = validSequence (s + i, n - i, c); length > 0)
        {
            // A valid control character, a newline for instance, becomes one U+FFFD for the whole
            // character.
            if (isControlCharacter ((juce::juce_wchar) c))
                appendUtf8 (out, replacementCharacter);
            else
                out.append (reinterpret_cast<const char*> (s + i), length);
            i += length;
        }
        else
        {
            appendUtf8 (out, replacementCharacter);
            // An escape's three bytes become one U+FFFD; any other invalid byte is replaced alone.
            // So C3 followed by 'a' shows as U+FFFD then 'a'.
            i += escapedByteAt (s + i, n - i) >= 0 ? 3u : 1u;
        }
    }
    return fromUtf8 (out);
}
} // namespace

bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

bool holdsControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControlCharacter (*p))
            return true;
    return false;
}

juce::String withoutControlCharacters (const juce::String& text)
{
    // Returns the text itself when nothing would be removed, skipping the rebuild.
    if (! holdsControlCharacter (text))
        return text;

    juce::String kept;
    // The original's byte count is an upper bound, since characters are only dropped.
    kept.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; ! isControlCharacter (c))
            kept += juce::String::charToString (c);
    return kept;
}

juce::String fromNative (const char* bytes)
{
    // A null pointer gives an empty text.
    if (bytes == nullptr)
        return {};

    const auto* s = reinterpret_cast<const uint8_t*> (bytes);
    const auto n = std::strlen (bytes);
    std::string out;
    out.reserve (n);
    for (size_t i = 0; i < n;)
    {
        uint32_t c = 0;
        if (const auto length = validSequence (s + i, n - i, c); length > 0)
        {
            out.append (bytes + i, length);
            i += length;
        }
        else
        {
            // A lone byte 0xE9 becomes U+DCE9, stored as ED B3 A9.
            appendUtf8 (out, 0xdc00u + s[i]); // s[i] >= 0x80: every ASCII byte is a valid sequence
            ++i;
        }
    }
    return fromUtf8 (out);
}

std::string toNative (const juce::String& text)
{
    const auto* s = bytesOf (text);
    const auto n = std::strlen (reinterpret_cast<const char*> (s));
    std::string out;
    out.reserve (n);
    for (size_t i = 0; i < n;)
    {
        if (const auto byte = escapedByteAt (s + i, n - i); byte >= 0)
        {
            // Only escape-shaped bytes change; every other byte, valid or not, is copied through
            // unchanged.
            out += (char) byte;
            i += 3;
        }
        else
        {
            out += (char) s[i++];
        }
    }
    return out;
}

bool isWellFormed (const juce::String& text)
{
    const auto* s = bytesOf (text);
    return wellFormed (s, std::strlen (reinterpret_cast<const char*> (s)));
}

bool isNameWellFormed (const juce::String& path)
{
    const auto* s = bytesOf (path);
    const auto n = std::strlen (reinterpret_cast<const char*> (s));
    const auto start = nameStart (s, n);
    return wellFormed (s + start, n - start);
}

juce::String displayText (const juce::String& text)
{
    const auto* s = bytesOf (text);
    return displayOf (s, std::strlen (reinterpret_cast<const char*> (s)));
}

juce::String displayName (const juce::String& path)
{
    const auto* s = bytesOf (path);
    const auto n = std::strlen (reinterpret_cast<const char*> (s));
    const auto start = nameStart (s, n);
    // The cut at '/' is made on bytes before decoding; no multi-byte sequence contains a '/' byte.
    return displayOf (s + start, n - start);
}
} // namespace vantrelo::fileNameBytes
