/*
 * Checks the display texts of AudioParameterFloatBrivant: a table of kind, range, unit and
 * normalised value against the expected text, format changes found by real value, mode names,
 * juce::formatDuration, texts reached through the framework's parameter interface, cuts at fixed
 * buffer sizes, and number formatting under a comma locale. Each parameter comes from
 * makeParameter, so only kind, range and unit differ between cases. normalisedFor searches float
 * steps for the exact normalised value at a format boundary. ScopedLocale changes the process-wide
 * C locale for one test and restores it when that test ends.
 */
#include "base/AudioParameterFloatBrivant.h"
#include "processor/PellomarAudioProcessor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using juce::AudioParameterFloatBrivant;
namespace Kind = juce::ParameterKind;

namespace
{
// Id "p", name "P" and default 0 stay fixed, so every expected text depends only on kind, range,
// unit and the value passed to valueToText.
AudioParameterFloatBrivant makeParameter (int kind, float minimum, float maximum, const std::string& unit)
{
    return AudioParameterFloatBrivant ("p", "P", minimum, maximum, 0.0f, kind, unit);
}

/** The smallest normalised value whose real value is at least target, or the largest whose real value
        is at most target: hits a threshold as closely as float arithmetic allows. */
float normalisedFor (const AudioParameterFloatBrivant& p, float target, bool atLeast)
{
    // This first guess inverts a logarithmic mapping, for example min 0.01, max 100000 and target
    // 0.3 give log(30)/log(1e7) ≈ 0.211. It needs target/min and max/min above zero, and the loops
    // below correct whatever float rounding leaves.
    auto v = std::log (target / p.minValue) / std::log (p.maxValue / p.minValue);

    if (atLeast)
    {
        // nextafter toward 2.0f moves one float step up from any normalised value. The first loop
        // climbs until the target is reached. The second steps down while the next lower value
        // still reaches it, which leaves the smallest such value if getRealValue never decreases
        // as v grows.
        while (p.getRealValue (v) < target)
            v = std::nextafter (v, 2.0f);

        while (p.getRealValue (std::nextafter (v, -1.0f)) >= target)
            v = std::nextafter (v, -1.0f);
    }
    else
    {
        // This mirrors the branch above: it descends until at or below the target, then climbs
        // while the next higher value stays at or below it, which gives the largest such value.
        while (p.getRealValue (v) > target)
            v = std::nextafter (v, -1.0f);

        while (p.getRealValue (std::nextafter (v, 2.0f)) <= target)
            v = std::nextafter (v, 2.0f);
    }

    return v;
}

bool isValidUtf8 (const std::string& text)
{
    return juce::CharPointer_UTF8::isValidString (text.c_str(), static_cast<int> (text.size()));
}

// The previous locale name is copied into a std::string because the pointer setlocale returns may
// be overwritten by the next setlocale call. The destructor restores that locale even when the
// requested one was missing.
struct ScopedLocale
{
    explicit ScopedLocale (const char* name) : previous (std::setlocale (LC_ALL, nullptr))
    {
        active = std::setlocale (LC_ALL, name) != nullptr;
    }

    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    std::string previous;
    bool active = false;
};
} // namespace

