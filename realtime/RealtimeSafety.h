#pragma once

// VANTRELO_NONBLOCKING marks a function of the audio path: it never allocates, frees, locks, waits or
// does I/O, and calls only functions that keep the same promise.
//
// In a build with clang's RealtimeSanitizer (-DVANTRELO_SANITIZE=realtime) it is [[clang::nonblocking]]:
// clang checks every call such a function makes at compile time (-Wfunction-effects), and the sanitizer
// reports every blocking call made at run time while one of these functions is on the stack. Elsewhere it
// expands to nothing, so g++ and the other builds see plain functions.
//
// It goes after the parameter list and its qualifiers, before override:
//     void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) VANTRELO_NONBLOCKING override;
// Put it on the declaration; the definition takes it from there. VANTRELO_REALTIME_SANITIZER is 1 in that
// build and 0 elsewhere. The JUCE functions the audio path may call are in realtime/RealtimeJuceCalls.h.
#if defined(__clang__) && defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #define VANTRELO_NONBLOCKING [[clang::nonblocking]]
  #define VANTRELO_REALTIME_SANITIZER 1
 #endif
#endif

#ifndef VANTRELO_NONBLOCKING
 #define VANTRELO_NONBLOCKING
 #define VANTRELO_REALTIME_SANITIZER 0
#endif

// The build asked for the sanitizer (CMakeLists.txt), so the attribute must be on.
#if defined(VANTRELO_EXPECT_REALTIME_SANITIZER) && ! VANTRELO_REALTIME_SANITIZER
 #error "VANTRELO_SANITIZE=realtime, but this compiler does not build with RealtimeSanitizer"
#endif
