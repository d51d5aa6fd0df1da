#pragma once

#include "base/AudioParameterFloatBrivant.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The knob's listener on its parameter; it takes no action. */
class ValueChangeListener final : public juce::AudioProcessorParameter::Listener
{
public:
    //==============================================================================
    ValueChangeListener() = default;
    ~ValueChangeListener() override;

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueChangeListener)
};

/**
    A rotary knob for one AudioParameterFloatBrivant. Its value is the parameter's normalised value;
    its read-only box shows the parameter's own display text. The knob does not write the parameter:
    its owner listens to value changes and does.
*/
class ParameterSlider final : public juce::Slider
{
public:
    //==============================================================================
    ParameterSlider();
    ~ParameterSlider() override;

    //==============================================================================
    /** Binds the knob to p (not null): range, value box, colours, drag behaviour and reset value. A
        parameter bound before is let go first. */
    void attachToParameter (juce::AudioParameterFloatBrivant* p);

    //==============================================================================
    /** Drag distance for the whole range, and the same with Alt held when the drag starts. */
    static constexpr int dragSensitivity = 250;
    static constexpr int fineDragSensitivity = 2500;

    /** The bound parameter; null until attachToParameter. */
    juce::AudioParameterFloatBrivant* parameter = nullptr;

    ValueChangeListener valueListener;

private:
    /** Removes the listener from the bound parameter and clears its pointer to this knob. */
    void detachFromParameter();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
