/*
 * Turns a parameter's normalised value into display text, with a format chosen by its kind, and
 * spells durations in their largest whole time unit. Every branch of valueToText writes into fixed
 * stack buffers through formatInto. formatInto formats under the C numeric locale and trims any
 * UTF-8 sequence that a cut left incomplete. toInt keeps each float-to-int step defined.
 * formatDuration serves both the frequency branch, where it shows the period, and the time branch.
 */
#include "base/AudioParameterFloatBrivant.h"
#include "base/Platform.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace juce
{

namespace
{
    // A unit text keeps at most 19 bytes plus its terminator, so a longer unit is cut before it is
    // embedded.
    constexpr size_t unitBufferSize = 20;
    constexpr size_t textBufferSize = 50;

    /** Drops a multi-byte UTF-8 sequence that a cut left incomplete at the end of text. */
    void dropIncompleteTail (char* text, size_t length) noexcept
    {
        size_t start = length;

        // Walks back over continuation bytes (10xxxxxx) so that start - 1 lands on the last lead
        // byte.
        while (start > 0 && (static_cast<unsigned char> (text[start - 1]) & 0xc0) == 0x80)
            --start;

        if (start == 0)
            return;

        const auto lead = static_cast<unsigned char> (text[start - 1]);

        if (lead < 0x80)
            return;

        const size_t expected = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;

        // Example: length 5 whose last two bytes are 0xe2 and one continuation byte. Start stops
        // at 4, the lead at index 3 expects 3 bytes, and 5 - 3 = 2 < 3, so the text ends at index
        // 3.
        if (length - (start - 1) < expected)
            text[start - 1] = 0;
    }

    /** printf into a fixed buffer with a decimal point; a text that does not fit is cut at the buffer's
        size (on a character boundary). */
    __attribute__ ((format (printf, 3, 4))) void formatInto (char* buffer, size_t size, const char* format, ...)
    {
        // Held until return so that vsnprintf always writes a '.' decimal point, whatever the
        // process locale.
        const Platform::ScopedCNumericLocale cLocale;

        va_list args;
        va_start (args, format);
        const auto written = std::vsnprintf (buffer, size, format, args);
        va_end (args);

        // vsnprintf returns the length it wanted. At size or more the output was cut to size - 1
        // bytes, and a negative error result is left alone.
        if (written >= 0 && static_cast<size_t> (written) >= size)
            dropIncompleteTail (buffer, size - 1);
    }

    /** Truncating conversion that stays defined for NaN and values out of range. */
    int toInt (double x) noexcept
    {
        if (std::isnan (x))
            return 0;

        // INT_MAX is exact in a double, so anything at or above it, including +infinity, clamps
        // instead of overflowing the cast.
        if (x >= static_cast<double> (std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();

        if (x <= static_cast<double> (std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();

        return static_cast<int> (x);
    }

    struct TimeUnit
    {
        double seconds;
        const char* one;
        const char* many;
    };

    // Ordered from largest to smallest, because formatDuration stops at the first unit with a
    // nonzero count. A year is 365 days and a month is 30 days.
    constexpr TimeUnit timeUnits[] = { { 31536000.0, " year", " years" }, { 2592000.0, " month", " months" },
                                       { 86400.0, " day", " days" },      { 3600.0, " hour", " hours" },
                                       { 60.0, " minute", " minutes" },   { 1.0, " sec", " sec" },
                                       { 0.001, " ms", " ms" },           { 0.000001, " micros", " micros" } };

    /** How far below a whole count a quotient may lie and still show as that count, relative to it.
        A duration made in float by a logarithmic mapping misses its value by the float rounding of an
        exponent of up to about 32 in magnitude (a microsecond to a year, and their difference): a few
        times 1e-6 at most. Decimal fractions of a unit miss by the double rounding, far less. */
    constexpr double wholeCountTolerance = 4.0e-6;
} // namespace

//==============================================================================
std::string formatDuration (double seconds)
{
    auto x = seconds;

    for (const auto& u : timeUnits)
    {
        const auto q = x / u.seconds;
        // The tolerance lifts a quotient just short of a whole count. Example: 3599.99 s gives q ≈
        // 0.9999972 for hours, and adding about 4e-6 floors to 1, so it shows "1 hour" rather than
        // "59 minutes".
        const auto n = std::floor (q + std::abs (q) * wholeCountTolerance);
        // Only whole units leave x, so the remainder is what the next, smaller unit counts.
        x -= n * u.seconds;

        if (n != 0.0)
        {
            // Only the first nonzero unit is shown. Example: 90 s gives 1 minute, and the 30 s
            // remainder is dropped.
            const auto count = toInt (n);
            return std::to_string (count) + (count == 1 ? u.one : u.many);
        }
    }

    // Below one microsecond no unit has a count.
    return "0 micros";
}

//==============================================================================
std::string AudioParameterFloatBrivant::valueToText (float v) const
{
    // Zeroed so that a branch writing nothing, such as a mode index out of range, returns an empty
    // string.
    char unitText[unitBufferSize] = {};
    char text[textBufferSize] = {};

    formatInto (unitText, sizeof (unitText), "%s", unit.toRawUTF8());

    // Evaluated only by the branches that need the logarithmic mapping.
    const auto mapped = [this, v] { return static_cast<double> (getLogarithmicValue (v)); };

    const auto vd = static_cast<double> (v);

    switch (kind)
    {
        case ParameterKind::percent:
            // Example: v = 0.5 gives "50 " followed by the unit.
            formatInto (text, sizeof (text), "%d %s", toInt (std::round (vd * 100.0)), unitText);
            break;

        case ParameterKind::cubic:
            if (v <= 0.0f)
                formatInto (text, sizeof (text), "OFF");
            else
                formatInto (text,
                            sizeof (text),
                            "%+.1f %s",
                            std::pow (vd, 3.0) * static_cast<double> (maxValue - minValue)
                                + static_cast<double> (minValue),
                            unitText);
            break;

        case ParameterKind::gain10dB:
        case ParameterKind::gain18dB:
            if (v <= 0.0f)
                formatInto (text, sizeof (text), "OFF");
            else
                formatInto (text,
                            sizeof (text),
                            "%+.1f %s",
                            20.0 * std::log10 (std::pow (vd, 3.0) * (kind == ParameterKind::gain10dB ? 3.162278 : 8.0)),
                            unitText);
            break;

        case ParameterKind::frequency:
        {
            const auto f = mapped();

            if (f == 0.0)
                formatInto (text, sizeof (text), "0 %s", unitText);
            else if (f > 0.0 && f < 0.3)
                formatInto (text, sizeof (text), "%s", formatDuration (1.0 / f).c_str());
            else if (f < 3.0)
                formatInto (text, sizeof (text), "%.2f %s", f, unitText);
            else if (f < 30.0)
                formatInto (text, sizeof (text), "%.1f %s", f, unitText);
            else if (f <= 1000.0)
                formatInto (text, sizeof (text), "%.0f %s", f, unitText);
            else if (f <= 19000.0)
                formatInto (text, sizeof (text), "%.1f k%s", f / 1000.0, unitText);
            else
                formatInto (text, sizeof (text), "%.0f k%s", f / 1000.0, unitText);
            break;
        }

        case ParameterKind::logarithmic:
        {
            const auto f = mapped();

            if (f == 0.0)
                formatInto (text, sizeof (text), "0 %s", unitText);
            else if (f < 3.0)
                formatInto (text, sizeof (text), "%.2f %s", f, unitText);
            else if (f < 30.0)
                formatInto (text, sizeof (text), "%.1f %s", f, unitText);
            else
                formatInto (text, sizeof (text), "%.0f %s", f, unitText);
            break;
        }

        case ParameterKind::plus15:
            formatInto (text, sizeof (text), "%+.01f %s", vd * 15.0, unitText);
            break;

        case ParameterKind::octaves:
            // Maps v in 0..1 onto 0.1..5.0, quadratic in v.
            formatInto (text, sizeof (text), "%.01f %s", static_cast<double> (v * v) * 4.9 + 0.1, unitText);
            break;

        case ParameterKind::modes:
        {
            const auto index =
                numModes > 1 ? toInt (static_cast<double> (std::roundf (static_cast<float> (numModes - 1) * v))) : 0;
            const auto names = getModeNames();

            if (names.empty())
                formatInto (text, sizeof (text), "Modes not set!");
            else if (index >= 0 && static_cast<size_t> (index) < names.size())
                formatInto (text, sizeof (text), "%s", names[static_cast<size_t> (index)].c_str());
            break;
        }

        case ParameterKind::signedLinear:
        {
            const auto span = maxValue - minValue;
            const auto x = span * v + minValue;

            if (span < 11.0f)
            {
                // Magnitudes under 0.1 print as an unsigned, space-padded zero, so no "-0.0" or
                // "+0.0" appears.
                if (std::abs (x) < 0.1f)
                    formatInto (text, sizeof (text), "  0.0 %s", unitText);
                else
                    formatInto (text, sizeof (text), "%+.1f %s", static_cast<double> (x), unitText);
            }
            else
            {
                // Spans of 11 or more show whole numbers.
                const auto n = toInt (static_cast<double> (std::roundf (x)));

                if (n == 0)
                    formatInto (text, sizeof (text), "  0 %s", unitText);
                else
                    formatInto (text, sizeof (text), "%+d %s", n, unitText);
            }
            break;
        }

        case ParameterKind::ratio:
        {
            const auto a = minValue == 0.0f ? 0.0 : 1.0 / static_cast<double> (minValue);
            const auto b = maxValue == 0.0f ? 0.0 : 1.0 / static_cast<double> (maxValue);
            const auto s = std::sqrt (v);
            // Interpolates reciprocals along sqrt(v). Example: min 1, max 20, v = 0.25 gives g = 1
            // + 0.5 * (0.05 - 1) = 0.525 and r ≈ 1.9. A zero bound counts as reciprocal 0.
            const auto g = static_cast<double> (s) * (b - a) + a;
            const auto r = g == 0.0 ? 0.0 : 1.0 / g;

            // Here the unit follows the number with no space.
            if (r < 10.0)
                formatInto (text, sizeof (text), "%.1f%s", r, unitText);
            else
                formatInto (text, sizeof (text), "%.0f%s", r, unitText);
            break;
        }

        case ParameterKind::time:
        {
            const auto d = mapped();

            // Zero, negative and NaN mapped times all go to the "0" branch.
            if (d <= 0.0)
                formatInto (text, sizeof (text), "0 %s", unitText);
            else
                formatInto (text, sizeof (text), "%s", formatDuration (d).c_str());
            break;
        }

        default:
        {
            if (minValue == 0.0f && maxValue == 1.0f)
            {
                // Clamped to 0..1 with one decimal.
                formatInto (text, sizeof (text), "%.01f %s", vd < 0.0 ? 0.0 : vd > 1.0 ? 1.0 : vd, unitText);
                break;
            }

            const auto x = static_cast<double> ((maxValue - minValue) * v + minValue);
            const auto isSigned = minValue < 0.0f;

            // Decimals follow the range: none for integer kinds or max above 29, one above 2.9,
            // two otherwise. A negative minimum adds an explicit sign.
            if (kind == ParameterKind::integer || maxValue > 29.0f)
                formatInto (text, sizeof (text), isSigned ? "%+.0f %s" : "%.0f %s", x, unitText);
            else if (maxValue > 2.9f)
                formatInto (text, sizeof (text), isSigned ? "%+.01f %s" : "%.01f %s", x, unitText);
            else
                formatInto (text, sizeof (text), isSigned ? "%+.02f %s" : "%.02f %s", x, unitText);
            break;
        }
    }

    // The buffer is always terminated, because it starts zeroed and vsnprintf ends its output
    // within size.
    return text;
}

} // namespace juce
