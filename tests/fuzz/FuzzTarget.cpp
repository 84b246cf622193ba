// One libFuzzer target. VANTRELO_FUZZ_TARGET (set by tests/fuzz/CMakeLists.txt) names its entry in
// FuzzEntryPoints; an entry that reports a broken expectation aborts, so libFuzzer keeps the input.
#include "FuzzEntryPoints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
const vantrelo::fuzz::Target* target = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor is a timer: it needs the message manager a host provides. Never shut down: libFuzzer
    // ends the process with exit(), after the framework's own shutdown list is gone. (The state entry
    // builds its processor once and keeps it, so no input starts or stops the framework's timer thread.)
    [[maybe_unused]] static const auto* const juce = new juce::ScopedJuceInitialiser_GUI();
    vantrelo::fuzz::prepareProcess();

    target = vantrelo::fuzz::findTarget (VANTRELO_FUZZ_TARGET);
    if (target == nullptr)
    {
        std::fprintf (stderr, "unknown fuzz target %s\n", VANTRELO_FUZZ_TARGET);
        std::abort();
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto problem = target->entry (data, size); problem.isNotEmpty())
    {
        std::fprintf (stderr, "fuzz target %s: %s\n", target->name, problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
