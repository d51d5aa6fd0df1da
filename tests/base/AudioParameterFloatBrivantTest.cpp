/*
 * Unit tests of AudioParameterFloatBrivant: how a normalised value maps to a real one for each
 * kind, which unit a parameter ends up with, what the constructor sets, how stored values are
 * limited to 0..1, how NaN and infinities are handled, how text is read and written, and how a
 * mode index is rounded. Every parameter is built through makeParameter with the same ID and name.
 * Checks that reach the framework's overrides go through host, because those overrides are private
 * in the parameter class. Most comparisons are exact (EXPECT_EQ), so the mapping must match the
 * stated float formula bit for bit, not just approximately.
 */
#include "base/AudioParameterFloatBrivant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

using juce::AudioParameterFloatBrivant;
namespace Kind = juce::ParameterKind;

// Argument order is ID, name, real minimum, real maximum, normalised default, kind, unit. An empty
// unit leaves the kind's default unit in place, as UnitIsTheArgumentOrTheKindsDefault checks.
std::unique_ptr<AudioParameterFloatBrivant>
    makeParameter (int kind, float minimum, float maximum, float normalisedDefault = 0.5f, const std::string& unit = {})
{
    return std::make_unique<AudioParameterFloatBrivant> ("id", "Name", minimum, maximum, normalisedDefault, kind, unit);
}

/** The framework's overrides are private in the parameter classes; hosts call them through the base. */
const juce::AudioProcessorParameter& host (const juce::AudioProcessorParameter& parameter) { return parameter; }

} // namespace

//==============================================================================
TEST (AudioParameterFloatBrivant, MapsLinearlyExceptForFrequencyAndLogarithmic)
{
    // One case: a kind, a real range, a normalised input and the exact real value that
    // getRealValue must return.
    struct Row
    {
        int kind;
        float minimum, maximum, normalised, real;
    };

    // Worked cases: signedLinear over -10..30 at 0.5 gives -10 + 0.5 * 40 = 10, and at 1.5 gives
    // -10 + 60 = 50, so getRealValue does not limit its argument. linear over 10..0 at 0.25 gives
    // 10 + 0.25 * (0 - 10) = 7.5. Equal ends give 2 at any input. The logarithmic kinds at 0 must
    // return the minimum exactly.
    const std::vector<Row> rows {
        { Kind::signedLinear, -10.0f, 30.0f, 0.0f, -10.0f },
        { Kind::signedLinear, -10.0f, 30.0f, 0.5f, 10.0f },
        { Kind::signedLinear, -10.0f, 30.0f, 1.0f, 30.0f },
        { Kind::signedLinear, -10.0f, 30.0f, 1.5f, 50.0f }, // extrapolates
        { Kind::cubic, 0.0f, 10.0f, 0.5f, 5.0f },
        { Kind::percent, 0.0f, 100.0f, 0.25f, 25.0f },
        { Kind::time, 0.0f, 10.0f, 0.5f, 5.0f },
        { 14, 0.0f, 10.0f, 0.5f, 5.0f }, // unknown kinds are linear
        { -3, 0.0f, 10.0f, 0.5f, 5.0f },
        { Kind::linear, 10.0f, 0.0f, 0.25f, 7.5f }, // runs downward
        { Kind::linear, 2.0f, 2.0f, 0.75f, 2.0f },
        { Kind::frequency, 1.0f, 100.0f, 0.0f, 1.0f },
        { Kind::logarithmic, 1.0f, 100.0f, 0.0f, 1.0f },
    };

    for (const auto& row : rows)
    {
        // The trace names the kind and the input, so a failure shows which row broke.
        SCOPED_TRACE (testing::Message() << "kind " << row.kind << " at " << row.normalised);
        const auto parameter = makeParameter (row.kind, row.minimum, row.maximum);
        EXPECT_EQ (parameter->getRealValue (row.normalised), row.real);
    }
}

