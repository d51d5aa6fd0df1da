#include "host/PluginHosts.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using PluginHosts::Format;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Normalised values of the six parameters, in their order. */
using Settings = std::array<float, 6>;

constexpr Settings defaults { 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f };

//==============================================================================
/**
        What the plug-in computes, frame by frame: the input clamp, the control-rate update and the
        two conversion stages, in the plug-in's own arithmetic (the pair in float, the accumulators,
        the level ramp and the high-pass in double).
    */
class ReferenceModel
{
public:
    void process (juce::AudioBuffer<float>& buffer, const Settings& newSettings)
    {
        settings = newSettings;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto [left, right] = processFrame (buffer.getSample (0, i), buffer.getSample (1, i));
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, right);
        }
    }

private:
    bool isOn (int index) const { return settings[static_cast<size_t> (index)] >= 0.5f; }

    float clampLevel() const { return (30.0f - -10.0f) * settings[4] + -10.0f; }

    float corner() const
    {
        const auto lo = std::log (1.0f);
        const auto hi = std::log (100.0f);
        return std::exp ((hi - lo) * settings[5] + lo);
    }

    void updateCoefficients()
    {
        const auto fs = sampleRate;
        const auto w = static_cast<double> (corner()) * 6.283185958862305;
        const auto k = fs + fs;
        const auto n = 1.0 / (k + w);
        b0 = n * k;
        b1 = -b0;
        a1 = (k - w) * n;
        step = std::abs (target - current) / (fs * 0.01);
    }

    std::pair<float, float> processFrame (float l, float r)
    {
        l = l < -30.0f ? -30.0f : (l > 20.0f ? 20.0f : l);
        r = r < -20.0f ? -20.0f : (r > 20.0f ? 20.0f : r);

        counter = (counter + 1) & 0x3FFFF;

        if (updatePending || counter == 0)
        {
            counter = 1;
            updatePending = false;
            updateCoefficients();
        }

        float m0 = l, m1 = r;

        if (isOn (0))
        {
            m0 = r + l;
            m1 = r - l;
        }
        else if (isOn (1))
        {
            m0 = r - l;
            m1 = r + l;
        }

        if (isOn (2))
        {
            const auto out0 = (m0 - memory[0]) * 3.1623f;
            const auto out1 = (m1 - memory[1]) * 3.1623f;
            memory = { m0, m1 };
            return { out0, out1 };
        }

        if (! isOn (3))
            return { m0, m1 };

        accumulator[0] += static_cast<double> (m0 * 0.31623f);
        accumulator[1] += static_cast<double> (m1 * 0.31623f);

        target = static_cast<double> (clampLevel());

        if (target > current)
            current = std::min (current + step, target);
        else if (current > target)
            current = std::max (current - step, target);

        const auto g = std::pow (10.0, current / 20.0);
        std::array<float, 2> out {};

        for (size_t c = 0; c < 2; ++c)
        {
            accumulator[c] = std::clamp (accumulator[c] / g, -1.0, 1.0) * g;
            const auto y = (b0 * accumulator[c] + b1 * previousInput[c]) + a1 * previousOutput[c];
            previousInput[c] = accumulator[c];
            previousOutput[c] = y;
            out[c] = static_cast<float> (y);
        }

        return { out[0], out[1] };
    }

    Settings settings = defaults;
    bool updatePending = true;
    int counter = 0;
    std::array<float, 2> memory {};
    std::array<double, 2> accumulator {}, previousInput {}, previousOutput {};
    double b0 = 0.0, b1 = 0.0, a1 = 0.0;
    double target = 1.0, current = 1.0, step = 0.0;
};

//==============================================================================
/** Stereo test input: a sine on the left, noise on the right, with samples beyond the input clamp. */
juce::AudioBuffer<float> makeInput (int numFrames)
{
    juce::AudioBuffer<float> input (2, numFrames);
    TestSignals::copyInto (input, 0, TestSignals::sine (numFrames, 441.0 / sampleRate, 0.5f));
    TestSignals::copyInto (input, 1, TestSignals::noise (numFrames, 311, 0.8f));

    struct Spike
    {
        int channel, frame;
        float value;
    };

    for (const auto& spike :
         { Spike { 0, 100, 25.0f }, Spike { 0, 101, -35.0f }, Spike { 1, 102, 25.0f }, Spike { 1, 103, -35.0f } })
        if (spike.frame < numFrames)
            input.setSample (spike.channel, spike.frame, spike.value);

    return input;
}

/** Equal within tolerance, or the first frame that differs. */
testing::AssertionResult
    matches (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, float tolerance)
{
    for (int frame = 0; frame < expected.getNumSamples(); ++frame)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto a = actual.getSample (channel, frame);
            const auto e = expected.getSample (channel, frame);

            if (! (std::abs (a - e) <= tolerance))
                return testing::AssertionFailure()
                       << "frame " << frame << " channel " << channel << ": " << a << " instead of " << e;
        }
    }

    return testing::AssertionSuccess();
}

