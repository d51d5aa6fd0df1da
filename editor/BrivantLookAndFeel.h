#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The editor's look-and-feel: flat text buttons with a 2-unit shadow and toggle-dependent colours,
    18-unit button text, 14.4-unit value boxes, and rotary knobs drawn with a tick scale, a ring, a
    shaded body and a pointer.

    Building the first instance makes "Microsoft Sans Serif" the module's default sans-serif face,
    where that face is installed.
*/
class BrivantLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    //==============================================================================
    BrivantLookAndFeel();
    ~BrivantLookAndFeel() override;

    //==============================================================================
    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g,
                         juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    //==============================================================================
    juce::Font getLabelFont (juce::Label& label) override;

    //==============================================================================
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** Draws the knob's scale: one tick per step of the slider's interval (0.1 of the range when the
        interval is continuous or out of bounds), lit ticks with a faint glow, dark ticks without. */
    void drawTicks (juce::Graphics& g,
                    juce::Slider& slider,
                    float rotaryStartAngle,
                    float rotaryEndAngle,
                    double radius,
                    double unit,
                    double centreX,
                    double centreY,
                    double tickLength,
                    bool lit);

    //==============================================================================
    /** Height of the text-button font; the label font is 0.8 of it. */
    float baseFontHeight = 18.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrivantLookAndFeel)
};
