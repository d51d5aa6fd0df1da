#include "host/PluginHosts.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

/*
    Two threads setting one knob at the same moment, as a host's automation thread and its own
    parameter panel do. Whatever the order of their stores, the value the knob ends at takes effect
    from the next block: the plug-in's output stays that of a twin set from one thread.
*/

using PluginHosts::Vst2Host;

TEST (ConcurrentSets, EveryChangeAfterTwoThreadsSetOneKnobReachesTheNextBlock)
{
    constexpr int fromSampleDelta = 3;
    constexpr int corner = 5;
    constexpr int blockSize = 16;
    constexpr int rounds = 20000;

    Vst2Host raced, twin;
    ASSERT_NE (raced.getEffect(), nullptr);
    ASSERT_NE (twin.getEffect(), nullptr);

    for (auto* host : { &raced, &twin })
    {
        host->setParameter (fromSampleDelta, 1.0f);
        host->prepare (48000.0, blockSize);
    }

    juce::AudioBuffer<float> input (2, blockSize);
    TestSignals::copyInto (input, 0, TestSignals::noise (blockSize, 3, 0.9f));
    TestSignals::copyInto (input, 1, TestSignals::noise (blockSize, 4, 0.9f));

    // The two setters wait for each round's number, set their value and count themselves done.
    float values[2] {};
    std::atomic<int> round { -1 }, done { 0 };

    const auto setter = [&] (int which)
    {
        for (int r = 0; r < rounds; ++r)
        {
            while (round.load (std::memory_order_acquire) < r)
                std::this_thread::yield();

            raced.setParameter (corner, values[which]);
            done.fetch_add (1, std::memory_order_acq_rel);
        }
    };

    std::thread first (setter, 0), second (setter, 1);
    juce::Random random (17);
    int mismatchRound = -1;

    for (int r = 0; r < rounds; ++r)
    {
        values[0] = 0.05f + 0.45f * random.nextFloat();
        values[1] = 0.5f + 0.45f * random.nextFloat();
        done.store (0, std::memory_order_relaxed);
        round.store (r, std::memory_order_release);

        while (done.load (std::memory_order_acquire) < 2)
            std::this_thread::yield();

        if (mismatchRound >= 0)
            continue;

        // The twin takes the value the race left, then both take each of the two values in turn.
        twin.setParameter (corner, raced.getParameter (corner));

        for (int step = 0; step < 3 && mismatchRound < 0; ++step)
        {
            if (step > 0)
                for (auto* host : { &raced, &twin })
                    host->setParameter (corner, values[step - 1]);

            auto racedBlock = input, twinBlock = input;
            raced.process (racedBlock);
            twin.process (twinBlock);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (racedBlock.getSample (channel, i) != twinBlock.getSample (channel, i))
                        mismatchRound = r;
        }
    }

    first.join();
    second.join();
    EXPECT_EQ (mismatchRound, -1) << "the output left its twin's in round " << mismatchRound;
}
