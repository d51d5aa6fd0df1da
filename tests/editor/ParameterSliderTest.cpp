/*
 * Checks ParameterSlider, the rotary knob that binds to one of the processor's float parameters.
 * The tests cover its defaults and what attaching sets: range, step, value box, colours and reset
 * value. They also cover drag sensitivity fixed at the press, default resets by double-click and
 * Ctrl-click, and the attachedSlider link kept between knob and parameter. Mouse input is fed
 * straight to the component's handlers with synthetic events, so no window or display is needed.
 * BoundKnob owns a fresh processor per case and records each value change the slider reports,
 * which tells a silent value set from a notified one.
 */
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using editortest::mouseEvent;

namespace
{
/** A knob bound to one of a processor's float parameters, with a listener that records its
        value changes as the editor would receive them. */
struct BoundKnob : juce::Slider::Listener
{
    // Declared before the knob, so it is built first and destroyed after it, and the knob's
    // destructor can still reach the parameter it is attached to.
    PellomarAudioProcessor processor;
    ParameterSlider knob;
    // Values reported through sliderValueChanged, in order; empty means the slider sent no
    // notification.
    std::vector<double> changes;

    explicit BoundKnob (bool dcRemover = false)
    {
        // The same 110 by 100 size the editor gives its knobs; the drag helper presses at (55,
        // 50), its centre.
        knob.setBounds (0, 0, 110, 100);
        knob.attachToParameter (dcRemover ? processor.dcRemover : processor.clampLevel);
        knob.addListener (this);
    }

    // Removed here so the slider holds no pointer to this object once it is gone.
    ~BoundKnob() override { knob.removeListener (this); }

    void sliderValueChanged (juce::Slider* s) override { changes.push_back (s->getValue()); }

    juce::Component& component() { return knob; }

    void press (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // Kept so each later drag and release reports the press point as the mouse-down position,
        // as a real mouse source does.
        downAt = at;
        // The left-button flag is added to whatever keys are given, so every press is a left
        // press.
        component().mouseDown (mouseEvent (knob, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), at));
    }

    void dragTo (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        component().mouseDrag (mouseEvent (knob, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), downAt));
    }

    // No modifier flags: the button is already up when the release arrives.
    void release (juce::Point<float> at) { component().mouseUp (mouseEvent (knob, at, {}, downAt)); }

    /** A vertical drag by dy units (up is positive) with the modifier keys held at the press. */
    void drag (float dy, juce::ModifierKeys heldAtPress = {})
    {
        const juce::Point<float> start (55.0f, 50.0f);
        // The global modifier state is set as well as the event's, for code that reads the keys
        // outside the event; it is cleared after the release so the next case starts with no keys
        // held.
        juce::ModifierKeys::currentModifiers = heldAtPress;
        press (start, heldAtPress);
        // Screen y grows downward, so an upward drag of dy ends at y minus dy.
        dragTo (start.translated (0.0f, -dy), heldAtPress);
        release (start.translated (0.0f, -dy));
        juce::ModifierKeys::currentModifiers = {};
    }

    juce::Point<float> downAt;
};
} // namespace

//==============================================================================
TEST (ParameterSlider, UnboundKnobIsARotaryVerticalDragSlider)
{
    const ParameterSlider knob;

    EXPECT_EQ (knob.parameter, nullptr);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    // The arc runs from 1.2 pi to 2.8 pi radians, 1.6 pi in all, centred on 2 pi.
    EXPECT_EQ (knob.getRotaryParameters().startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
    EXPECT_EQ (knob.getRotaryParameters().endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
}

TEST (ParameterSlider, AttachingSetsRangeBoxColoursAndReset)
{
    // Both parameters the editor binds go through the same checks.
    for (const bool dcRemover : { false, true })
    {
        BoundKnob bound (dcRemover);
        auto& knob = bound.knob;
        auto* parameter = dcRemover ? bound.processor.dcRemover : bound.processor.clampLevel;

        EXPECT_EQ (knob.parameter, parameter);
        EXPECT_EQ (parameter->attachedSlider, &knob);
        EXPECT_EQ (knob.getMinimum(), 0.0);
        EXPECT_EQ (knob.getMaximum(), 1.0);
        // Interval 0 means a continuous range with no stepping.
        EXPECT_EQ (knob.getInterval(), 0.0);

        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_FALSE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTextBoxWidth(), 100);
        EXPECT_EQ (knob.getTextBoxHeight(), 20);
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x00000000u);
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xff909090u);

        EXPECT_FALSE (knob.getVelocityBasedMode());
        EXPECT_FALSE (knob.getVelocityModeIsSwappable());

        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        // Equal to the parameter's default, the same value a Ctrl-click sets in a later test.
        EXPECT_EQ (knob.getDoubleClickReturnValue(), static_cast<double> (parameter->defaultValue));

        // Binding leaves the value alone and tells no one.
        EXPECT_EQ (knob.getValue(), 0.0);
        EXPECT_TRUE (bound.changes.empty());

        for (const auto v : { 0.0, 0.25, 0.5, 0.9 })
            EXPECT_EQ (knob.getTextFromValue (v).toStdString(), parameter->valueToText (static_cast<float> (v)));
    }

    // One value read through each parameter shows that the two format their text differently.
    EXPECT_EQ (BoundKnob (false).knob.getTextFromValue (0.5), "+10 dB");
    EXPECT_EQ (BoundKnob (true).knob.getTextFromValue (0.5), "10.0 Hz");
}