TEST (AudioParameterFloatBrivant, FrequencyIsLogarithmicToFloatPrecision)
{
    const auto frequency = makeParameter (Kind::frequency, 1.0f, 100.0f);
    const auto logarithmic = makeParameter (Kind::logarithmic, 1.0f, 100.0f);
    const auto linear = makeParameter (Kind::linear, 1.0f, 100.0f);

    // Over 1..100 the mapping is exp(ln 1 + v * ln 100): 0.5 gives 10 and 0.25 gives 100^0.25 =
    // sqrt(10). FLOAT_EQ allows a few ulps of rounding from exp and log.
    EXPECT_FLOAT_EQ (frequency->getRealValue (0.5f), 10.0f);
    EXPECT_FLOAT_EQ (frequency->getRealValue (1.0f), 100.0f);
    EXPECT_FLOAT_EQ (frequency->getRealValue (0.25f), std::sqrt (10.0f));

    // The frequency and logarithmic kinds must agree bit for bit at every tested point.
    for (const auto v : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f })
        EXPECT_EQ (logarithmic->getRealValue (v), frequency->getRealValue (v)) << v;

    // The linear midpoint is 1 + 0.5 * 99 = 50.5, which shows the log mapping is tied to the kind
    // and not to the range.
    EXPECT_FLOAT_EQ (linear->getRealValue (0.5f), 50.5f);

    // The current value maps like the same value handed in.
    frequency->setValueNotifyingHost (0.3f);
    // With no argument, getRealValue reads the stored normalised value, here 0.3.
    EXPECT_EQ (frequency->getRealValue(), frequency->getRealValue (0.3f));
}

// A logarithmic kind over a range that reaches zero or below has no logarithm to map by: it maps
// linearly, finite and rising from end to end, and its texts show numbers. Ranges above zero keep the
// float logarithmic mapping exactly.
TEST (AudioParameterFloatBrivant, LogarithmicKindsFromZeroOrBelowMapLinearly)
{
    struct Range
    {
        float minimum, maximum;
    };

    for (const auto kind : { Kind::frequency, Kind::logarithmic })
    {
        // Each of these ranges has an end at or below zero, where a logarithm cannot be taken.
        for (const auto [minimum, maximum] : { Range { 0.0f, 100.0f }, Range { -10.0f, 10.0f }, Range { -1.0f, 0.0f } })
        {
            SCOPED_TRACE (testing::Message() << "kind " << kind << " [" << minimum << ", " << maximum << "]");
            const auto parameter = makeParameter (kind, minimum, maximum);

            EXPECT_EQ (parameter->getRealValue (0.0f), minimum);
            EXPECT_EQ (parameter->getRealValue (1.0f), maximum);
            // Only a plain linear blend gives these exact values: at 0.25 over 0..100 the result
            // is 25.
            EXPECT_EQ (parameter->getRealValue (0.25f), (maximum - minimum) * 0.25f + minimum);

            // Tracks the previous real value so the sweep can check that the mapping never falls.
            auto previous = minimum;

            // 1001 evenly spaced points from 0 to 1, both ends included.
            for (int i = 0; i <= 1000; ++i)
            {
                const auto v = static_cast<float> (i) / 1000.0f;
                const auto real = parameter->getRealValue (v);
                const auto text = parameter->valueToText (v);

                // Any non-finite value, any drop, or a text containing "nan" fails the range. The
                // loop stops at the first failure so a broken range gives one report instead of a
                // thousand.
                if (! std::isfinite (real) || real < previous || text.find ("nan") != std::string::npos)
                {
                    ADD_FAILURE() << "at " << v << ": " << real << " after " << previous << ", text \"" << text << "\"";
                    break;
                }

                previous = real;
            }
        }

        for (const auto [minimum, maximum] : { Range { 1.0f, 100.0f }, Range { 20.0f, 20000.0f } })
        {
            const auto parameter = makeParameter (kind, minimum, maximum);
            // The expected values come from the C float functions logf and expf. A mapping
            // computed in double, or in another order, would fail these exact comparisons.
            const auto lo = ::logf (minimum), hi = ::logf (maximum);

            for (const auto v : { 0.0f, 0.3f, 0.5f, 1.0f })
                EXPECT_EQ (parameter->getRealValue (v), ::expf ((hi - lo) * v + lo)) << minimum << " at " << v;
        }
    }
}

TEST (AudioParameterFloatBrivant, UnitIsTheArgumentOrTheKindsDefault)
{
    struct Row
    {
        int kind;
        std::string argument;
        juce::String unit;
    };

    // An empty argument takes the kind's default unit. Kinds without one, including the unknown
    // kind 14, end with no unit. A non-empty argument replaces the default, and the multi-byte
    // argument is expected back decoded as UTF-8.
    const std::vector<Row> rows {
        { Kind::percent, "", "%" },
        { Kind::gain10dB, "", "dB" },
        { Kind::gain18dB, "", "dB" },
        { Kind::frequency, "", "Hz" },
        { Kind::octaves, "", "oct" },
        { Kind::ratio, "", ":1" },
        { Kind::linear, "", "" },
        { Kind::logarithmic, "", "" },
        { Kind::modes, "", "" },
        { Kind::signedLinear, "", "" },
        { Kind::time, "", "" },
        { 14, "", "" },
        { Kind::frequency, "kHz", "kHz" },
        { Kind::linear, "dB", "dB" },
        { Kind::linear, "\xc2\xb5s", juce::String::fromUTF8 ("\xc2\xb5s") },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "kind " << row.kind << " unit '" << row.argument << "'");
        EXPECT_EQ (makeParameter (row.kind, 1.0f, 2.0f, 0.5f, row.argument)->unit, row.unit);
    }
}

