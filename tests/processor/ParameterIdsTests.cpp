// The parameter table (processor/ParameterIds.h): it names every parameter of the layout, in the layout's
// order, with the id and the name a host sees.
#include "processor/NewProjectAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using vantrelo::ParameterIds;

TEST (ParameterIds, NameEveryParameterOfTheLayoutInItsOrder)
{
    auto p = vantrelo::test::makeProcessor();
    const auto& parameters = p->getParameters();
    ASSERT_EQ ((size_t) parameters.size(), ParameterIds::all.size());

    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
    {
        const auto id = ParameterIds::all[i];
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr) << i;
        EXPECT_EQ (parameter->getParameterID(), juce::String (id.id())) << i;
        EXPECT_EQ (parameter->getName (100), juce::String (id.name())) << id.id();
        EXPECT_EQ (p->getParameterTree().getParameter (id), parameter) << id.id();
        EXPECT_NE (p->getParameterTree().getRawParameterValue (id), nullptr) << id.id();
    }
}

TEST (ParameterIds, EachIdAndNameIsTheTablesOnly)
{
    std::set<std::string> ids, names;
    for (const auto id : ParameterIds::all)
    {
        EXPECT_TRUE (ids.insert (id.id()).second) << id.id();
        EXPECT_TRUE (names.insert (id.name()).second) << id.name();
        EXPECT_TRUE (id == id);
    }
    EXPECT_TRUE (ParameterIds::mix != ParameterIds::output);

    // The id converts to the framework's id arguments unchanged.
    const juce::String asString = ParameterIds::instanceLinkWindowMs;
    const juce::StringRef asRef = ParameterIds::instanceLinkWindowMs;
    EXPECT_EQ (asString, "instanceLinkWindowMs");
    EXPECT_EQ (juce::String (asRef), "instanceLinkWindowMs");
}
} // namespace