TEST (ParameterSlider, ModesParameterStepsThroughItsNames)
{
    struct Case
    {
        int numModes;
        size_t names;
        double maximum;
        double interval;
    };

    // max = (names - 1) / (numModes - 1), one step per name; fewer than two of either is continuous.
    const Case cases[] = {
        { 3, 3, 1.0, 0.5 }, { 5, 3, 0.5, 0.25 }, { 2, 5, 4.0, 1.0 }, { 1, 3, 1.0, 0.0 }, { 3, 1, 1.0, 0.0 },
    };

    // For {5, 3}: (3 - 1) / (5 - 1) = 0.5 as maximum and 1 / (5 - 1) = 0.25 as interval, so the
    // knob stops at 0, 0.25 and 0.5, one stop per name; {2, 5} gives maximum 4 with step 1.
    for (const auto& c : cases)
    {
        // The parameter's own range is 0..1 in every case; only numModes and the names decide the
        // knob's range.
        juce::AudioParameterFloatBrivant parameter ("mode", "Mode", 0.0f, 1.0f, 0.0f, juce::ParameterKind::modes, "");
        parameter.numModes = c.numModes;
        parameter.modeNames.assign (c.names, "name");

        ParameterSlider knob;
        knob.attachToParameter (&parameter);
        EXPECT_EQ (knob.getMinimum(), 0.0) << c.numModes << " modes, " << c.names << " names";
        EXPECT_EQ (knob.getMaximum(), c.maximum) << c.numModes << " modes, " << c.names << " names";
        EXPECT_EQ (knob.getInterval(), c.interval) << c.numModes << " modes, " << c.names << " names";
    }

    // Other kinds step by 1 / (numModes - 1) over 0..1.
    juce::AudioParameterFloatBrivant stepped ("steps", "Steps", 0.0f, 10.0f, 0.0f, juce::ParameterKind::integer, "");
    // With 5 steps the interval is 1 / (5 - 1) = 0.25; the parameter's 0..10 range does not set
    // the knob's maximum.
    stepped.numModes = 5;
    ParameterSlider knob;
    knob.attachToParameter (&stepped);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.25);
}

TEST (ParameterSlider, ValueBoxIsALabelThatCannotBeEdited)
{
    BoundKnob bound;
    juce::Label* box = nullptr;

    // The value box is found as the slider's Label child; if there were several, the last one
    // would be kept.
    for (auto* child : bound.knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;

    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->isEditableOnSingleClick());
    EXPECT_FALSE (box->isEditableOnDoubleClick());

    // Set without notification, yet the box text still follows the value.
    bound.knob.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (box->getText(), "+10 dB");

    // A press and release on the box itself must not open a text editor.
    static_cast<juce::Component*> (box)->mouseDown (
        mouseEvent (*box, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, { 5.0f, 5.0f }));
    static_cast<juce::Component*> (box)->mouseUp (mouseEvent (*box, { 5.0f, 5.0f }, {}, { 5.0f, 5.0f }));
    EXPECT_FALSE (box->isBeingEdited());
}

TEST (ParameterSlider, DragSensitivityIsChosenAtThePress)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys heldAtPress;
        float dy;
        double expected;
    };

    // 250 units cover the range: from 0.2, 125 up adds 0.5 to reach 0.7, and 50 down reaches 0.0.
    // With Alt at the press 2,500 units apply: 125 up adds 0.05 to give 0.25, and 250 down gives
    // 0.1. 500 up would add 2.0 and stops at the maximum 1.0.
    const Case cases[] = {
        { "250 units cover the range", {}, 125.0f, 0.7 },
        { "downward", {}, -50.0f, 0.0 },
        { "Alt: 2,500 units", juce::ModifierKeys::altModifier, 125.0f, 0.25 },
        { "Alt: downward", juce::ModifierKeys::altModifier, -250.0f, 0.1 },
        { "limited at the top", {}, 500.0f, 1.0 },
    };

    for (const auto& c : cases)
    {
        BoundKnob bound;
        // Set without notification so that changes holds only what the drag sends.
        bound.knob.setValue (0.2, juce::dontSendNotification);
        bound.drag (c.dy, c.heldAtPress);

        EXPECT_NEAR (bound.knob.getValue(), c.expected, 1e-9) << c.name;
        EXPECT_FALSE (bound.changes.empty()) << c.name;
        // The sensitivity left on the slider after the release still matches the keys held at the
        // press.
        EXPECT_EQ (bound.knob.getMouseDragSensitivity(), c.heldAtPress.isAltDown() ? 2500 : 250) << c.name;
    }
}

