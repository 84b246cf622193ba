#include "UnloadCycles.h"

#include "PluginHost.h"

#include "processor/ParameterIds.h"

#include <atomic>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

namespace vantrelo::host
{
namespace
{

// Threads that keep every core busy, so that the host's loop runs late as on a loaded machine.
class BusyThreads
{
public:
    explicit BusyThreads (int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back ([this]
            {
                volatile uint64_t x = 0;
                while (! stop.load (std::memory_order_relaxed))
                    x = x + 1;
            });
    }

    ~BusyThreads()
    {
        stop.store (true);
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

// Runs the host's loop for a while, its timers included.
void runHostLoopFor (int milliseconds)
{
    runHostLoopUntil ([] { return false; }, milliseconds);
}

// What a validating host does with a plug-in on its test thread: prepare (a new latency), process, set
// parameters, save and restore the state, prepare again at another size. The host's loop runs meanwhile
// (JUCE's hosting takes the message manager's lock to prepare).
void useOnAnotherThread (juce::AudioPluginInstance& plugin, std::mt19937& random)
{
    std::atomic<bool> done { false };
    std::thread user ([&plugin, &random, &done]
    {
        std::uniform_int_distribution<int> blocks (32, 2048);
        std::uniform_real_distribution<float> values (0.0f, 1.0f);

        for (int round = 0; round < 2; ++round)
        {
            const auto block = blocks (random);
            plugin.prepareToPlay (round == 0 ? 48000.0 : 44100.0, block);

            juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumInputChannels()), block);
            juce::MidiBuffer midi;
            for (int i = 0; i < 4; ++i)
            {
                buffer.clear();
                buffer.setSample (0, 0, 0.9f);
                plugin.processBlock (buffer, midi);
            }

            for (auto* parameter : plugin.getParameters())
                if (parameter != plugin.getBypassParameter())
                    parameter->setValue (values (random));

            juce::MemoryBlock state;
            plugin.getStateInformation (state);
            plugin.setStateInformation (state.getData(), (int) state.getSize());
            plugin.releaseResources();
        }

        const auto block = blocks (random);
        plugin.prepareToPlay (48000.0, block);
        done.store (true);

        // Last, with the host's loop no longer running: Live Mode switched from the host, heard by the
        // audio callback, which changes the latency (the plug-in tells the host from its message loop).
        if (auto* liveMode = findParameter (plugin, vantrelo::ParameterIds::liveMode.name()))
            liveMode->setValue (liveMode->getValue() < 0.5f ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumInputChannels()), block);
        juce::MidiBuffer midi;
        for (int i = 0; i < 2; ++i)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }
    });

    runHostLoopUntil ([&done] { return done.load(); }, 600000);
    user.join();
}
} // namespace

int runUnloadCycles (const UnloadCycleOptions& options)
{
    const BusyThreads busy (options.busyThreads);
    std::mt19937 random (options.seed);

    for (int cycle = 1; cycle <= options.cycles; ++cycle)
    {
        juce::String error;
        auto loaded = loadPlugin (options.bundle, 48000.0, 512, error);
        if (loaded.instance == nullptr)
        {
            std::cerr << "cycle " << cycle << ": " << error << std::endl;
            return 1;
        }

        runHostLoopFor (20);
        useOnAnotherThread (*loaded.instance, random);

        if (options.editor)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (loaded.instance->createEditorIfNeeded());
            runHostLoopFor (30);
            editor.reset();
        }

        // The close waits in the host's queue while the host is busy, beside what the plug-in may have
        // left for its own loop in the meantime; then the host's loop runs them as they come.
        std::atomic<bool> closed { false };
        juce::MessageManager::callAsync ([&loaded, &closed]
        {
            loaded.instance.reset();
            closed.store (true);
        });
        juce::Thread::sleep (5);

        if (! runHostLoopUntil ([&closed] { return closed.load(); }, 10000))
        {
            std::cerr << "cycle " << cycle << ": the close message never ran" << std::endl;
            return 1;
        }

        runHostLoopFor (5);
        std::cout << "cycle " << cycle << ": loaded, used and closed" << std::endl;
    }

    std::cout << "unload cycles: " << options.cycles << " done" << std::endl;
    return 0;
}
} // namespace vantrelo::host
