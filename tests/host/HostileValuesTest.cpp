#include "host/PluginHosts.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

/*
    Values that no knob makes but hosts send: NaN, infinities and values outside 0..1, as numbers and
    as texts, to every parameter of both modules in every mode, with audio between them.
*/

using PluginHosts::Format;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numParameters = 6;

constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

const char* const parameterIds[] { "toms", "fromms", "todelta", "fromdelt", "clamplev", "highpass" };

/** A value as a number or as the text a host hands over. */
using HostValue = std::variant<float, const char*>;

void set (PluginHosts::HostedPlugin& plugin, int index, const HostValue& value)
{
    if (const auto* number = std::get_if<float> (&value))
        plugin.setParameter (index, *number);
    else
        plugin.setParameterText (index, std::get<const char*> (value));
}

std::string describe (const HostValue& value)
{
    if (const auto* number = std::get_if<float> (&value))
        return std::to_string (*number);

    return std::string ("text \"") + std::get<const char*> (value) + "\"";
}

juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, blockSize);
    TestSignals::copyInto (input, 0, TestSignals::sine (blockSize, 441.0 / sampleRate, 0.9f));
    TestSignals::copyInto (input, 1, TestSignals::noise (blockSize, 5, 0.9f));
    return input;
}

/** Empty when every sample of the block is finite, else the first that is not. */
std::string firstNonFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return "channel " + std::to_string (channel) + " frame " + std::to_string (i) + " is "
                       + std::to_string (buffer.getSample (channel, i));

    return {};
}

/** A parameter's value as the plug-in's own chunk saves it. */
juce::String savedValue (PluginHosts::HostedPlugin& plugin, int index)
{
    const auto chunk = plugin.getStateChunk();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    return xml != nullptr ? xml->getStringAttribute (parameterIds[index]) : juce::String ("(no chunk)");
}

class HostileValuesTest : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = PluginHosts::createHostedPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        plugin->prepare (sampleRate, blockSize);
    }

    /** One block of the test input; the output must be finite. */
    testing::AssertionResult processBlock()
    {
        auto buffer = makeInput();
        plugin->process (buffer);
        const auto fault = firstNonFinite (buffer);
        return fault.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << fault;
    }

    std::unique_ptr<PluginHosts::HostedPlugin> plugin;
};

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return PluginHosts::toString (info.param).toStdString();
}
} // namespace

//==============================================================================
TEST_P (HostileValuesTest, OutputStaysFiniteInEveryModeAndValidValuesStillTakeHold)
{
    const HostValue hostile[] { notANumber, inf, -inf, -1.0f, 2.0f, "nan", "NaN", "-nan", "inf", "-1", "2" };

    for (int mode = 0; mode < 16; ++mode)
    {
        // Valid settings of the mode: the switches by its bits, the level and corner off their defaults.
        std::array<float, numParameters> valid { 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.7f };

        for (int bit = 0; bit < 4; ++bit)
            valid[static_cast<size_t> (bit)] = (mode >> bit) & 1 ? 1.0f : 0.0f;

        for (int index = 0; index < numParameters; ++index)
            plugin->setParameter (index, valid[static_cast<size_t> (index)]);

        for (int index = 0; index < numParameters; ++index)
        {
            for (const auto& value : hostile)
            {
                SCOPED_TRACE ("mode " + std::to_string (mode) + ", " + parameterIds[index] + " set to "
                              + describe (value));
                set (*plugin, index, value);
                ASSERT_TRUE (processBlock());
            }

            // A valid value afterwards reads back as sent and the sound stays finite.
            const auto after = index < 4 ? valid[static_cast<size_t> (index)] : 0.6f;
            plugin->setParameter (index, after);
            EXPECT_EQ (plugin->getParameter (index), after) << parameterIds[index] << " in mode " << mode;
            ASSERT_TRUE (processBlock()) << parameterIds[index] << " back to a valid value in mode " << mode;
            plugin->setParameter (index, valid[static_cast<size_t> (index)]);
        }
    }
}

