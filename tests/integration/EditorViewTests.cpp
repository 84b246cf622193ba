// The plug-in's editor opened by a host through the bundle's VST3 view, in a window of the host.
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the host's message loop, one step
}

namespace
{
using namespace vantrelo::host;

// Runs the host's message loop until no message is pending (at most a bounded number of steps).
void dispatchPendingMessages()
{
    for (int step = 0; step < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++step)
    {
    }
}

TEST (PluginEditorView, OpensInAHostWindowAtItsSizeAndClosesAgain)
{
    juce::String error;
    auto loaded = loadPlugin (juce::File (VANTRELO_BUNDLE_PATH), 48000.0, 512, error);
    ASSERT_NE (loaded.instance, nullptr) << error;
    ASSERT_TRUE (loaded.instance->hasEditor());

    auto& desktop = juce::Desktop::getInstance();
    const auto windowsBefore = desktop.getNumComponents();

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (loaded.instance->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->addToDesktop (0);
        window->setVisible (true);
        dispatchPendingMessages();

        // The host's window takes the size the plug-in's view asks for: 700 × 400 at 100 %.
        EXPECT_EQ (window->getWidth(), 700) << "round " << round;
        EXPECT_EQ (window->getHeight(), 400) << "round " << round;

        window.reset();
        dispatchPendingMessages();
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore) << "round " << round;
    }
}
} // namespace
