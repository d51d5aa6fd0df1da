#include "TestProcessors.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

/** Passes frames through unchanged and records what the frame saw. */
class OversampledProcessor final : public BaseTestProcessor
{
public:
    explicit OversampledProcessor (int factor) { oversamplingFactor = factor; }

    //==============================================================================

    //==============================================================================
    juce::StereoFrame processFrame (juce::StereoFrame input) override
    {
        ++framesInBlock;
        return input;
    }

    void beginBlock (juce::AudioBuffer<float>&, int numFrames) override
    {
        framesAnnounced = numFrames;
        framesInBlock = 0;
    }

    /** Runs one block and returns how many frames reached processFrame. */
    int process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processBlock (buffer, midi);
        return framesInBlock;
    }

    using AudioProcessorBrivant::appliedOversamplingFactor;
    using AudioProcessorBrivant::oversampler;

    int framesAnnounced = -1;
    int framesInBlock = 0;
};

/** Feeds signal through the processor in blocks and returns channel 0 of the output. */
std::vector<float>
    runInBlocks (OversampledProcessor& processor, const std::vector<float>& signal, int blockLength, int numChannels)
{
    std::vector<float> output (signal.size());
    juce::AudioBuffer<float> buffer (numChannels, blockLength);

    for (int start = 0; start + blockLength <= static_cast<int> (signal.size()); start += blockLength)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            TestSignals::copyInto (buffer, channel, signal, start);

        processor.process (buffer);
        std::copy_n (buffer.getReadPointer (0), blockLength, output.begin() + start);
    }

    return output;
}

/** The largest difference between output and the sine delayed by delay, from sample `from` on. */
double sineError (const std::vector<float>& output, double cyclesPerSample, double amplitude, double delay, int from)
{
    auto error = 0.0;

    for (auto i = static_cast<size_t> (from); i < output.size(); ++i)
        error = std::max (
            error,
            std::abs (output[i] - TestSignals::sineAt (static_cast<double> (i), cyclesPerSample, amplitude, delay)));

    return error;
}

constexpr double lowFrequency = 0.01; // cycles per sample, far inside the pass band
constexpr double sineAmplitude = 0.5;

} // namespace

//==============================================================================
struct FactorCase
{
    int requested;
    int applied; // the rate multiple that runs
    bool builds; // whether any oversampler exists
};

void PrintTo (const FactorCase& c, std::ostream* os) { *os << "factor " << c.requested << " runs at " << c.applied; }

class OversamplingFactor : public testing::TestWithParam<FactorCase>
{
};

// Powers of two run as asked; other factors run at the next lower power of two, within 1 to 16, so
// beginBlock and the frame loop always agree.
TEST_P (OversamplingFactor, BuildsStagesAndRunsFactorTimesTheFrames)
{
    const auto [requested, applied, builds] = GetParam();
    constexpr int n = 64;

    OversampledProcessor processor (requested);
    processor.prepareToPlay (48000.0, n);

    auto input = TestSignals::noise (n, 7, 0.5f);
    juce::AudioBuffer<float> buffer (2, n);
    TestSignals::copyInto (buffer, 0, input);
    TestSignals::copyInto (buffer, 1, input);

    EXPECT_EQ (processor.process (buffer), applied * n);
    EXPECT_EQ (processor.framesAnnounced, applied * n);
    EXPECT_EQ (static_cast<int> (processor.appliedOversamplingFactor), applied);

    if (! builds)
    {
        EXPECT_EQ (processor.oversampler, nullptr);
        EXPECT_EQ (processor.getLatencySamples(), 0);

        for (int i = 0; i < n; ++i)
            EXPECT_EQ (buffer.getSample (0, i), input[(size_t) i]) << i;

        return;
    }

    ASSERT_NE (processor.oversampler, nullptr);
    EXPECT_EQ (processor.oversampler->getOversamplingFactor(), static_cast<size_t> (applied));
    EXPECT_EQ (processor.oversampler->numChannels, 2u);

    const auto latency = processor.oversampler->getLatencyInSamples();
    EXPECT_GT (latency, 0.0f);
    EXPECT_EQ (processor.getLatencySamples(), static_cast<int> (latency));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          OversamplingFactor,
                          testing::Values (FactorCase { 1, 1, false },
                                           FactorCase { 2, 2, true },
                                           FactorCase { 4, 4, true },
                                           FactorCase { 8, 8, true },
                                           FactorCase { 3, 2, true },
                                           FactorCase { 7, 4, true },
                                           FactorCase { 64, 16, true },
                                           FactorCase { 0, 1, false },
                                           FactorCase { -2, 1, false }));

//==============================================================================
class OversampledSignal : public testing::TestWithParam<int>
{
};

// A low sine comes back with its level and shape, delayed by the oversampler's latency; the reported
// latency is that delay in whole samples.
TEST_P (OversampledSignal, LowSinePassesDelayedByTheReportedLatency)
{
    const auto factor = GetParam();
    OversampledProcessor processor (factor);
    processor.prepareToPlay (48000.0, 64);

    const auto output = runInBlocks (processor, TestSignals::sine (4096, lowFrequency, (float) sineAmplitude), 64, 2);

    ASSERT_NE (processor.oversampler, nullptr);
    const auto latency = static_cast<double> (processor.oversampler->getLatencyInSamples());
    EXPECT_LT (sineError (output, lowFrequency, sineAmplitude, latency, 256), 1.0e-3);

    // The delay measured on the signal: the centre of the impulse response, which is symmetric.
    OversampledProcessor impulseProcessor (factor);
    impulseProcessor.prepareToPlay (48000.0, 64);
    const auto response = runInBlocks (impulseProcessor, TestSignals::impulse (1024), 64, 2);

    auto sum = 0.0, weighted = 0.0;

    for (size_t i = 0; i < response.size(); ++i)
    {
        sum += response[i];
        weighted += static_cast<double> (i) * response[i];
    }

    const auto measuredDelay = weighted / sum;
    EXPECT_NEAR (sum, 1.0, 1.0e-3);
    EXPECT_NEAR (measuredDelay, latency, 1.0e-3);
    EXPECT_EQ (impulseProcessor.getLatencySamples(), static_cast<int> (std::floor (measuredDelay + 1.0e-3)));
}