// Each row's real value follows from its range. For signedLinear over [-10, 30], 0.2375 gives -10
// + 40 × 0.2375 = -0.5, shown "-1 dB", and 0.25 gives exactly 0, which has its own padded text.
// For frequency over [1, 100], 0.25 gives 100^0.25 ≈ 3.16, shown "3.2 Hz", and 0.75 gives ≈ 31.6,
// shown "32 Hz", so the decimals drop as the value grows.
TEST (ValueTexts, EveryKindFollowsItsFormat)
{
    struct Row
    {
        int kind;
        float minimum, maximum;
        const char* unit;
        float v;
        const char* expected;
    };

    const Row rows[] = {
        // The product's two float parameters.
        { Kind::signedLinear, -10.0f, 30.0f, "dB", 0.0f, "-10 dB" },
        { Kind::signedLinear, -10.0f, 30.0f, "dB", 0.25f, "  0 dB" },
        { Kind::signedLinear, -10.0f, 30.0f, "dB", 0.2375f, "-1 dB" },
        { Kind::signedLinear, -10.0f, 30.0f, "dB", 0.2625f, "+1 dB" },
        { Kind::signedLinear, -10.0f, 30.0f, "dB", 0.5f, "+10 dB" },
        { Kind::signedLinear, -10.0f, 30.0f, "dB", 1.0f, "+30 dB" },
        { Kind::frequency, 1.0f, 100.0f, "Hz", 0.0f, "1.00 Hz" },
        { Kind::frequency, 1.0f, 100.0f, "Hz", 0.25f, "3.2 Hz" },
        { Kind::frequency, 1.0f, 100.0f, "Hz", 0.5f, "10.0 Hz" },
        { Kind::frequency, 1.0f, 100.0f, "Hz", 0.75f, "32 Hz" },
        { Kind::frequency, 1.0f, 100.0f, "Hz", 1.0f, "100 Hz" },

        // signedLinear below a range of 11: one decimal and a zero text of its own.
        { Kind::signedLinear, -1.0f, 1.0f, "dB", 0.52f, "  0.0 dB" },
        { Kind::signedLinear, -1.0f, 1.0f, "dB", 0.6f, "+0.2 dB" },
        { Kind::signedLinear, -1.0f, 1.0f, "dB", 0.25f, "-0.5 dB" },

        { Kind::frequency, 20.0f, 20000.0f, "", 0.0f, "20.0 Hz" },
        { Kind::frequency, 20.0f, 20000.0f, "", 0.5f, "632 Hz" },
        { Kind::frequency, 20.0f, 20000.0f, "", 0.75f, "3.6 kHz" },
        { Kind::frequency, 20.0f, 20000.0f, "", 1.0f, "20 kHz" },
        { Kind::frequency, 0.01f, 1.0f, "Hz", 0.0f, "1 minute" },
        { Kind::frequency, 0.01f, 1.0f, "Hz", 0.25f, "31 sec" },

        { Kind::logarithmic, 1.0f, 100.0f, "", 0.0f, "1.00 " },
        { Kind::logarithmic, 1.0f, 100.0f, "", 0.5f, "10.0 " },
        { Kind::logarithmic, 0.01f, 100000.0f, "x", 1.0f, "100000 x" },

        { Kind::percent, 0.0f, 1.0f, "", 0.5f, "50 %" },
        { Kind::percent, 0.0f, 1.0f, "", 0.125f, "13 %" },
        { Kind::percent, 0.0f, 1.0f, "", 1.0f, "100 %" },

        { Kind::gain10dB, 0.0f, 1.0f, "", 1.0f, "+10.0 dB" },
        { Kind::gain10dB, 0.0f, 1.0f, "", 0.5f, "-8.1 dB" },
        { Kind::gain10dB, 0.0f, 1.0f, "", 0.0f, "OFF" },
        { Kind::gain18dB, 0.0f, 1.0f, "", 1.0f, "+18.1 dB" },
        { Kind::gain18dB, 0.0f, 1.0f, "", 0.5f, "+0.0 dB" },

        { Kind::cubic, 5.0f, 10.0f, "ms", 0.0f, "OFF" },
        { Kind::cubic, 2.0f, 10.0f, "ms", 1.0f, "+10.0 ms" },

        { Kind::plus15, 0.0f, 1.0f, "", 0.5f, "+7.5 " },
        { Kind::plus15, 0.0f, 1.0f, "", 0.0f, "+0.0 " },

        { Kind::octaves, 0.0f, 1.0f, "", 0.0f, "0.1 oct" },
        { Kind::octaves, 0.0f, 1.0f, "", 0.5f, "1.3 oct" },
        { Kind::octaves, 0.0f, 1.0f, "", 1.0f, "5.0 oct" },

        { Kind::ratio, 1.0f, 20.0f, "", 0.0f, "1.0:1" },
        { Kind::ratio, 1.0f, 20.0f, "", 0.25f, "1.9:1" },
        { Kind::ratio, 1.0f, 20.0f, "", 0.5f, "3.0:1" },
        { Kind::ratio, 1.0f, 20.0f, "", 1.0f, "20:1" },

        { Kind::time, 1.0f, 100000.0f, "", 0.0f, "1 sec" },
        { Kind::time, 1.0f, 100000.0f, "", 0.5f, "5 minutes" },
        { Kind::time, 1.0f, 100000.0f, "", 0.75f, "1 hour" },
        { Kind::time, 1.0f, 100000.0f, "", 1.0f, "1 day" },

        // Range ends that the float mapping misses by a hair still show their whole count.
        { Kind::time, 0.001f, 1.0f, "", 0.0f, "1 ms" },
        { Kind::time, 0.001f, 1.0f, "", 1.0f, "1 sec" },
        { Kind::time, 0.1f, 3600.0f, "", 0.0f, "100 ms" },
        { Kind::time, 0.1f, 3600.0f, "", 1.0f, "1 hour" },
        { Kind::time, 0.000001f, 1.0f, "", 0.0f, "1 micros" },

        // Logarithmic kinds over a range from zero or below map linearly.
        { Kind::frequency, 0.0f, 100.0f, "Hz", 0.0f, "0 Hz" },
        { Kind::frequency, 0.0f, 100.0f, "Hz", 0.002f, "5 sec" },
        { Kind::frequency, 0.0f, 100.0f, "Hz", 0.5f, "50 Hz" },
        { Kind::frequency, -100.0f, 100.0f, "Hz", 0.25f, "-50.00 Hz" },
        { Kind::logarithmic, 0.0f, 100.0f, "", 0.25f, "25.0 " },
        { Kind::time, 0.0f, 100.0f, "", 0.0f, "0 " },
        { Kind::time, 0.0f, 100.0f, "", 0.5f, "50 sec" },

        // linear, integer and unknown codes: decimals by the range, a forced sign below zero.
        { Kind::linear, -24.0f, 24.0f, "dB", 0.5f, "+0.0 dB" },
        { Kind::linear, -24.0f, 24.0f, "dB", 0.49999f, "-0.0 dB" },
        { Kind::linear, -24.0f, 24.0f, "dB", 1.0f, "+24.0 dB" },
        { Kind::linear, 20.0f, 20000.0f, "Hz", 0.5f, "10010 Hz" },
        { Kind::linear, 0.0f, 29.0f, "", 0.5f, "14.5 " },
        { Kind::linear, 0.0f, 2.9f, "", 0.5f, "1.45 " },
        { Kind::linear, -2.0f, 2.0f, "", 0.75f, "+1.00 " },
        { Kind::linear, 0.0f, 1.0f, "", 1.5f, "1.0 " },
        { Kind::linear, 0.0f, 1.0f, "", -0.5f, "0.0 " },
        { Kind::integer, 0.0f, 1.0f, "st", 0.3f, "0.3 st" },
        { Kind::integer, 0.0f, 10.0f, "st", 0.3f, "3 st" },
        { Kind::integer, -10.0f, 10.0f, "st", 0.6f, "+2 st" },
        { 14, 0.0f, 10.0f, "", 0.3f, "3.0 " },
        { -1, 0.0f, 100.0f, "", 0.3f, "30 " },
    };

    // Every row builds its own parameter. The streamed kind, range and value identify a failing
    // row, because the table has no names.
    for (const auto& row : rows)
    {
        const auto p = makeParameter (row.kind, row.minimum, row.maximum, row.unit);
        EXPECT_EQ (p.valueToText (row.v), row.expected)
            << "kind " << row.kind << " [" << row.minimum << ", " << row.maximum << "] at " << row.v;
    }
}

