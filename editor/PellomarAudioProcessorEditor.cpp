/*
 * Builds the plug-in window: a column of four mode buttons, two knobs beside it, and a painted
 * header with the title and a version line. The processor's parameters hold all the state. A click
 * or a knob move writes a parameter with host notification and calls raiseParametersChanged, and a
 * timer reads the parameters back into the controls every refreshIntervalMs. buttonClicked with a
 * null button is the refresh path used by resized and the timer, so toggle states and knob
 * enabling always follow the switch parameters. Under VST2 the destructor takes the window
 * recorded by parentHierarchyChanged off the desktop.
 */
#include "editor/PellomarAudioProcessorEditor.h"

#include "processor/PluginIdentity.h"

#include <cstdio>

namespace
{
constexpr juce::uint32 backgroundColour = 0xff102818;
constexpr juce::uint32 captionColour = 0xffffffff;
constexpr juce::uint32 headerColour = 0xff000000;
constexpr juce::uint32 versionColour = 0xff709078;
constexpr juce::uint32 titleColour = 0xffd0d0d0;
constexpr float versionTextHeight = 12.5f;

/** Writes a value with host notification and no change gesture. */
void writeNotifyingHost (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (value);
}
} // namespace

//==============================================================================
PellomarAudioProcessorEditor::PellomarAudioProcessorEditor (PellomarAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      modeButtons { &toMidSideButton, &fromMidSideButton, &toSampleDeltaButton, &fromSampleDeltaButton },
      modeProcessor (p)
{
    // The height is four buttons times 50 plus 70, so 270, with a fixed width of 370.
    setSize (370, static_cast<int> (static_cast<float> (modeButtons.size()) * 50.0f + 70.0f));

    // The knobs are placed only here, not in resized. The clamp knob sits at x = 15 + 140 + 5 =
    // 160 and the DC knob at x = 15 + 140 + 100 = 255, both at y = 80.
    clampLevelSlider.setBounds (
        static_cast<int> (leftMargin + modeButtonWidth + 5.0f), static_cast<int> (firstButtonY + 10.0f), 110, 100);
    dcRemoverSlider.setBounds (
        static_cast<int> (leftMargin + modeButtonWidth + 100.0f), static_cast<int> (firstButtonY + 10.0f), 110, 100);

    clampLevelSlider.attachToParameter (modeProcessor.clampLevel);
    dcRemoverSlider.attachToParameter (modeProcessor.dcRemover);

    // The first paint comes before the first tick; without this it would show both knobs at 0.
    clampLevelSlider.setValue (static_cast<double> (modeProcessor.clampLevel->get()), juce::dontSendNotification);
    dcRemoverSlider.setValue (static_cast<double> (modeProcessor.dcRemover->get()), juce::dontSendNotification);

    // Listeners are added after the initial setValue calls, and those calls send no notification,
    // so building the editor writes nothing back to the host.
    clampLevelSlider.addListener (this);
    dcRemoverSlider.addListener (this);

    addAndMakeVisible (clampLevelSlider);
    addAndMakeVisible (dcRemoverSlider);

    toMidSideButton.setButtonText ("To Mid-Side");
    fromMidSideButton.setButtonText ("From Mid-Side");
    toSampleDeltaButton.setButtonText ("To Sample Delta");
    toSampleDeltaButton.setTooltip ("The output consists of the difference between each sample and the previous");
    fromSampleDeltaButton.setButtonText ("From Sample Delta");
    fromSampleDeltaButton.setTooltip ("Incoming samples are summed (accumulated)");

    for (auto* button : modeButtons)
    {
        button->setToggleable (true);
        addAndMakeVisible (button);
        button->addListener (this);
    }

    setLookAndFeel (&editorLookAndFeel);

    // The timer starts last, after the controls are attached and the look and feel is set, so the
    // first tick finds everything in place.
    startTimer (refreshIntervalMs);
}

PellomarAudioProcessorEditor::~PellomarAudioProcessorEditor()
{
    // Stopping the timer first keeps a tick from running on a half-destroyed editor.
    stopTimer();
    // This must come before editorLookAndFeel, a member, is destroyed after this body; otherwise
    // the child components would keep a pointer to it.
    setLookAndFeel (nullptr);

    // A VST2 host may close the effect with the editor still open. The framework's client then lets
    // its own message thread run again before it takes its window off the desktop, and that thread
    // would repaint the window while the host's thread deletes it. Taking the window off here, while
    // the host's thread still holds the message loop, leaves nothing to repaint.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST && holder != nullptr && holder->isOnDesktop())
        holder->removeFromDesktop();
}

//==============================================================================
void PellomarAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    g.setColour (juce::Colour (captionColour));
    g.setFont (textHeight);
    drawSliderCaption (g, clampLevelSlider);
    drawSliderCaption (g, dcRemoverSlider);

    g.setColour (juce::Colour (headerColour));
    // The header strip is textHeight + 11 = 25 pixels high. The title (y 6) falls inside it and
    // the version line (y 27) just below it.
    g.fillRect (0, 0, getWidth(), static_cast<int> (textHeight) + 11);

    // The buffer starts zeroed, and snprintf stops at its size, so a long address is cut off
    // rather than overrunning.
    char versionLine[256] {};
    std::snprintf (
        versionLine, sizeof (versionLine), "version %d - %s", PluginIdentity::buildNumber, PluginIdentity::webAddress);

    g.setColour (juce::Colour (versionColour));
    g.setFont (versionTextHeight);
    g.drawFittedText (juce::String::fromUTF8 (versionLine),
                      juce::Rectangle<int> (7, 27, getWidth() - 7, static_cast<int> (textHeight)),
                      juce::Justification::centred,
                      1,
                      0.0f);

    g.setColour (juce::Colour (titleColour));
    g.setFont (textHeight);
    g.drawFittedText ("Brivant's Pellomar",
                      juce::Rectangle<int> (7, 6, getWidth() - 7, static_cast<int> (textHeight)),
                      juce::Justification::centred,
                      1,
                      0.0f);
}

