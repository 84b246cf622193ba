// Every input that ever broke (crashed or stalled) a fuzz target is kept under tests/fuzz/regressions/<target>/ and replayed
// here through the same entry function the fuzz target calls, in every build (under the sanitizers in
// the sanitizer builds).
#include "tests/fuzz/FuzzEntryPoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace vantrelo;

juce::File regressionFolder()
{
    return juce::File (VANTRELO_FUZZ_REGRESSIONS_DIR);
}

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto& target : fuzz::targets())
        names.emplace_back (target.name);
    return names;
}

class FuzzRegressionTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P (FuzzRegressionTest, EveryCommittedInputIsHandled)
{
    const auto* target = fuzz::findTarget (GetParam());
    ASSERT_NE (target, nullptr);

    // Saved states name their sample files in the fixed sample folder.
    if (GetParam() == "state")
        (void) fuzz::writeSampleFolder();

    auto inputs = regressionFolder().getChildFile (target->name).findChildFiles (juce::File::findFiles, false);
    inputs.sort();

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data)) << input.getFullPathName();
        EXPECT_EQ (target->entry (static_cast<const uint8_t*> (data.getData()), data.getSize()).toStdString(), "")
            << input.getFullPathName();
    }

    fuzz::releaseStateProcessor();
}

std::string nameOfTarget (const ::testing::TestParamInfo<std::string>& target)
{
    return target.param;
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzRegressionTest, ::testing::ValuesIn (targetNames()), nameOfTarget);

// A folder whose name is no target would never be replayed.
TEST (FuzzRegressions, EveryFolderBelongsToATarget)
{
    for (const auto& folder : regressionFolder().findChildFiles (juce::File::findDirectories, false))
        EXPECT_NE (fuzz::findTarget (folder.getFileName()), nullptr) << folder.getFullPathName();
}
} // namespace