TEST (AudioParameterFloatBrivant, ConstructsAsAPlainZeroToOneParameter)
{
    // Builds a parameter directly, not through makeParameter, to check every field the constructor
    // sets.
    const AudioParameterFloatBrivant parameter (
        "clamplev", "Soft-clamp Level", -10.0f, 30.0f, 0.5f, Kind::signedLinear, "dB");

    EXPECT_EQ (parameter.paramID, "clamplev");
    EXPECT_EQ (parameter.name, "Soft-clamp Level");
    EXPECT_EQ (parameter.getVersionHint(), 0);
    EXPECT_EQ (parameter.kind, Kind::signedLinear);
    EXPECT_EQ (parameter.minValue, -10.0f);
    EXPECT_EQ (parameter.maxValue, 30.0f);

    // The framework's range is a plain 0..1 with no interval or skew. The real range is kept only
    // in minValue and maxValue and is applied by getRealValue.
    const auto& range = parameter.getNormalisableRange();
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 1.0f);
    EXPECT_EQ (range.interval, 0.0f);
    EXPECT_EQ (range.skew, 1.0f);
    EXPECT_FALSE (range.symmetricSkew);

    // The host getter and get both report the normalised default, not the real value it maps to.
    EXPECT_EQ (host (parameter).getValue(), 0.5f);
    EXPECT_EQ (parameter.get(), 0.5f);
    EXPECT_EQ (host (parameter).getDefaultValue(), 0.5f);
    EXPECT_EQ (parameter.defaultValue, 0.5f);
    EXPECT_EQ (parameter.getDefaultNormalised(), 0.5f);
    // The label stays empty even though a unit was passed.
    EXPECT_TRUE (parameter.getLabel().isEmpty());
    EXPECT_EQ (parameter.getNumModes(), 0);
    EXPECT_EQ (parameter.numModes, 0);
    EXPECT_TRUE (parameter.getModeNames().empty());
    EXPECT_EQ (parameter.attachedSlider, nullptr);
    EXPECT_TRUE (parameter.isAutomatable());
    EXPECT_FALSE (parameter.isMetaParameter());
    EXPECT_FALSE (parameter.isOrientationInverted());
    EXPECT_EQ (parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
}

TEST (AudioParameterFloatBrivant, DefaultOutsideTheRangeIsKeptOnlyInDefaultValue)
{
    // A normalised default of 1.5 lies past the top of the 0..1 range.
    const auto parameter = makeParameter (Kind::linear, 0.0f, 10.0f, 1.5f);

    // The stored value and the host's default are limited to 1, while defaultValue and
    // getDefaultNormalised keep 1.5 as given.
    EXPECT_EQ (host (*parameter).getValue(), 1.0f);
    EXPECT_EQ (host (*parameter).getDefaultValue(), 1.0f);
    EXPECT_EQ (parameter->defaultValue, 1.5f);
    EXPECT_EQ (parameter->getDefaultNormalised(), 1.5f);

    // Stored values are limited to 0..1 as well.
    parameter->setValueNotifyingHost (-0.5f);
    EXPECT_EQ (host (*parameter).getValue(), 0.0f);
    parameter->setValueNotifyingHost (2.0f);
    EXPECT_EQ (host (*parameter).getValue(), 1.0f);
}