TEST_P (HostileValuesTest, FloatParametersKeepTheirValueForNaNAndClampTheRest)
{
    struct Case
    {
        HostValue value;
        const char* saved;
    };

    const Case cases[] {
        { notANumber, "0.3000" }, { "nan", "0.3000" }, { "-nan", "0.3000" }, { inf, "1.0000" },
        { -inf, "0.0000" },       { -1.0f, "0.0000" }, { 2.0f, "1.0000" },   { "2", "1.0000" },
    };

    for (const auto index : { 4, 5 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (parameterIds[index]) + " set to " + describe (c.value));
            plugin->setParameter (index, 0.3f);
            set (*plugin, index, c.value);
            EXPECT_EQ (savedValue (*plugin, index), juce::String (c.saved));
        }
    }
}

TEST_P (HostileValuesTest, TextsThatAreNotUtf8LeaveEveryParameterFiniteAndInRange)
{
    // What a host on a Latin-1 locale sends for typed accented letters, and worse: lone continuation
    // bytes, overlong nulls, sequences cut short at the end, bytes that never start one, long runs.
    const std::string texts[] {
        "\x80",
        "1\x80" + std::string (200, 'x'),
        "0.5\xe9",
        "0,7 \xb5s",
        "\xc0\x80",
        "0.25\xe0\x80\x80",
        "\xf0\x80\x80\x80" + std::string (64, '9'),
        "\xc1\xbf",
        "0.75\xe2\x82",
        "\xf0\x9f\x98",
        "\xf5\xf8\xfe\xff",
        "\xff\xbf\xbf\xbf",
        std::string (1000, '\xbf'),
        std::string (500, '\xe0'),
    };

    for (int index = 0; index < plugin->getNumParameters(); ++index)
    {
        for (const auto& text : texts)
        {
            SCOPED_TRACE ("parameter " + std::to_string (index) + " set to the bytes "
                          + juce::String::toHexString (text.data(), static_cast<int> (text.size())).toStdString());
            plugin->setParameterText (index, juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

            const auto value = plugin->getParameter (index);
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << value;
            ASSERT_TRUE (processBlock());
        }
    }

    // The number before the first malformed byte is what a level takes.
    const std::string level = "0.25\xe0\x80\x80";
    plugin->setParameterText (4, juce::String::fromUTF8 (level.data(), static_cast<int> (level.size())));
    EXPECT_EQ (savedValue (*plugin, 4), juce::String ("0.2500"));
}

TEST_P (HostileValuesTest, NaNNeverReachesFromSampleDelta)
{
    // Past a control-rate update while the NaN is the latest value sent, then a valid value: a NaN that
    // reached the level ramp or the high-pass would keep the output NaN from then on.
    constexpr int blocksPastAnUpdate = (0x3FFFF + blockSize) / blockSize + 1;
    const HostValue nans[] { notANumber, "nan" };

    for (const auto index : { 4, 5 })
    {
        for (const auto& value : nans)
        {
            SCOPED_TRACE (std::string (parameterIds[index]) + " set to " + describe (value));
            plugin->setParameter (3, 1.0f);
            set (*plugin, index, value);

            for (int block = 0; block < blocksPastAnUpdate; ++block)
                ASSERT_TRUE (processBlock()) << "block " << block;

            plugin->setParameter (index, 0.3f);
            ASSERT_TRUE (processBlock());
        }
    }
}

TEST_P (HostileValuesTest, SwitchesReadNaNAsOff)
{
    for (int index = 0; index < 4; ++index)
        plugin->setParameter (index, notANumber);

    // Every conversion off: the input passes through unchanged.
    const auto input = makeInput();
    auto buffer = input;
    plugin->process (buffer);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i)) << channel << " " << i;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostileValuesTest, testing::Values (Format::vst3, Format::vst2), formatName);
