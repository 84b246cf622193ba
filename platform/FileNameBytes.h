#pragma once

#include <juce_core/juce_core.h>

#include <string>

// File names as the file system gives them: any bytes but '/' and NUL, not always UTF-8 (an old sample
// pack unzipped on Linux has Latin-1 names). A juce::String must never hold bytes that are not UTF-8
// (the framework's text functions then read past the string), so a name is taken in with each byte
// that is not part of a valid UTF-8 sequence kept as an escape: U+DC80..U+DCFF for the bytes
// 0x80..0xFF. No valid UTF-8 text holds these code points, so the escapes never meet a real name, a
// name read this way turns back into its exact bytes, and a text with an escape is never well-formed
// UTF-8 (the sample loader refuses it: the framework's files cannot open it). Texts for the user show
// each escaped or invalid byte as U+FFFD, and so each control character (the one rule of what a name may
// not hold, isControlCharacter below).
namespace vantrelo::fileNameBytes
{
// [any thread] A name or path from the file system's bytes (NUL-terminated), invalid bytes escaped.
juce::String fromNative (const char* bytes);

// [any thread] The bytes that a text made by fromNative came from: each escape becomes its byte, all
// else is kept as it is.
std::string toNative (const juce::String& text);

// [any thread] Whether the text's bytes are well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF); false for a text holding an escape or bytes that are not UTF-8.
bool isWellFormed (const juce::String& text);

// [any thread] isWellFormed of the part of a path after its last '/' (the whole path when it has none).
bool isNameWellFormed (const juce::String& path);

// [any thread] Whether a character is a control character as names go, the one rule for what a name may
// not hold: the C0 and C1 controls and DEL (U+0000-U+001F, U+007F-U+009F), and the two characters that
// break a line or a paragraph as some of them do, U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR.
// Together these are every character at which text layout ends a line (U+000A-U+000D, U+0085, U+2028,
// U+2029) or a paragraph of the bidirectional algorithm (U+000A, U+000D, U+001C-U+001E, U+0085, U+2029):
// a name holding one would be drawn cut on its one line, and split in a list that keeps names one per
// line. No route stages a file so named, a folder so named is no favourite, the NAME field takes none,
// and a text for the user shows each as U+FFFD.
bool isControlCharacter (juce::juce_wchar c) noexcept;

// [any thread] Whether a text holds a control character (isControlCharacter; no file-system access).
bool holdsControlCharacter (const juce::String& text);

// [any thread] The text without its control characters (isControlCharacter).
juce::String withoutControlCharacters (const juce::String& text);

// [any thread] The text for the user, one line whatever it holds: valid UTF-8 of the text's bytes, each
// escape, each byte that is not part of a valid UTF-8 sequence and each control character
// (isControlCharacter) shown as U+FFFD. Reads the bytes only, never decodes past them, whatever the text
// holds.
juce::String displayText (const juce::String& text);

// [any thread] displayText of the part of a path after its last '/' (the whole path when it has none),
// cut at the bytes.
juce::String displayName (const juce::String& path);
} // namespace vantrelo::fileNameBytes