// Each row pins a real value at or just below a point where the frequency format changes. For
// example, 0.3 or just below shows as a period, "3 sec", while 0.3 or just above shows "0.30 Hz".
TEST (ValueTexts, FrequencyThresholdsByRealValue)
{
    struct Row
    {
        float real;
        bool atLeast;
        const char* expected;
    };

    const Row rows[] = {
        { 0.2999f, false, "3 sec" },     { 0.3f, false, "3 sec" },      { 0.3f, true, "0.30 Hz" },
        { 2.999f, false, "3.00 Hz" },    { 3.0f, true, "3.0 Hz" },      { 29.99f, false, "30.0 Hz" },
        { 30.0f, true, "30 Hz" },        { 1000.0f, false, "1000 Hz" }, { 1000.5f, true, "1.0 kHz" },
        { 19000.0f, false, "19.0 kHz" }, { 19500.0f, true, "20 kHz" },
    };

    // This range, 0.01 to 100000, covers every threshold in the table with one logarithmic
    // parameter.
    const auto p = makeParameter (Kind::frequency, 0.01f, 100000.0f, "Hz");

    for (const auto& row : rows)
        EXPECT_EQ (p.valueToText (normalisedFor (p, row.real, row.atLeast)), row.expected)
            << row.real << (row.atLeast ? " or just above" : " or just below");
}

