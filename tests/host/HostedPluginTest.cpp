/*
 * Checks the plug-in, loaded through both hosted formats, for its six parameters with their
 * defaults and for audio that matches a reference model block by block. Each scenario is a list of
 * segments, and each segment holds six normalised settings for a number of blocks. The audio test
 * sets every parameter at the start of a segment, then feeds the same input block to the plug-in
 * and to the model. The model gets the decoded settings plus a flag telling it whether a float
 * parameter just moved.
 */
#include "host/PluginHosts.h"

#include "ReferenceModel.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using PluginHosts::Format;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Normalised values of the six parameters, in their order. */
using Settings = std::array<float, 6>;

// The four switches are off and the level and corner sit at mid-range. These are the values the
// parameter test expects to read back, and the audio test starts its "previous" settings from
// them, so a first segment with both floats at 0.5 raises no update.
constexpr Settings defaults { 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f };

/** The model's reading of the plug-in with these parameter values at the test's rate. */
ReferenceModel::Inputs inputsOf (const Settings& settings)
{
    ReferenceModel::Inputs inputs;

    // The switches come from the first settings, one each, and a setting of 0.5 or more reads as
    // on.
    for (size_t i = 0; i < inputs.switches.size(); ++i)
        inputs.switches[i] = settings[i] >= 0.5f;

    // Maps 0..1 linearly onto -10..30 dB, so 0.5 gives 10 dB and 0.875 gives 25 dB.
    inputs.clampLevelDb = (30.0f - -10.0f) * settings[4] + -10.0f;

    const auto lo = std::log (1.0f);
    const auto hi = std::log (100.0f);
    // Maps 0..1 logarithmically onto 1..100 Hz, as 100 raised to the setting, so 0.5 gives 10 Hz
    // and 0.2 about 2.5 Hz.
    inputs.cornerHz = std::exp ((hi - lo) * settings[5] + lo);

    inputs.sampleRate = sampleRate;
    return inputs;
}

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

    // Each channel gets one positive and one negative spike at frames 100 to 103, and a spike is
    // skipped when the input is too short to hold its frame.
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
    // Only two channels and the expected buffer's length are walked, so the actual buffer must
    // have at least that many channels and frames.
    for (int frame = 0; frame < expected.getNumSamples(); ++frame)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto a = actual.getSample (channel, frame);
            const auto e = expected.getSample (channel, frame);

            // Written as a negated "<=" so that a NaN in either sample fails, since every
            // comparison with NaN is false.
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

// Lets gtest print a scenario by its name in messages instead of as raw bytes.
void PrintTo (const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

// The on, off, on segments of the memory scenario check that the switched-off stage still keeps
// its state across the gap.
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
    // A host's new level or corner takes effect from the next frame, the editor closed.
    { "FromSampleDeltaTakesEachHostChangeAtOnce",
      { { { 0, 0, 0, 1, 0.875f, 0.2f }, 10 },
        { { 0, 0, 0, 1, 0.875f, 0.8f }, 10 },
        { { 0, 0, 0, 1, 0.25f, 0.8f }, 10 },
        { { 0, 0, 0, 1, 1.0f, 0.0f }, 10 } },
      1e-6f },
};

//==============================================================================
class HostedPluginTest : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = PluginHosts::createHostedPlugin (GetParam());
        // A failed assertion here stops the test before it uses a null plugin.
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

    // VST3 reports one parameter more than the six checked here, and only the first six are named
    // and compared.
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

    // The whole run's input is made at once, so the sine and noise continue across block and
    // segment boundaries instead of restarting.
    int numBlocks = 0;

    for (const auto& segment : scenario.segments)
        numBlocks += segment.numBlocks;

    const auto input = makeInput (numBlocks * blockSize);
    ReferenceModel model;
    int start = 0;
    // Starting from the defaults means only a segment whose level or corner differs from the one
    // before raises an update.
    auto previous = defaults;

    for (const auto& segment : scenario.segments)
    {
        for (size_t index = 0; index < segment.settings.size(); ++index)
            plugin->setParameter (static_cast<int> (index), segment.settings[index]);

        // A move of either float parameter raises an update before the next frame; the switches act
        // on the next frame without one.
        auto raised = segment.settings[4] != previous[4] || segment.settings[5] != previous[5];
        previous = segment.settings;

        for (int block = 0; block < segment.numBlocks; ++block, start += blockSize)
        {
            juce::AudioBuffer<float> actual (2, blockSize), expected (2, blockSize);

            for (auto* buffer : { &actual, &expected })
                for (int channel = 0; channel < 2; ++channel)
                    buffer->copyFrom (channel, 0, input, channel, start, blockSize);

            plugin->process (actual);
            // std::exchange passes the flag for the segment's first block only and clears it for
            // the rest, so the model sees each change once.
            model.process (expected, inputsOf (segment.settings), std::exchange (raised, false));

            // Stops at the first block that differs, and reports its index as start divided by
            // blockSize.
            ASSERT_TRUE (matches (actual, expected, scenario.tolerance)) << "block " << start / blockSize;
        }
    }
}

// Each test name joins the format's text and the scenario name with an underscore.
INSTANTIATE_TEST_SUITE_P (FormatsAndModes,
                          HostedAudioTest,
                          testing::Combine (testing::Values (Format::vst3, Format::vst2),
                                            testing::ValuesIn (scenarios)),
                          formatAndScenarioName);
