// Per-frame cost of the processor's block call in each mode, beside a plain loop that does the same
// arithmetic on the same data with no virtual call and no atomic parameter read (the frame model in
// its tightest form: pow only when the level moved). Both see the same blocks and must end
// bit-identical; the "ratio" counter is processor time over plain loop time, measured in the same
// run. Both times include copying the input block in.

#include "processor/PellomarAudioProcessor.h"

#include "tests/ReferenceModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace
{

enum Mode
{
    off,
    toMidSide,
    fromMidSide,
    toDelta,
    fromDelta
};

const char* const modeNames[] { "off", "To MS", "From MS", "To Delta", "From Delta" };

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;

    return true;
}

void processorPerFrame (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    const auto mode = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    state.SetLabel (modeNames[mode]);

    PellomarAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);

    FrameModel<true> plain;
    FrameModel<true>::Inputs inputs;

    if (mode != off)
    {
        const auto index = static_cast<size_t> (mode - 1);
        *processor.modeSwitches[index] = true;
        inputs.switches[index] = true;
    }

    inputs.clampLevelDb = processor.clampLevel->getRealValue();
    inputs.cornerHz = processor.dcRemover->getRealValue();
    inputs.sampleRate = 48000.0;

    // A fresh block of noise goes in before every call, the same for both, so that the data stay
    // like audio rather than settling on the clamp limits.
    juce::AudioBuffer<float> source (2, blockSize);
    juce::AudioBuffer<float> viaProcessor (2, blockSize);
    juce::AudioBuffer<float> viaPlainLoop (2, blockSize);
    juce::Random random (42);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    const auto refill = [&source, blockSize] (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (ch), source.getReadPointer (ch), blockSize);
    };

    juce::MidiBuffer midi;
    const auto processorStart = Clock::now();

    for (auto _ : state)
    {
        refill (viaProcessor);
        processor.processBlock (viaProcessor, midi);
        benchmark::ClobberMemory();
    }

    const auto processorTime = Clock::now() - processorStart;
    const auto plainStart = Clock::now();

    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    {
        refill (viaPlainLoop);
        plain.process (viaPlainLoop.getWritePointer (0), viaPlainLoop.getWritePointer (1), blockSize, inputs);
        benchmark::ClobberMemory();
    }

    const auto plainTime = Clock::now() - plainStart;

    if (! sameSamples (viaProcessor, viaPlainLoop))
    {
        state.SkipWithError ("the plain loop's output differs from the processor's");
        return;
    }

    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    const auto processorNs = std::chrono::duration<double, std::nano> (processorTime).count() / frames;
    const auto plainNs = std::chrono::duration<double, std::nano> (plainTime).count() / frames;

    state.SetItemsProcessed (static_cast<int64_t> (frames));
    state.counters["ns/frame"] = processorNs;
    state.counters["plain ns/frame"] = plainNs;
    state.counters["ratio"] = processorNs / plainNs;
}

} // namespace

BENCHMARK (processorPerFrame)
    ->ArgNames ({ "mode", "block" })
    ->ArgsProduct ({ { off, toMidSide, fromMidSide, toDelta, fromDelta }, { 64, 512, 4096 } });