// Without modes set, any value shows "Modes not set!" and the unit "unit" is never appended. Once
// three names are set, 0.74 still shows "Medium" and 0.75 shows "Hard". The rows also record that
// -0.25 and 1.25 give an empty text while -0.2 gives "Soft".
TEST (ValueTexts, ModesShowTheirNamesWithoutUnit)
{
    auto p = makeParameter (Kind::modes, 0.0f, 1.0f, "unit");
    EXPECT_EQ (p.valueToText (0.0f), "Modes not set!");
    EXPECT_EQ (p.valueToText (1.0f), "Modes not set!");

    p.numModes = 3;
    p.modeNames = { "Soft", "Medium", "Hard" };

    const std::pair<float, const char*> rows[] = { { 0.0f, "Soft" },  { 0.5f, "Medium" }, { 0.74f, "Medium" },
                                                   { 0.75f, "Hard" }, { 1.0f, "Hard" },   { -0.25f, "" },
                                                   { 1.25f, "" },     { -0.2f, "Soft" } };

    for (const auto& [v, expected] : rows)
        EXPECT_EQ (p.valueToText (v), expected) << v;

    // With numModes at 1 and three names still stored, 1.0 shows the first name, so the count, not
    // the size of the name list, bounds the index.
    p.numModes = 1;
    EXPECT_EQ (p.valueToText (1.0f), "Soft");
}

// The count is truncated in the largest unit that fits: 90 s gives "1 minute", 86399 s gives "23
// hours", 3456000 s (40 days) gives "1 month", and half a microsecond gives "0 micros".
TEST (ValueTexts, FormatDurationShowsTheLargestUnitOnly)
{
    const std::pair<double, const char*> rows[] = {
        { 90.0, "1 minute" },      { 0.25, "250 ms" },        { 1.5, "1 sec" },         { 2.0, "2 sec" },
        { 7200.0, "2 hours" },     { 86399.0, "23 hours" },   { 86400.0, "1 day" },     { 3456000.0, "1 month" },
        { 31536000.0, "1 year" },  { 63072000.0, "2 years" }, { 0.000001, "1 micros" }, { 0.0000025, "2 micros" },
        { 0.0000005, "0 micros" }, { 0.0, "0 micros" },
    };

    for (const auto& [seconds, expected] : rows)
        EXPECT_EQ (juce::formatDuration (seconds), expected) << seconds;
}

// A quotient that misses a whole count only by the rounding of the float and double arithmetic before
// it shows that count; anything further below still truncates.
TEST (ValueTexts, FormatDurationShowsWholeCountsDespiteRounding)
{
    // 0.7, 0.7f and 3599.9970703125 land just under whole counts through rounding and still show
    // them. 0.9999, 59.99 and 3599.9 are further below and truncate to 999 ms, 59 sec and 59
    // minutes.
    const std::pair<double, const char*> rows[] = {
        { 0.7, "700 ms" },   { 0.043, "43 ms" },    { 0.000493, "493 micros" },    { 0.001, "1 ms" },
        { 0.7f, "700 ms" },  { 0.1f, "100 ms" },    { 3599.9970703125, "1 hour" }, { 0.9999, "999 ms" },
        { 59.99, "59 sec" }, { 0.0019999, "1 ms" }, { 3599.9, "59 minutes" },      { 0.00099, "990 micros" },
    };

    for (const auto& [seconds, expected] : rows)
        EXPECT_EQ (juce::formatDuration (seconds), expected) << seconds;

    // Every whole number of milliseconds and of microseconds, from a double and from a float.
    std::string wrong;

    // Each k from 1 to 999 is tried in four ways: as milliseconds and as microseconds, each from a
    // double and from a float quotient. Any of these may fall a rounding step short of k.
    for (int k = 1; k < 1000; ++k)
    {
        const std::pair<double, std::string> cases[] = {
            { k / 1000.0, std::to_string (k) + " ms" },
            { static_cast<float> (k) / 1000.0f, std::to_string (k) + " ms" },
            { k / 1000000.0, std::to_string (k) + " micros" },
            { static_cast<float> (k) / 1000000.0f, std::to_string (k) + " micros" },
        };

        // Mismatches collect into one string, so one expectation reports all of them rather than
        // up to 3996 separate failures.
        for (const auto& [seconds, expected] : cases)
            if (const auto text = juce::formatDuration (seconds); text != expected)
                wrong += "\n  " + expected + " shows as " + text;
    }

    EXPECT_TRUE (wrong.empty()) << wrong;
}

