// Per-frame cost of the processor's block call in each mode, beside a plain loop that does the same
// arithmetic on the same data with no virtual call and no atomic parameter read. Both see the same
// blocks and must end bit-identical; the "ratio" counter is processor time over plain loop time,
// measured in the same run. Both times include copying the input block in.

#include "processor/PellomarAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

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

/** The processor's frame and conversions written out as one loop over plain fields. Like the
    processor, it calls pow only when the level in force moved, the tightest form that gives the
    same bits. */
struct PlainLoop
{
    std::array<bool, 4> switches {};
    float clampNormalised = 0.5f;
    float cornerHz = 10.0f;
    double sampleRate = 48000.0;

    float deltaLeft = 0.0f, deltaRight = 0.0f;
    double accumulatorLeft = 0.0, accumulatorRight = 0.0;
    double b0 = 0.0, b1 = 0.0, a1 = 0.0;
    double inputLeft = 0.0, inputRight = 0.0, outputLeft = 0.0, outputRight = 0.0;
    double target = 1.0, current = 1.0, step = 0.0;
    double gainLevel = std::numeric_limits<double>::quiet_NaN(), gain = 0.0;
    int32_t counter = 0;
    int32_t framesSinceChange = 0;
    bool changed = true;

    void update() noexcept
    {
        const auto fs = sampleRate;
        const auto w = static_cast<double> (cornerHz) * 6.283185958862305;
        const auto k = fs + fs;
        const auto n = 1.0 / (k + w);
        b0 = n * k;
        b1 = -b0;
        a1 = (k - w) * n;
        step = std::abs (target - current) / (fs * 0.01);
    }

    static double limit (double value, double g) noexcept
    {
        auto q = value / g;

        if (q > 1.0)
            q = 1.0;
        else if (q < -1.0)
            q = -1.0;

        return q * g;
    }

    void run (float* left, float* right, int numFrames) noexcept
    {
        const juce::ScopedNoDenormals noDenormals;

        for (int i = 0; i < numFrames; ++i)
        {
            auto l = left[i];

            if (l < -30.0f)
                l = -30.0f;
            else if (l > 20.0f)
                l = 20.0f;
            else if (std::isnan (l))
                l = 0.0f;

            auto r = right[i];

            if (r < -20.0f)
                r = -20.0f;
            else if (r > 20.0f)
                r = 20.0f;
            else if (std::isnan (r))
                r = 0.0f;

            framesSinceChange = static_cast<int32_t> (static_cast<uint32_t> (framesSinceChange) + 1u);
            counter = (counter + 1) & 0x3FFFF;

            if (changed || counter == 0)
            {
                counter = 1;
                changed = false;
                update();
            }

            auto m0 = l, m1 = r;

            if (switches[0])
            {
                m0 = r + l;
                m1 = r - l;
            }
            else if (switches[1])
            {
                m0 = r - l;
                m1 = r + l;
            }

            if (switches[2])
            {
                left[i] = (m0 - deltaLeft) * 3.1623f;
                right[i] = (m1 - deltaRight) * 3.1623f;
                deltaLeft = m0;
                deltaRight = m1;
            }
            else if (switches[3])
            {
                accumulatorLeft = accumulatorLeft + static_cast<double> (m0 * 0.31623f);
                accumulatorRight = accumulatorRight + static_cast<double> (m1 * 0.31623f);
                target = static_cast<double> ((30.0f - -10.0f) * clampNormalised + -10.0f);

                if (target > current)
                {
                    current = current + step;

                    if (current > target)
                        current = target;
                }
                else if (current > target)
                {
                    current = current - step;

                    if (target > current)
                        current = target;
                }

                if (! (current == gainLevel))
                {
                    gainLevel = current;
                    gain = std::pow (10.0, current / 20.0);
                }

                accumulatorLeft = limit (accumulatorLeft, gain);
                accumulatorRight = limit (accumulatorRight, gain);

                const auto yl = (b0 * accumulatorLeft + b1 * inputLeft) + a1 * outputLeft;
                const auto yr = (b0 * accumulatorRight + b1 * inputRight) + a1 * outputRight;
                inputLeft = accumulatorLeft;
                inputRight = accumulatorRight;
                outputLeft = yl;
                outputRight = yr;
                left[i] = static_cast<float> (yl);
                right[i] = static_cast<float> (yr);
            }
            else
            {
                left[i] = m0;
                right[i] = m1;
            }
        }
    }
};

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

    PlainLoop plain;

    if (mode != off)
    {
        const auto index = static_cast<size_t> (mode - 1);
        *processor.modeSwitches[index] = true;
        plain.switches[index] = true;
    }

    plain.clampNormalised = processor.clampLevel->get();
    plain.cornerHz = processor.dcRemover->getRealValue();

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
        plain.run (viaPlainLoop.getWritePointer (0), viaPlainLoop.getWritePointer (1), blockSize);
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
