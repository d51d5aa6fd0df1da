#pragma once

#include "editor/BrivantLookAndFeel.h"
#include "editor/ParameterSlider.h"
#include "processor/PellomarAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/**
    The plug-in's window: four paired mode buttons, two knobs for "Soft-clamp Level" and "DC Remover"
    (enabled while "From Sample Delta" is on), a header with the title and a version line.

    The processor's parameters are the only state: clicks and knob moves write them with host
    notification, and a 33 ms timer pushes them back into the controls.
*/
class PellomarAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                           public juce::Slider::Listener,
                                           public juce::Button::Listener,
                                           public juce::Timer
{
public:
    //==============================================================================
    explicit PellomarAudioProcessorEditor (PellomarAudioProcessor& p);
    ~PellomarAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    void sliderValueChanged (juce::Slider* slider) override;

    //==============================================================================
    /** A click on a mode button, or with a null button a refresh of the buttons and knobs. */
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    void timerCallback() override;

    //==============================================================================
    /** Sets the knobs from the parameters without notification, then refreshes the buttons. */
    void updateFromParameters();

    /** Draws the bound parameter's name in the strip that starts 10 units above the knob. */
    void drawSliderCaption (juce::Graphics& g, ParameterSlider& slider);

    //==============================================================================
    static constexpr int refreshIntervalMs = 33;

    juce::TextButton toMidSideButton;
    juce::TextButton fromMidSideButton;
    juce::TextButton toSampleDeltaButton;
    juce::TextButton fromSampleDeltaButton;

    /** Entry i is the button of the processor's modeSwitches[i]; the partner of i is i ^ 1. */
    std::vector<juce::Button*> modeButtons;

    ParameterSlider clampLevelSlider;
    ParameterSlider dcRemoverSlider;

    PellomarAudioProcessor& modeProcessor;

    BrivantLookAndFeel editorLookAndFeel;

    float leftMargin = 15.0f;
    float firstButtonY = 70.0f;
    float textHeight = 14.0f;
    float modeButtonWidth = 140.0f;
    float modeButtonHeight = 35.0f;
    float modeButtonGap = 15.0f;

private:
    /** The component that holds the editor in the host's window; still known once it lets go. */
    juce::Component::SafePointer<juce::Component> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PellomarAudioProcessorEditor)
};
