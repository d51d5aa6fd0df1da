// The audio path must not allocate or lock. This binary interposes the C allocator and the mutex
// lock (the C++ allocator sits on top of malloc) and counts the calls made while a flag is set.

#include "TestProcessors.h"
#include "processor/PellomarAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

void noteAllocation()
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

struct ScopedCount
{
    ScopedCount() { counting = true; }
    ~ScopedCount() { counting = false; }
};
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

        if (counting)
            locks.fetch_add (1, std::memory_order_relaxed);

        return real (mutex);
    }
}

TEST (AudioThread, CountersSeeAllocationsAndLocks)
{
    allocations = 0;
    locks = 0;

    {
        const ScopedCount scope;
        juce::ignoreUnused (std::make_unique<std::vector<float>> (16));
        std::mutex mutex;
        const std::lock_guard<std::mutex> lock (mutex);
    }

    EXPECT_GT (allocations.load(), 0);
    EXPECT_GT (locks.load(), 0);
}

TEST (AudioThread, ProcessingAllocatesNothingAndTakesNoLock)
{
    PellomarAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (1);

    // Every combination of switches, every frame with a coefficient update: one-frame blocks, each
    // after a raise, as well as whole blocks with a raise mid-stream.
    for (int modes = 0; modes < 16; ++modes)
    {
        for (int i = 0; i < 4; ++i)
            processor.modeSwitches[(size_t) i]->setValueNotifyingHost ((modes >> i) & 1 ? 1.0f : 0.0f);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        allocations = 0;
        locks = 0;

        {
            const ScopedCount scope;

            for (int i = 0; i < 256; ++i)
            {
                processor.raiseParametersChanged();
                juce::AudioBuffer<float> frame (buffer.getArrayOfWritePointers(), 2, i, 1);
                processor.processBlock (frame, midi);
            }

            processor.raiseParametersChanged();
            processor.processBlock (buffer, midi);
        }

        EXPECT_EQ (allocations.load(), 0) << "modes " << modes;
        EXPECT_EQ (locks.load(), 0) << "modes " << modes;
    }
}

// Oversampling allocates when the factor changes and the oversampler is rebuilt, never per block:
// not for fewer channels, nor for a block longer than the oversampler was built for.
TEST (AudioThread, OversamplingAllocatesOnlyWhenTheFactorChanges)
{
    BaseTestProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> stereo (2, 256), mono (1, 256), longBlock (2, 1000);
    juce::MidiBuffer midi;

    for (const auto factor : { 2, 4, 1 })
    {
        processor.oversamplingFactor = factor;
        allocations = 0;

        {
            const ScopedCount scope;
            processor.processBlock (stereo, midi);
        }

        EXPECT_GT (allocations.load(), 0) << "factor " << factor;
        allocations = 0;
        locks = 0;

        {
            const ScopedCount scope;

            for (int i = 0; i < 8; ++i)
            {
                processor.processBlock (stereo, midi);
                processor.processBlock (mono, midi);
                processor.processBlock (longBlock, midi);
            }
        }

        EXPECT_EQ (allocations.load(), 0) << "factor " << factor;
        EXPECT_EQ (locks.load(), 0) << "factor " << factor;
    }
}