TEST (ParameterSlider, ModifiersDuringADragChangeNothing)
{
    BoundKnob bound;
    const juce::Point<float> start (55.0f, 50.0f);

    // Alt at the press, released during the drag: still 2,500 units.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::altModifier;
    // From 0.0, 250 up at 2,500 units gives 0.1, even though Alt is let go before the drag.
    bound.press (start, juce::ModifierKeys::altModifier);
    juce::ModifierKeys::currentModifiers = {};
    bound.dragTo (start.translated (0.0f, -250.0f));
    EXPECT_NEAR (bound.knob.getValue(), 0.1, 1e-9);
    bound.release (start.translated (0.0f, -250.0f));

    // No Alt at the press, Alt and Ctrl held during the drag: still 250 units and no velocity mode.
    bound.knob.setValue (0.0, juce::dontSendNotification);
    // Without Alt at the press 250 units apply, so 50 up from 0.0 gives 0.2, and Ctrl held later
    // does not switch to velocity mode.
    bound.press (start, {});
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier;
    const juce::ModifierKeys held (juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier);
    bound.dragTo (start.translated (0.0f, -25.0f), held);
    bound.dragTo (start.translated (0.0f, -50.0f), held);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_NEAR (bound.knob.getValue(), 0.2, 1e-9);
    bound.release (start.translated (0.0f, -50.0f));
}

TEST (ParameterSlider, DoubleClickAndCtrlClickReturnToTheDefault)
{
    const juce::Point<float> at (55.0f, 40.0f);

    {
        BoundKnob bound;
        bound.knob.setValue (0.9, juce::dontSendNotification);
        // Left button with a click count of 2: resets to the default 0.5 with exactly one
        // notification.
        static_cast<juce::Component&> (bound.knob)
            .mouseDoubleClick (mouseEvent (bound.knob, at, juce::ModifierKeys::leftButtonModifier, at, 2));
        EXPECT_EQ (bound.knob.getValue(), 0.5);
        EXPECT_EQ (bound.changes, std::vector<double> { 0.5 });
    }

    {
        BoundKnob bound (true);
        bound.knob.setValue (0.1, juce::dontSendNotification);
        // Ctrl alone resets on the press itself, before any release.
        bound.press (at, juce::ModifierKeys::ctrlModifier);
        EXPECT_EQ (bound.knob.getValue(), 0.5);
        EXPECT_EQ (bound.changes, std::vector<double> { 0.5 });
        bound.release (at);
    }

    {
        // Ctrl with Shift is an ordinary press: no reset, and a drag follows the mouse.
        BoundKnob bound;
        bound.knob.setValue (0.1, juce::dontSendNotification);
        const juce::ModifierKeys ctrlShift (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
        // The reset needs Ctrl without Shift; 25 up from 0.1 at 250 units gives 0.2.
        bound.press (at, ctrlShift);
        EXPECT_EQ (bound.knob.getValue(), 0.1);
        bound.dragTo (at.translated (0.0f, -25.0f), ctrlShift);
        EXPECT_NEAR (bound.knob.getValue(), 0.2, 1e-9);
        bound.release (at);
    }
}

TEST (ParameterSlider, DestroyedKnobLeavesItsParameterUsable)
{
    PellomarAudioProcessor processor;

    {
        // An unbound knob must also destroy without touching any parameter.
        ParameterSlider unbound;
    }

    {
        ParameterSlider knob;
        knob.attachToParameter (processor.clampLevel);
    }

    // The knob's destructor cleared the parameter's link back to it.
    EXPECT_EQ (processor.clampLevel->attachedSlider, nullptr);

    // Notifying the parameter reaches no listener of the destroyed knob.
    processor.clampLevel->setValueNotifyingHost (0.3f);
    EXPECT_FLOAT_EQ (processor.clampLevel->get(), 0.3f);
}

// Rebinding lets go of the first parameter: it no longer points at the knob, and once the knob is gone a
// change of its value reaches no freed listener (AddressSanitizer reports one that does).
TEST (ParameterSlider, RebindingLetsGoOfTheFirstParameter)
{
    PellomarAudioProcessor processor;
    auto knob = std::make_unique<ParameterSlider>();

    knob->attachToParameter (processor.clampLevel);
    knob->attachToParameter (processor.dcRemover);

    EXPECT_EQ (knob->parameter, processor.dcRemover);
    EXPECT_EQ (processor.clampLevel->attachedSlider, nullptr);
    EXPECT_EQ (processor.dcRemover->attachedSlider, knob.get());

    // Destroying the knob clears the link of the parameter it is attached to at that moment.
    knob.reset();
    EXPECT_EQ (processor.dcRemover->attachedSlider, nullptr);

    // Both parameters change after the knob is gone; neither may reach it.
    processor.clampLevel->setValueNotifyingHost (0.3f);
    processor.dcRemover->setValueNotifyingHost (0.7f);
    EXPECT_FLOAT_EQ (processor.clampLevel->get(), 0.3f);
}
