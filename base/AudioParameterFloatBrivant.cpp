/*
 * Implements a float parameter whose framework value is the normalised position 0 to 1, which its
 * kind maps to real units, linearly or on a logarithmic scale. The constructor builds the base
 * with the 0-to-1 range and a text function that forwards to valueToText. It then fills in the
 * kind, range and unit, and stores the default and announces it to the listeners. valueChanged
 * remembers the last stored value it saw and calls onValueChange only when a set changed it.
 */
#include "base/AudioParameterFloatBrivant.h"

#include <cmath>

namespace juce
{

namespace
{
    // Consulted only when the constructor gets an empty unit text; a kind with no entry gives an
    // empty unit, and then setUnit is not called.
    const char* defaultUnitOf (int kind)
    {
        switch (kind)
        {
            case ParameterKind::percent:
                return "%";
            case ParameterKind::gain10dB:
            case ParameterKind::gain18dB:
                return "dB";
            case ParameterKind::frequency:
                return "Hz";
            case ParameterKind::octaves:
                return "oct";
            case ParameterKind::ratio:
                return ":1";
            default:
                return "";
        }
    }

    bool isLogarithmic (int kind) noexcept
    {
        // These two kinds go through getLogarithmicValue; every other code, unknown ones included,
        // maps linearly.
        return kind == ParameterKind::frequency || kind == ParameterKind::logarithmic;
    }

    /** The range 0 to 1. Its snapping limits a value to the range as the framework's does, and turns a
        NaN (which the framework's limit lets through, from a host's value or text) into the value in
        force, so a NaN is never stored. */
    NormalisableRange<float> normalisedRange (const AudioParameterFloat& parameter)
    {
        // With both conversion functions null, the range maps 0 to 1 onto itself, so only the
        // snapping function below shapes the stored value.
        return { 0.0f,
                 1.0f,
                 nullptr,
                 nullptr,
                 [&parameter] (float start, float end, float v)
                 {
                     // The NaN is replaced by the value in force; if that is NaN too, the test
                     // below still turns it into start.
                     if (std::isnan (v))
                         v = parameter.get();

                     // For example, 1.3 gives 1, -0.2 gives 0 and 0.4 stays 0.4.
                     return v <= start || std::isnan (v) ? start : (v >= end ? end : v);
                 } };
    }
} // namespace

//==============================================================================
AudioParameterFloatBrivant::AudioParameterFloatBrivant (const String& parameterID,
                                                        const String& parameterName,
                                                        float minimum,
                                                        float maximum,
                                                        float normalisedDefault,
                                                        int parameterKind,
                                                        const std::string& unitText)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           normalisedRange (*this),
                           normalisedDefault,
                           AudioParameterFloatAttributes().withStringFromValueFunction (
                               [this] (float v, int) { return String::fromUTF8 (valueToText (v).c_str()); }))
{
    // The mapping fields are filled only here, after the base has already been built with the
    // range that captured this object.
    kind = parameterKind;
    minValue = minimum;
    maxValue = maximum;

    if (! unitText.empty())
        setUnit (unitText);
    else if (const std::string fallback = defaultUnitOf (kind); ! fallback.empty())
        setUnit (fallback);

    // Reached through the base-class reference, so the value passes through the range's snapping
    // before it is stored.
    static_cast<AudioProcessorParameter&> (*this).setValue (normalisedDefault);
    sendValueChangedMessageToListeners (normalisedDefault);
    // Kept apart for getDefaultNormalised.
    defaultValue = normalisedDefault;
}

AudioParameterFloatBrivant::~AudioParameterFloatBrivant() = default;

void AudioParameterFloatBrivant::valueChanged (float newValue)
{
    // The exchange returns the previous value: with 0.5 seen, a new 0.5 calls nothing and a new
    // 0.7 calls onValueChange.
    if (valueSeen.exchange (newValue) != newValue && onValueChange != nullptr)
        onValueChange();
}

//==============================================================================
float AudioParameterFloatBrivant::getRealValue() const noexcept { return getRealValue (get()); }

float AudioParameterFloatBrivant::getRealValue (float normalised) const noexcept
{
    // With minimum 20 and maximum 20000 at 0.5, the linear map gives 10010 and the logarithmic map
    // gives about 632, the geometric mean of the two ends.
    return isLogarithmic (kind) ? getLogarithmicValue (normalised) : getLinearValue (normalised);
}

float AudioParameterFloatBrivant::getLinearValue (float normalised) const noexcept
{
    return (maxValue - minValue) * normalised + minValue;
}

float AudioParameterFloatBrivant::getLogarithmicValue (float normalised) const noexcept
{
    // The logarithm needs both ends above zero; a range that reaches zero or below maps linearly.
    if (! (minValue > 0.0f && maxValue > 0.0f))
        return getLinearValue (normalised);

    const auto lo = std::log (minValue);
    const auto hi = std::log (maxValue);
    // The position is interpolated between the ends' logarithms and then raised back, so 0 gives
    // minValue and 1 gives maxValue.
    return std::exp ((hi - lo) * normalised + lo);
}

int AudioParameterFloatBrivant::getModeIndex (float normalised) const noexcept
{
    if (kind != ParameterKind::modes || numModes <= 1)
        return 0;

    // The modes are spread evenly over 0 to 1: with 4 modes, 0.5 gives round(1.5) = 2 and 0.4
    // gives round(1.2) = 1.
    return static_cast<int> (std::roundf (static_cast<float> (numModes - 1) * normalised));
}

// The text is read as UTF-8 into the framework string that holds the unit.
void AudioParameterFloatBrivant::setUnit (std::string newUnit) { unit = String::fromUTF8 (newUnit.c_str()); }

std::vector<std::string> AudioParameterFloatBrivant::getModeNames() const { return modeNames; }

} // namespace juce
