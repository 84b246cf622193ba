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
// each escaped or invalid byte as U+FFFD.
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

// [any thread] The text for the user: valid UTF-8 of the text's bytes, each escape and each byte that
// is not part of a valid UTF-8 sequence shown as U+FFFD. Reads the bytes only, never decodes past
// them, whatever the text holds.
juce::String displayText (const juce::String& text);

// [any thread] displayText of the part of a path after its last '/' (the whole path when it has none),
// cut at the bytes.
juce::String displayName (const juce::String& path);
} // namespace vantrelo::fileNameBytes
