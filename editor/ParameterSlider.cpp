/*
 * Binds a rotary knob to one parameter. attachToParameter takes the range, value text, drag and
 * reset behaviour from the parameter and sets up links both ways: the knob's parameter pointer,
 * the parameter's attachedSlider and a listener registration. detachFromParameter undoes all
 * three, both before a new binding and in the destructor, so the parameter keeps no pointer or
 * listener to a destroyed knob. ValueChangeListener's two callbacks do nothing.
 */
#include "editor/ParameterSlider.h"

//==============================================================================
ValueChangeListener::~ValueChangeListener() = default;

void ValueChangeListener::parameterValueChanged (int, float) {}

void ValueChangeListener::parameterGestureChanged (int, bool) {}

//==============================================================================
ParameterSlider::ParameterSlider() { setSliderStyle (juce::Slider::RotaryVerticalDrag); }

ParameterSlider::~ParameterSlider() { detachFromParameter(); }

//==============================================================================
void ParameterSlider::detachFromParameter()
{
    // Detaching an unbound knob does nothing.
    if (parameter == nullptr)
        return;

    parameter->removeListener (&valueListener);

    // The link is cleared only if it still points to this knob, so another knob bound since keeps
    // its own.
    if (parameter->attachedSlider == this)
        parameter->attachedSlider = nullptr;

    parameter = nullptr;
}

void ParameterSlider::attachToParameter (juce::AudioParameterFloatBrivant* p)
{
    // A parameter bound before keeps no listener of this knob and no pointer to it.
    detachFromParameter();

    parameter = p;
    p->attachedSlider = this;

    setSliderStyle (juce::Slider::RotaryVerticalDrag);

    // The box text comes from the parameter's valueToText on the knob's value, read as UTF-8.
    textFromValueFunction = [p] (double value)
    { return juce::String::fromUTF8 (p->valueToText (static_cast<float> (value)).c_str()); };

    double maximum = 1.0;
    double interval = 0.0;

    if (p->kind == juce::ParameterKind::modes)
    {
        const auto names = p->getModeNames();

        // A modes parameter needs two modes and two names for a range; with fewer it is continuous.
        if (p->numModes > 1 && names.size() > 1)
        {
            // With numModes 5 and 3 names: n = 2, maximum is 2 / 4 = 0.5 and interval is 0.25, so
            // the knob stops at 0, 0.25 and 0.5.
            const auto n = static_cast<double> (names.size() - 1);
            maximum = n / static_cast<double> (p->numModes - 1);
            interval = maximum / n;
        }
    }
    else if (p->numModes > 1)
    {
        // For example, numModes 11 gives steps of 0.1 over the range 0 to 1.
        interval = 1.0 / (p->numModes - 1.0);
    }

    setRange (0.0, maximum, interval);

    setTextBoxStyle (juce::Slider::TextBoxBelow, true, 100, 20);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff909090));

    setVelocityBasedMode (false);
    setVelocityModeParameters (1.0, 1, 0.0, false);

    // The sensitivity is chosen once, at drag start; pressing Alt mid-drag does not change it.
    onDragStart = [this] {
        setMouseDragSensitivity (juce::ModifierKeys::currentModifiers.isAltDown() ? fineDragSensitivity
                                                                                  : dragSensitivity);
    };

    // A double-click, or a click with Ctrl held, sets the knob to the parameter's defaultValue.
    setDoubleClickReturnValue (true, static_cast<double> (p->defaultValue), juce::ModifierKeys::ctrlModifier);

    p->addListener (&valueListener);
}
