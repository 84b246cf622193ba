#pragma once

#include <juce_core/juce_core.h>

// Velocity and round-robin numbers read from sample file names ("Kick_V3_RR2.wav").
namespace vantrelo::fileNameTags
{
// [any thread] The keywords that introduce a velocity number, longest first: "velocity", "vel", "_v", "-v", " v".
const juce::StringArray& velocityKeywords();
// [any thread] The keywords that introduce a round-robin number: "roundrobin", "round_robin", "round-robin",
// "rr", "_r", "-r", " r".
const juce::StringArray& roundRobinKeywords();

// [any thread] The number after the first keyword occurrence that qualifies, or -1 when none does.
// Keywords are tried in list order and every occurrence of one keyword before the next keyword.
// An occurrence does not qualify when it continues a word (a letter or digit before a keyword
// that starts with a letter or digit), when nothing but separators follows it, or when the digits
// after it are followed by more than one letter or by a letter beyond 'h'. Digits are read with
// saturation: a number too large for an int gives 2147483647; no digits give 0.
int findTagNumber (const juce::String& name, const juce::StringArray& keywords);

// [any thread] The file name without its folders (split at the platform's separator) and without the text from
// its last '.' on. A '.' inside a folder name never counts.
juce::String baseName (const juce::String& path);

// [any thread] The velocity tag of a path: findTagNumber over its base name with the velocity keywords;
// -1 when the name has none (0 is a valid tag).
int velocityTagOfPath (const juce::String& path);

// [any thread] The round-robin tag of a path: the number after a round-robin keyword when it is at least 1,
// else 0 (no tag).
int roundRobinTagOfPath (const juce::String& path);
} // namespace vantrelo::fileNameTags