TEST (AudioParameterFloatBrivant, NaNLeavesTheValueInForceAndOnlyChangesAreReported)
{
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    const auto parameter = makeParameter (Kind::signedLinear, -10.0f, 30.0f, 0.25f);
    // Counts onValueChange calls, which stand for reports to the host.
    int reports = 0;
    parameter->onValueChange = [&reports] { ++reports; };

    struct Row
    {
        float value, stored;
        bool reported;
    };

    // The rows run in order, and each starts from the value the row before it stored. NaN of
    // either sign keeps 0.25. Setting 0.25 again is not reported. 2 is limited to 1 and reported.
    // Infinity also limits to 1, but 1 is already stored, so it is not reported. Negative infinity
    // goes to 0 and is reported, and -1 then limits to 0 again with no report. A report therefore
    // follows only a change in the stored value after limiting.
    const Row rows[] {
        { notANumber, 0.25f, false }, { -notANumber, 0.25f, false }, { 0.25f, 0.25f, false },
        { 0.75f, 0.75f, true },       { 2.0f, 1.0f, true },          { inf, 1.0f, false },
        { notANumber, 1.0f, false },  { -inf, 0.0f, true },          { -1.0f, 0.0f, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        // Resets the count so each row checks only its own report.
        reports = 0;
        parameter->setValueNotifyingHost (row.value);
        EXPECT_EQ (parameter->get(), row.stored);
        EXPECT_EQ (reports, row.reported ? 1 : 0);
    }

    // Texts and display requests of NaN mean the value in force as well.
    parameter->setValueNotifyingHost (0.5f);
    // A NaN read from text gives the value in force, 0.5, in place of a number.
    EXPECT_EQ (host (*parameter).getValueForText ("nan"), 0.5f);
    EXPECT_EQ (host (*parameter).getValueForText ("-nan"), 0.5f);
    EXPECT_EQ (host (*parameter).getText (notANumber, 0), host (*parameter).getText (0.5f, 0));

    // A NaN default starts at the range's start.
    EXPECT_EQ (makeParameter (Kind::linear, 0.0f, 10.0f, notANumber)->get(), 0.0f);
}

TEST (AudioParameterFloatBrivant, TextReadsTheLeadingNumberAsTheNormalisedValue)
{
    const auto parameter = makeParameter (Kind::signedLinear, -10.0f, 30.0f);

    // The leading number is taken as a normalised value and limited to 0..1. "10" and "+10 dB"
    // therefore give 1 instead of mapping 10 dB, "-3" gives 0, and text with no number gives 0.
    EXPECT_EQ (host (*parameter).getValueForText ("0.25"), 0.25f);
    EXPECT_EQ (host (*parameter).getValueForText ("10"), 1.0f);
    EXPECT_EQ (host (*parameter).getValueForText ("+10 dB"), 1.0f);
    EXPECT_EQ (host (*parameter).getValueForText ("-3"), 0.0f);
    EXPECT_EQ (host (*parameter).getValueForText ("loud"), 0.0f);
}

TEST (AudioParameterFloatBrivant, HostTextIsTheParametersOwnWholeText)
{
    const auto parameter = makeParameter (Kind::frequency, 1.0f, 100.0f, 0.5f, "Hz");

    for (const auto v : { 0.0f, 0.5f, 1.0f })
    {
        // valueToText returns UTF-8 bytes in a std::string, so they are decoded before comparing
        // with the host's String.
        const auto own = juce::String::fromUTF8 (parameter->valueToText (v).c_str());
        // The text must be longer than 2 characters, so that honouring the limit of 2 in the next
        // check would change it.
        ASSERT_GT (own.length(), 2);
        EXPECT_EQ (host (*parameter).getText (v, 0), own);
        EXPECT_EQ (host (*parameter).getText (v, 2), own); // the length limit is ignored
    }

    // The current value is the 0.5 default, so its text must equal the text for 0.5.
    EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String::fromUTF8 (parameter->valueToText (0.5f).c_str()));
}

TEST (AudioParameterFloatBrivant, ModeIndexRoundsOnlyForModesWithMoreThanOneMode)
{
    const auto modes = makeParameter (Kind::modes, 0.0f, 1.0f);
    // numModes is a public field, set here after construction.
    modes->numModes = 5;
    // The index is v * (numModes - 1) rounded half away from zero. 0.125 * 4 = 0.5 gives 1, 0.375
    // * 4 = 1.5 gives 2, and 1 * 4 gives 4.
    EXPECT_EQ (modes->getModeIndex (0.0f), 0);
    EXPECT_EQ (modes->getModeIndex (0.125f), 1); // 0.5 rounds away from zero
    EXPECT_EQ (modes->getModeIndex (0.375f), 2);
    EXPECT_EQ (modes->getModeIndex (0.5f), 2);
    EXPECT_EQ (modes->getModeIndex (1.0f), 4);

    modes->numModes = 1;
    // With a single mode, every value gives index 0.
    EXPECT_EQ (modes->getModeIndex (1.0f), 0);

    const auto frequency = makeParameter (Kind::frequency, 1.0f, 100.0f);
    frequency->numModes = 5;
    // Kinds other than modes always give 0, whatever numModes says.
    EXPECT_EQ (frequency->getModeIndex (1.0f), 0);
}
