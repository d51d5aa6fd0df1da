#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class ParameterSlider;

namespace juce
{

/** Kind codes of AudioParameterFloatBrivant; any other code behaves as linear. */
namespace ParameterKind
{
    enum : int
    {
        linear = 0,
        integer = 1,
        percent = 2,
        cubic = 3,
        gain10dB = 4,
        gain18dB = 5,
        frequency = 6,
        logarithmic = 7,
        plus15 = 8,
        octaves = 9,
        modes = 10,
        signedLinear = 11,
        ratio = 12,
        time = 13
    };
} // namespace ParameterKind

/** Text of the largest time unit that fits into a number of seconds: "1 minute", "250 ms". */
std::string formatDuration (double seconds);

/**
    A float parameter whose framework range is 0 to 1, so the stored value is the normalised position.
    Its kind maps that position to real units and makes the display text.
*/
class AudioParameterFloatBrivant final : public AudioParameterFloat
{
public:
    //==============================================================================
    AudioParameterFloatBrivant (const String& parameterID,
                                const String& parameterName,
                                float minimum,
                                float maximum,
                                float normalisedDefault,
                                int parameterKind,
                                const std::string& unitText);
    ~AudioParameterFloatBrivant() override;

    //==============================================================================
    /** The current value in real units; safe on the audio thread. */
    float getRealValue() const noexcept;

    /** The real value of a given normalised value; values outside 0..1 extrapolate. */
    float getRealValue (float normalised) const noexcept;

    int getModeIndex (float normalised) const noexcept;

    //==============================================================================
    /** The display text of a normalised value, unit included. */
    std::string valueToText (float normalised) const;

    void setUnit (std::string newUnit);
    std::vector<std::string> getModeNames() const;
    int getNumModes() const noexcept { return numModes; }
    float getDefaultNormalised() const noexcept { return defaultValue; }

    //==============================================================================
    /** Called on the setting thread after a set that changed the stored value; a set that leaves it as
        it was calls nothing. Assign it before the parameter is shared with other threads. */
    std::function<void()> onValueChange;

    //==============================================================================
    ::ParameterSlider* attachedSlider = nullptr;
    int kind = ParameterKind::linear;
    float defaultValue = 0.0f;
    int numModes = 0;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<std::string> modeNames;
    String unit;

private:
    //==============================================================================
    float getLinearValue (float normalised) const noexcept;

    /** The logarithmic mapping, or the linear one for a range that reaches zero or below. */
    float getLogarithmicValue (float normalised) const noexcept;

    //==============================================================================
    void valueChanged (float newValue) override;

    /** The stored value that the last valueChanged saw. */
    std::atomic<float> valueSeen { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatBrivant)
};

} // namespace juce