void PellomarAudioProcessorEditor::resized()
{
    // Button i goes at y = 50 * i + 70, giving 70, 120, 170 and 220. The last one ends at 255,
    // inside the 270 height.
    for (size_t i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setBounds (
            static_cast<int> (leftMargin),
            static_cast<int> ((modeButtonHeight + modeButtonGap) * static_cast<float> (i) + firstButtonY),
            static_cast<int> (modeButtonWidth),
            static_cast<int> (modeButtonHeight));

    // No button equals null, so this writes no parameter. It only syncs the toggles and knob
    // enabling.
    buttonClicked (nullptr);
}

void PellomarAudioProcessorEditor::parentHierarchyChanged()
{
    // A null parent is ignored, so holder keeps the last parent after the editor is removed, until
    // that component is deleted.
    if (auto* parent = getParentComponent())
        holder = parent;
}

//==============================================================================
void PellomarAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // The knob value goes straight to setValueNotifyingHost, which takes a normalized value. The
    // knob therefore works on the same scale as get(), which the timer writes into it.
    if (auto* knob = dynamic_cast<ParameterSlider*> (slider); knob != nullptr && knob->parameter != nullptr)
        writeNotifyingHost (*knob->parameter, static_cast<float> (knob->getValue()));

    modeProcessor.raiseParametersChanged();
}

//==============================================================================
void PellomarAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    const auto& switches = modeProcessor.modeSwitches;

    for (size_t i = 0; i < modeButtons.size(); ++i)
    {
        if (modeButtons[i] != button)
            continue;

        // Clicking does not flip a button's own toggle state, so that state is the switch's last
        // shown value and the new one is its inverse.
        const auto newState = ! button->getToggleState();

        // A parameter is written only when it changes. Turning one on clears its partner i ^ 1:
        // index 2 clears 3 and index 1 clears 0. Turning one off leaves the partner alone.
        if (switches[i]->get() != newState)
        {
            writeNotifyingHost (*switches[i], newState ? 1.0f : 0.0f);

            if (newState)
                writeNotifyingHost (*switches[i ^ 1], 0.0f);
        }
    }

    // The toggles are re-read from the parameters, so a change made by the host shows too.
    for (size_t i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setToggleState (switches[i]->get(), juce::dontSendNotification);

    // The knobs are enabled only while From Sample Delta is on, read from the toggle just synced.
    const auto knobsOn = fromSampleDeltaButton.getToggleState();
    clampLevelSlider.setEnabled (knobsOn);
    dcRemoverSlider.setEnabled (knobsOn);

    // This runs on every refresh as well, so each timer tick raises it.
    modeProcessor.raiseParametersChanged();
}

//==============================================================================
void PellomarAudioProcessorEditor::timerCallback()
{
    updateFromParameters();
    repaint();
}

void PellomarAudioProcessorEditor::updateFromParameters()
{
    // dontSendNotification keeps this read-back from reaching sliderValueChanged and being written
    // to the host again.
    clampLevelSlider.setValue (static_cast<double> (modeProcessor.clampLevel->get()), juce::dontSendNotification);
    dcRemoverSlider.setValue (static_cast<double> (modeProcessor.dcRemover->get()), juce::dontSendNotification);
    buttonClicked (nullptr);
}

void PellomarAudioProcessorEditor::drawSliderCaption (juce::Graphics& g, ParameterSlider& slider)
{
    if (slider.parameter == nullptr)
        return;

    // For a knob at y 80, the caption strip spans y 70 to 86, overlapping the knob's top by 6
    // pixels.
    g.drawFittedText (slider.parameter->name,
                      juce::Rectangle<int> (slider.getX(), slider.getY() - 10, slider.getWidth(), 16),
                      juce::Justification::centred,
                      1,
                      0.0f);
}