// Both parameters are reached through the AudioProcessorParameter base class, as a host would
// reach them. The length argument of 2, 3 or 100 still returns the whole text. The label is empty
// because the unit is already inside the text.
TEST (ValueTexts, HostsGetTheWholeTextThroughTheFramework)
{
    PellomarAudioProcessor processor;
    auto& clamp = static_cast<juce::AudioProcessorParameter&> (*processor.clampLevel);
    auto& highpass = static_cast<juce::AudioProcessorParameter&> (*processor.dcRemover);

    EXPECT_EQ (clamp.getText (0.5f, 2), "+10 dB");
    EXPECT_EQ (clamp.getText (0.25f, 100), "  0 dB");
    EXPECT_EQ (highpass.getText (0.5f, 3), "10.0 Hz");
    EXPECT_EQ (clamp.getLabel(), "");
}

TEST (ValueTexts, OverlongUnitsNamesAndNumbersAreCutAtTheBuffers)
{
    // The unit is forty bytes, well over the 19-byte cut, so the cut always applies.
    const std::string longUnit (40, 'u');

    // The unit is cut at 19 bytes.
    EXPECT_EQ (makeParameter (Kind::linear, 0.0f, 1.0f, longUnit).valueToText (0.5f), "0.5 " + std::string (19, 'u'));

    // A cut never splits a character: nine two-byte characters fit into 19 bytes.
    std::string micro;
    // Fifteen two-byte characters make 30 bytes. A 19-byte cut can keep nine whole characters, 18
    // bytes, and the isValidUtf8 check confirms no half character remains.
    for (int i = 0; i < 15; ++i)
        micro += "\xc2\xb5";

    const auto cutUnit = makeParameter (Kind::linear, 0.0f, 1.0f, micro).valueToText (0.5f);
    EXPECT_EQ (cutUnit, "0.5 " + micro.substr (0, 18));
    EXPECT_TRUE (isValidUtf8 (cutUnit));

    // The text is cut at 49 bytes: a long mode name, and a long number with a long unit.
    auto modes = makeParameter (Kind::modes, 0.0f, 1.0f, "");
    modes.numModes = 2;
    modes.modeNames = { std::string (200, 'm'), "B" };
    EXPECT_EQ (modes.valueToText (0.0f), std::string (49, 'm'));

    // A maximum of 3e38 at value 1.0 prints a number of many digits. Together with the forty-byte
    // unit, the text reaches the 49-byte cut, and only its start "300" is checked.
    const auto huge = makeParameter (Kind::linear, 0.0f, 3.0e38f, longUnit).valueToText (1.0f);
    EXPECT_EQ (huge.size(), 49u);
    EXPECT_EQ (huge.substr (0, 3), "300");

    std::string wide;
    // Forty three-byte characters make 120 bytes. The 49-byte cut keeps sixteen whole characters,
    // 48 bytes.
    for (int i = 0; i < 40; ++i)
        wide += "\xe2\x82\xac";

    modes.modeNames = { wide, "B" };
    const auto cutName = modes.valueToText (0.0f);
    EXPECT_EQ (cutName, wide.substr (0, 48));
    EXPECT_TRUE (isValidUtf8 (cutName));
}

TEST (ValueTexts, NumbersKeepADecimalPointUnderACommaLocale)
{
    const ScopedLocale german ("de_DE.UTF-8");

    if (! german.active)
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";

    // This probe shows the C library really writes "0,5" under this locale, so the expectations
    // below test something. The ASSERT ends the test otherwise.
    char probe[16] = {};
    std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
    ASSERT_STREQ (probe, "0,5");

    // Frequency, linear and ratio texts must keep a decimal point while the locale uses a comma.
    EXPECT_EQ (makeParameter (Kind::frequency, 1.0f, 100.0f, "Hz").valueToText (0.5f), "10.0 Hz");
    EXPECT_EQ (makeParameter (Kind::linear, -24.0f, 24.0f, "dB").valueToText (1.0f), "+24.0 dB");
    EXPECT_EQ (makeParameter (Kind::ratio, 1.0f, 20.0f, "").valueToText (0.5f), "3.0:1");
}
