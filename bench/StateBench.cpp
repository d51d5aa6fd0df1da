// Cost of saving and restoring a state chunk that carries many attributes no parameter claims, as a
// damaged or foreign project may. Both should grow linearly with the number of attributes.

#include "processor/PellomarAudioProcessor.h"
#include "tests/TestChunks.h"

#include <benchmark/benchmark.h>

namespace
{

/** A chunk of the processor's own form with numCarried extra attributes besides its parameters. */
juce::MemoryBlock chunkCarrying (int numCarried)
{
    return TestChunks::chunkOf (TestChunks::settingsCarrying (
        "toms=\"0.0000\" fromms=\"0.0000\" todelta=\"0.0000\" fromdelt=\"1.0000\" clamplev=\"0.5000\" "
        "highpass=\"0.2500\"",
        numCarried,
        "attr"));
}

void restoreCarrying (benchmark::State& state)
{
    const auto chunk = chunkCarrying (static_cast<int> (state.range (0)));
    PellomarAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

    state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (chunk.getSize()));
}

void saveCarrying (benchmark::State& state)
{
    const auto chunk = chunkCarrying (static_cast<int> (state.range (0)));
    PellomarAudioProcessor processor;
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

    juce::MemoryBlock saved;

    for (auto _ : state)
    {
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }

    state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (saved.getSize()));
}

} // namespace

BENCHMARK (restoreCarrying)->Arg (1000)->Arg (10000)->Arg (40000)->Unit (benchmark::kMillisecond);
BENCHMARK (saveCarrying)->Arg (1000)->Arg (10000)->Arg (40000)->Unit (benchmark::kMillisecond);