//==============================================================================
struct Segment
{
    Settings settings;
    int numBlocks;
};

struct Scenario
{
    const char* name;
    std::vector<Segment> segments;
    float tolerance; // 0 where the whole path is float
};

void PrintTo (const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

const Scenario scenarios[] {
    { "AllOff", { { defaults, 4 } }, 0.0f },
    { "ToMidSide", { { { 1, 0, 0, 0, 0.5f, 0.5f }, 4 } }, 0.0f },
    { "FromMidSide", { { { 0, 1, 0, 0, 0.5f, 0.5f }, 4 } }, 0.0f },
    { "BothMidSideToWins", { { { 1, 1, 0, 0, 0.5f, 0.5f }, 4 } }, 0.0f },
    { "ToSampleDelta", { { { 0, 0, 1, 0, 0.5f, 0.5f }, 4 } }, 0.0f },
    { "ToSampleDeltaKeepsItsMemoryWhileOff",
      { { { 0, 0, 1, 0, 0.5f, 0.5f }, 2 }, { defaults, 2 }, { { 0, 0, 1, 0, 0.5f, 0.5f }, 2 } },
      0.0f },
    { "MidSideThenSampleDelta", { { { 1, 0, 1, 0, 0.5f, 0.5f }, 4 } }, 0.0f },
    { "BothSampleDeltaToWins", { { { 0, 0, 1, 1, 0.5f, 0.5f }, 4 } }, 0.0f },
    { "FromSampleDelta", { { { 0, 0, 0, 1, 0.5f, 0.5f }, 8 } }, 1e-6f },
    { "FromMidSideThenFromSampleDelta", { { { 0, 1, 0, 1, 0.5f, 0.5f }, 8 } }, 1e-6f },
    // The level and a new corner reach the processing only at the control-rate update, 262,143
    // frames on: host automation alone updates nothing.
    { "FromSampleDeltaUpdatesAtControlRate",
      { { { 0, 0, 0, 1, 0.875f, 0.2f }, 100 }, { { 0, 0, 0, 1, 0.875f, 0.8f }, 500 } },
      1e-6f },
};

//==============================================================================
class HostedPluginTest : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = PluginHosts::createHostedPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<PluginHosts::HostedPlugin> plugin;
};

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return PluginHosts::toString (info.param).toStdString();
}

class HostedAudioTest : public testing::TestWithParam<std::tuple<Format, Scenario>>
{
};

std::string formatAndScenarioName (const testing::TestParamInfo<HostedAudioTest::ParamType>& info)
{
    return PluginHosts::toString (std::get<0> (info.param)).toStdString() + "_" + std::get<1> (info.param).name;
}
} // namespace

//==============================================================================
TEST_P (HostedPluginTest, OffersTheSixParametersWithTheirDefaults)
{
    const char* names[] { "To Mid-Side",       "From Mid-Side",    "To Sample Delta",
                          "From Sample Delta", "Soft-clamp Level", "DC Remover" };

    EXPECT_EQ (plugin->getNumParameters(), GetParam() == Format::vst3 ? 7 : 6);

    for (int index = 0; index < 6; ++index)
    {
        EXPECT_EQ (plugin->getParameterName (index), names[index]);
        EXPECT_EQ (plugin->getParameter (index), defaults[static_cast<size_t> (index)]) << names[index];
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, testing::Values (Format::vst3, Format::vst2), formatName);

//==============================================================================
TEST_P (HostedAudioTest, ProcessesLikeTheModel)
{
    const auto& [format, scenario] = GetParam();

    auto plugin = PluginHosts::createHostedPlugin (format);
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (sampleRate, blockSize);

    int numBlocks = 0;

    for (const auto& segment : scenario.segments)
        numBlocks += segment.numBlocks;

    const auto input = makeInput (numBlocks * blockSize);
    ReferenceModel model;
    int start = 0;

    for (const auto& segment : scenario.segments)
    {
        for (size_t index = 0; index < segment.settings.size(); ++index)
            plugin->setParameter (static_cast<int> (index), segment.settings[index]);

        for (int block = 0; block < segment.numBlocks; ++block, start += blockSize)
        {
            juce::AudioBuffer<float> actual (2, blockSize), expected (2, blockSize);

            for (auto* buffer : { &actual, &expected })
                for (int channel = 0; channel < 2; ++channel)
                    buffer->copyFrom (channel, 0, input, channel, start, blockSize);

            plugin->process (actual);
            model.process (expected, segment.settings);

            ASSERT_TRUE (matches (actual, expected, scenario.tolerance)) << "block " << start / blockSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FormatsAndModes,
                          HostedAudioTest,
                          testing::Combine (testing::Values (Format::vst3, Format::vst2),
                                            testing::ValuesIn (scenarios)),
                          formatAndScenarioName);