INSTANTIATE_TEST_SUITE_P (Factors, OversampledSignal, testing::Values (2, 4));

//==============================================================================
TEST (Oversampling, BackToOneBuildsAPassThroughAndRunsInPlace)
{
    constexpr int n = 32;
    OversampledProcessor processor (2);
    processor.prepareToPlay (48000.0, n);

    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    processor.process (buffer);
    ASSERT_GT (processor.getLatencySamples(), 0);

    processor.oversamplingFactor = 1;
    const auto input = TestSignals::noise (n, 3, 0.5f);
    TestSignals::copyInto (buffer, 0, input);
    TestSignals::copyInto (buffer, 1, input);

    EXPECT_EQ (processor.process (buffer), n);
    EXPECT_EQ (processor.framesAnnounced, n);
    ASSERT_NE (processor.oversampler, nullptr);
    EXPECT_EQ (processor.oversampler->getOversamplingFactor(), 1u);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    for (int i = 0; i < n; ++i)
        EXPECT_EQ (buffer.getSample (1, i), input[(size_t) i]) << i;
}

// Fewer channels run on the oversampler as built, its filters carrying on; more channels than it was
// built for rebuild it, so that every channel is oversampled without overrunning its buffers.
TEST (Oversampling, ChannelCountChanges)
{
    constexpr int blockLength = 64;
    OversampledProcessor processor (2);
    processor.prepareToPlay (48000.0, blockLength);

    const auto signal = TestSignals::sine (3072, lowFrequency, (float) sineAmplitude);
    std::vector<float> output (signal.size());

    const auto runBlocks = [&] (int numChannels, int from, int to)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockLength);

        for (auto start = from; start < to; start += blockLength)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                TestSignals::copyInto (buffer, channel, signal, start);

            EXPECT_EQ (processor.process (buffer), 2 * blockLength);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < blockLength; ++i)
                    output[(size_t) (start + i)] = buffer.getSample (channel, i);
        }
    };

    runBlocks (2, 0, 1024);
    ASSERT_NE (processor.oversampler, nullptr);
    const auto latency = static_cast<double> (processor.oversampler->getLatencyInSamples());

    // One channel: not rebuilt, the sine goes on without a break.
    runBlocks (1, 1024, 2048);
    EXPECT_EQ (processor.oversampler->numChannels, 2u);
    EXPECT_LT (
        sineError (
            std::vector<float> (output.begin(), output.begin() + 2048), lowFrequency, sineAmplitude, latency, 256),
        1.0e-3);

    // Four channels: rebuilt for four; the last channel settles to the delayed sine like the first.
    runBlocks (4, 2048, 3072);
    EXPECT_EQ (processor.oversampler->numChannels, 4u);
    EXPECT_EQ (processor.getLatencySamples(), static_cast<int> (latency));
    EXPECT_LT (sineError (output, lowFrequency, sineAmplitude, latency, 2048 + 256), 1.0e-3);
}

// A block longer than the length the oversampler was built for runs in pieces of that length, with
// the same result as short blocks.
TEST (Oversampling, LongBlocksRunInPiecesOfTheBuiltLength)
{
    OversampledProcessor processor (4);
    processor.prepareToPlay (48000.0, 64);

    const auto signal = TestSignals::sine (4000, lowFrequency, (float) sineAmplitude);
    juce::AudioBuffer<float> buffer (2, 1000);
    std::vector<float> output;

    for (int start = 0; start < 4000; start += 1000)
    {
        TestSignals::copyInto (buffer, 0, signal, start);
        TestSignals::copyInto (buffer, 1, signal, start);
        EXPECT_EQ (processor.process (buffer), 4000);
        EXPECT_EQ (processor.framesAnnounced, 4000);
        output.insert (output.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 1000);
    }

    // A new prepareToPlay with a longer block does not rebuild; the pieces keep the built length.
    const auto* built = processor.oversampler.get();
    processor.prepareToPlay (48000.0, 4096);
    EXPECT_EQ (processor.process (buffer), 4000);
    EXPECT_EQ (processor.oversampler.get(), built);

    const auto latency = static_cast<double> (processor.oversampler->getLatencyInSamples());
    EXPECT_LT (sineError (output, lowFrequency, sineAmplitude, latency, 256), 1.0e-3);
}

// beginBlock gets the capped frame count while every up-sampled frame still runs, also when the block
// itself is as long as the cap.
TEST (Oversampling, CappedFrameCountStillRunsEveryUpsampledFrame)
{
    for (const int n : { 300000, juce::AudioProcessorBrivant::maxFramesPerBlock })
    {
        OversampledProcessor processor (2);

        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();

        EXPECT_EQ (processor.process (buffer), 2 * n) << n;
        EXPECT_EQ (processor.framesAnnounced, juce::AudioProcessorBrivant::maxFramesPerBlock) << n;
    }
}
