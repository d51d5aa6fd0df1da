/*
 * Tests PellomarAudioProcessorEditor against a real processor, with HostLog standing in for the
 * host to record each parameter write made on the message thread and each change gesture. The
 * editor's timer and listener callbacks are called directly rather than waited for. The cases
 * cover how the editor opens and lays out, and the pair rule for the four mode buttons. They also
 * cover how the timer pulls host-made changes into the controls without writing back, and that
 * opening and closing the editor writes no parameter, even while other threads automate and
 * process audio. After each action the processor's change flag is expected to be raised.
 */
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

using editortest::click;
using editortest::HostLog;
using editortest::mouseEvent;
using editortest::setSilently;

namespace
{
using Switches = std::array<bool, 4>;
using Writes = std::vector<std::pair<int, float>>;

// Indices as they appear in HostLog writes: the four mode switches, then the clamp level and, as
// highpass, the dc remover knob's parameter.
enum ParameterIndex
{
    toms,
    fromms,
    todelta,
    fromdelt,
    clamplev,
    highpass
};

/** A processor, a host listening to it, and an open editor. */
struct OpenEditor
{
    PellomarAudioProcessor processor;
    HostLog host { processor };
    // Created in the constructor only after the switches are set, so the editor opens on those
    // states.
    std::unique_ptr<PellomarAudioProcessorEditor> editor;

    explicit OpenEditor (Switches initial = {})
    {
        // Set silently before the editor exists, as a host restoring state would.
        setSwitches (initial);
        editor = std::make_unique<PellomarAudioProcessorEditor> (processor);
    }

    void setSwitches (Switches states)
    {
        for (size_t i = 0; i < 4; ++i)
            setSilently (*processor.modeSwitches[i], states[i] ? 1.0f : 0.0f);
    }

    Switches switches() const
    {
        Switches states {};

        for (size_t i = 0; i < 4; ++i)
            states[i] = processor.modeSwitches[i]->get();

        return states;
    }

    Switches buttons() const
    {
        Switches states {};

        for (size_t i = 0; i < 4; ++i)
            states[i] = editor->modeButtons[i]->getToggleState();

        return states;
    }

    // Both knobs are expected to share one enabled state, so one value stands for the pair.
    bool knobsEnabled() const
    {
        EXPECT_EQ (editor->clampLevelSlider.isEnabled(), editor->dcRemoverSlider.isEnabled());
        return editor->clampLevelSlider.isEnabled();
    }

    /** Lowers the change flag so that the next raise shows. */
    void lowerChangeFlag()
    {
        processor.parametersChanged = false;
        // Any nonzero count works here: raised() needs it back at 0, so a raise that does not
        // reset it is not counted.
        processor.framesSinceChange = 1234;
    }

    // A raise means the flag is set and the frame count is reset to 0.
    bool raised() const { return processor.parametersChanged.load() && processor.framesSinceChange.load() == 0; }
};
} // namespace

//==============================================================================
TEST (PellomarAudioProcessorEditor, OpensShowingTheParameters)
{
    // Runs once with every switch off and once with the first and last on.
    for (const auto& initial : { Switches {}, Switches { true, false, false, true } })
    {
        PellomarAudioProcessor processor;
        HostLog host (processor);

        for (size_t i = 0; i < 4; ++i)
            setSilently (*processor.modeSwitches[i], initial[i] ? 1.0f : 0.0f);

        setSilently (*processor.clampLevel, 0.8f);
        // Lowered before creation, so the checks at the end show that opening raises the flag.
        processor.parametersChanged = false;
        processor.framesSinceChange = 1234;

        // Created through the processor, as a host would, and owned here.
        const std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
        auto* editor = dynamic_cast<PellomarAudioProcessorEditor*> (created.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (processor.hasEditor());

        EXPECT_EQ (editor->getWidth(), 370);
        EXPECT_EQ (editor->getHeight(), 270);
        EXPECT_FALSE (editor->isResizable());
        EXPECT_EQ (&editor->getLookAndFeel(), &editor->editorLookAndFeel);
        EXPECT_TRUE (editor->isTimerRunning());
        // The editor polls the parameters every 33 ms.
        EXPECT_EQ (editor->getTimerInterval(), 33);

        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (editor->modeButtons[i]->getToggleState(), initial[i]) << i;

        // Both knobs are enabled only while the last switch, fromdelt, is on.
        EXPECT_EQ (editor->clampLevelSlider.isEnabled(), initial[3]);
        EXPECT_EQ (editor->dcRemoverSlider.isEnabled(), initial[3]);
        EXPECT_TRUE (processor.parametersChanged.load());
        EXPECT_EQ (processor.framesSinceChange.load(), 0);

        // The knobs show their parameters from the first paint on, before the first tick.
        EXPECT_EQ (editor->clampLevelSlider.getValue(), static_cast<double> (0.8f));
        EXPECT_EQ (editor->dcRemoverSlider.getValue(), 0.5);

        // Opening writes nothing and starts no gesture.
        EXPECT_TRUE (host.writes.empty());
        EXPECT_EQ (host.gestures, 0);
    }
}

TEST (PellomarAudioProcessorEditor, LaysOutButtonsAndKnobs)
{
    OpenEditor open;
    auto& editor = *open.editor;

    const char* const texts[] = { "To Mid-Side", "From Mid-Side", "To Sample Delta", "From Sample Delta" };
    const char* const tooltips[] = {
        "",
        "",
        "The output consists of the difference between each sample and the previous",
        "Incoming samples are summed (accumulated)",
    };

    ASSERT_EQ (editor.modeButtons.size(), 4u);
    EXPECT_EQ (editor.modeButtons[0], &editor.toMidSideButton);
    EXPECT_EQ (editor.modeButtons[3], &editor.fromSampleDeltaButton);

    for (size_t i = 0; i < 4; ++i)
    {
        auto& button = *editor.modeButtons[i];
        // Buttons stack at x 15, 50 pixels apart, each 140 by 35; button 2, for example, sits at y
        // 70 + 100 = 170.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (15, 70 + 50 * static_cast<int> (i), 140, 35)) << i;
        EXPECT_EQ (button.getButtonText(), texts[i]);
        EXPECT_EQ (button.getTooltip(), tooltips[i]);
        EXPECT_EQ (button.getName(), "");
        EXPECT_TRUE (button.isToggleable());
        // A click does not flip the state on its own and there is no radio group, so the editor
        // decides each state.
        EXPECT_FALSE (button.getClickingTogglesState());
        EXPECT_EQ (button.getRadioGroupId(), 0);
        EXPECT_TRUE (button.isVisible());
        EXPECT_EQ (button.getParentComponent(), &editor);
    }

    EXPECT_EQ (editor.clampLevelSlider.getBounds(), juce::Rectangle<int> (160, 80, 110, 100));
    // The two knobs overlap from x 255 to 270.
    EXPECT_EQ (editor.dcRemoverSlider.getBounds(), juce::Rectangle<int> (255, 80, 110, 100));
    EXPECT_EQ (editor.clampLevelSlider.parameter, open.processor.clampLevel);
    EXPECT_EQ (editor.dcRemoverSlider.parameter, open.processor.dcRemover);

    // The later knob lies on top, so it takes the mouse where the two overlap.
    editor.setVisible (true);
    // x 262 lies in both knobs and goes to dcRemoverSlider, the later child; x 200 lies only in
    // clampLevelSlider.
    EXPECT_EQ (editor.getComponentAt (262, 130), &editor.dcRemoverSlider);
    EXPECT_EQ (editor.getComponentAt (200, 130), &editor.clampLevelSlider);
}

//==============================================================================
TEST (PellomarAudioProcessorEditor, ClicksFollowThePairRule)
{
    struct Case
    {
        const char* name;
        Switches before;
        size_t clicked;
        Writes writes;
        Switches after;
    };

    // A click asks for the opposite of what the button shows. Asking for on writes the clicked
    // switch to 1, then its partner to 0 even when the partner is already 0; asking for off writes
    // only the clicked switch. Buttons 0 and 1 form one pair, 2 and 3 the other. When both of a
    // pair start on, the clicked one shows on, so it alone goes off.
    const Case cases[] = {
        { "on writes the partner off even when it was off",
          {},
          3,
          { { fromdelt, 1.0f }, { todelta, 0.0f } },
          { false, false, false, true } },
        { "off leaves the partner alone", { false, false, false, true }, 3, { { fromdelt, 0.0f } }, {} },
        { "on turns a lit partner off",
          { true, false, false, false },
          1,
          { { fromms, 1.0f }, { toms, 0.0f } },
          { false, true, false, false } },
        { "pairs are independent",
          { false, false, false, true },
          0,
          { { toms, 1.0f }, { fromms, 0.0f } },
          { true, false, false, true } },
        { "pairs are independent too",
          { false, true, false, false },
          2,
          { { todelta, 1.0f }, { fromdelt, 0.0f } },
          { false, true, true, false } },
        { "both of a pair on: a click turns that one off",
          { true, true, false, false },
          0,
          { { toms, 0.0f } },
          { false, true, false, false } },
        { "both of a pair on, the other button",
          { false, false, true, true },
          2,
          { { todelta, 0.0f } },
          { false, false, false, true } },
    };

    for (const auto& c : cases)
    {
        OpenEditor open (c.before);
        EXPECT_EQ (open.buttons(), c.before) << c.name;

        // Log and flag are reset after opening, so only the click's effects are checked.
        open.host.clear();
        open.lowerChangeFlag();
        click (*open.editor->modeButtons[c.clicked]);

        EXPECT_EQ (open.host.writes, c.writes) << c.name;
        // Writes are made without begin or end gestures.
        EXPECT_EQ (open.host.gestures, 0) << c.name;
        EXPECT_EQ (open.switches(), c.after) << c.name;
        EXPECT_EQ (open.buttons(), c.after) << c.name;
        // The knobs follow switch 3 as it stands after the click.
        EXPECT_EQ (open.knobsEnabled(), c.after[3]) << c.name;
        EXPECT_TRUE (open.raised()) << c.name;
    }
}

TEST (PellomarAudioProcessorEditor, ClickOnAStaleButtonOnlyRefreshes)
{
    OpenEditor open;
    ASSERT_FALSE (open.editor->fromSampleDeltaButton.getToggleState());

    // The host turns "fromdelt" on; the user clicks before the next tick and asks for on.
    setSilently (*open.processor.fromSampleDelta, 1.0f);
    open.host.clear();
    open.lowerChangeFlag();
    // The button still shows off, so the click asks for on; the switch is already on, so nothing
    // is written and the button is only refreshed from the parameter.
    click (open.editor->fromSampleDeltaButton);

    EXPECT_TRUE (open.host.writes.empty());
    EXPECT_EQ (open.switches(), (Switches { false, false, false, true }));
    EXPECT_TRUE (open.editor->fromSampleDeltaButton.getToggleState());
    EXPECT_TRUE (open.knobsEnabled());
    EXPECT_TRUE (open.raised());
}

TEST (PellomarAudioProcessorEditor, RefreshWithoutAButtonWritesNothing)
{
    OpenEditor open ({ true, false, false, true });
    open.host.clear();
    open.lowerChangeFlag();

    // A null button runs only the refresh: states are re-read and the flag is raised.
    open.editor->buttonClicked (nullptr);

    EXPECT_TRUE (open.host.writes.empty());
    EXPECT_EQ (open.buttons(), (Switches { true, false, false, true }));
    EXPECT_TRUE (open.raised());
}

//==============================================================================
TEST (PellomarAudioProcessorEditor, TimerPushesParametersIntoTheControls)
{
    OpenEditor open;
    open.host.clear();

    // Host automation and state restores change the parameters behind the editor's back.
    setSilently (*open.processor.clampLevel, 0.8f);
    setSilently (*open.processor.dcRemover, 0.1f);
    open.setSwitches ({ true, true, false, true });
    open.lowerChangeFlag();
    // One tick copies knob values and switch states into the controls and enables the knobs from
    // switch 3.
    open.editor->timerCallback();

    EXPECT_EQ (open.editor->clampLevelSlider.getValue(), static_cast<double> (0.8f));
    EXPECT_EQ (open.editor->dcRemoverSlider.getValue(), static_cast<double> (0.1f));
    EXPECT_EQ (open.buttons(), (Switches { true, true, false, true }));
    EXPECT_TRUE (open.knobsEnabled());
    EXPECT_TRUE (open.raised());
    EXPECT_TRUE (open.host.writes.empty()) << "the editor corrects nothing and echoes nothing";

    // Automation turns "fromdelt" off: the knobs go with the next tick.
    setSilently (*open.processor.fromSampleDelta, 0.0f);
    open.lowerChangeFlag();
    open.editor->timerCallback();
    EXPECT_FALSE (open.knobsEnabled());
    EXPECT_TRUE (open.raised());

    // Nothing changed: the tick still raises the flag.
    open.lowerChangeFlag();
    open.editor->timerCallback();
    EXPECT_TRUE (open.raised());
    EXPECT_TRUE (open.host.writes.empty());
}

TEST (PellomarAudioProcessorEditor, KnobMovesWriteTheirParameter)
{
    OpenEditor open ({ false, false, false, true });
    auto& knob = open.editor->dcRemoverSlider;
    auto& component = static_cast<juce::Component&> (knob);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> start (55.0f, 50.0f);

    open.host.clear();
    open.lowerChangeFlag();
    // At 250 units per range each 25-unit step up adds 0.1: 0.5 to 0.6, then 0.7, one write per
    // drag event.
    component.mouseDown (mouseEvent (knob, start, left, start));
    component.mouseDrag (mouseEvent (knob, start.translated (0.0f, -25.0f), left, start));
    component.mouseDrag (mouseEvent (knob, start.translated (0.0f, -50.0f), left, start));
    component.mouseUp (mouseEvent (knob, start.translated (0.0f, -50.0f), {}, start));

    // Each value change writes with host notification and no gesture; the knob started at 0.5.
    ASSERT_EQ (open.host.writes.size(), 2u);
    EXPECT_EQ (open.host.writes[0].first, highpass);
    EXPECT_NEAR (open.host.writes[0].second, 0.6f, 1e-6f);
    EXPECT_NEAR (open.host.writes[1].second, 0.7f, 1e-6f);
    EXPECT_EQ (open.host.gestures, 0);
    EXPECT_NEAR (open.processor.dcRemover->get(), 0.7f, 1e-6f);
    EXPECT_TRUE (open.raised());

    // A Ctrl-click returns it to the default through the same path.
    open.host.clear();
    // Ctrl on the press resets the parameter to its default 0.5 and writes it once.
    component.mouseDown (mouseEvent (knob, start, left.withFlags (juce::ModifierKeys::ctrlModifier), start));
    component.mouseUp (mouseEvent (knob, start, {}, start));
    EXPECT_EQ (open.host.writes, (Writes { { highpass, 0.5f } }));

    // A disabled knob takes no mouse input.
    click (open.editor->fromSampleDeltaButton);
    ASSERT_FALSE (open.knobsEnabled());
    open.host.clear();
    component.mouseDown (mouseEvent (knob, start, left, start));
    component.mouseDrag (mouseEvent (knob, start.translated (0.0f, -50.0f), left, start));
    component.mouseUp (mouseEvent (knob, start.translated (0.0f, -50.0f), {}, start));
    // Press, drag and release on the disabled knob produce no write.
    EXPECT_TRUE (open.host.writes.empty());
}

TEST (PellomarAudioProcessorEditor, SliderEventsWithoutAParameterOnlyRaise)
{
    OpenEditor open;
    ParameterSlider unbound;
    juce::Slider plain;
    open.host.clear();

    // A null slider, a ParameterSlider with no parameter and a plain juce::Slider must each only
    // raise the flag.
    for (auto* slider : { static_cast<juce::Slider*> (nullptr), static_cast<juce::Slider*> (&unbound), &plain })
    {
        open.lowerChangeFlag();
        open.editor->sliderValueChanged (slider);
        EXPECT_TRUE (open.raised());
    }

    EXPECT_TRUE (open.host.writes.empty());
}

//==============================================================================
TEST (PellomarAudioProcessorEditor, HostResizingKeepsTheLayout)
{
    OpenEditor open ({ false, true, true, false });
    open.host.clear();

    // Sizes above, below and at the 370 by 270 default, including 0 by 0.
    for (const auto& size :
         { juce::Point<int> (500, 400), juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (370, 270) })
    {
        open.lowerChangeFlag();
        open.editor->setSize (size.x, size.y);

        EXPECT_TRUE (open.raised()) << size.toString();
        // Children keep their fixed bounds whatever the editor's size.
        EXPECT_EQ (open.editor->modeButtons[2]->getBounds(), juce::Rectangle<int> (15, 170, 140, 35));
        EXPECT_EQ (open.editor->clampLevelSlider.getBounds(), juce::Rectangle<int> (160, 80, 110, 100));
        EXPECT_EQ (open.buttons(), (Switches { false, true, true, false }));

        const auto image = editortest::render (*open.editor);
        // render makes the image at least 1 pixel wide, so 0 by 0 gives a 1-pixel image.
        EXPECT_EQ (image.getWidth(), juce::jmax (1, size.x));
    }

    // The header band follows the width.
    open.editor->setSize (500, 300);
    const auto wide = editortest::render (*open.editor);
    // The last column at width 500 is painted at top and bottom, so the fills are sized from the
    // current bounds, not the default width.
    EXPECT_EQ (editortest::argb (wide, 499, 3), 0xff000000u);
    EXPECT_EQ (editortest::argb (wide, 499, 299), 0xff102818u);
    EXPECT_TRUE (open.host.writes.empty());
}

TEST (PellomarAudioProcessorEditor, OpeningAndClosingManyTimesWritesNothing)
{
    PellomarAudioProcessor processor;
    HostLog host (processor);
    setSilently (*processor.fromSampleDelta, 1.0f);
    setSilently (*processor.clampLevel, 0.25f);
    setSilently (*processor.dcRemover, 0.75f);

    // 200 open-close cycles; every 20th also ticks and paints.
    for (int i = 0; i < 200; ++i)
    {
        // As a host binding does it: the processor keeps the open editor as its active one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_EQ (processor.getActiveEditor(), editor.get());

        if (i % 20 == 0)
        {
            static_cast<juce::Timer*> (dynamic_cast<PellomarAudioProcessorEditor*> (editor.get()))->timerCallback();
            editortest::render (*editor);
        }

        // Told before deletion, the processor drops its active editor, which is checked after the
        // reset.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    EXPECT_TRUE (host.writes.empty());
    EXPECT_FLOAT_EQ (processor.clampLevel->get(), 0.25f);
    EXPECT_FLOAT_EQ (processor.dcRemover->get(), 0.75f);
    EXPECT_TRUE (processor.fromSampleDelta->get());
    // No knob from any closed editor is still linked to the parameter.
    EXPECT_EQ (processor.clampLevel->attachedSlider, nullptr);
}

TEST (PellomarAudioProcessorEditor, ClosingWhileAutomationAndAudioRun)
{
    PellomarAudioProcessor processor;
    HostLog host (processor);
    // Prepared before the audio thread starts calling processBlock.
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };

    std::thread automation (
        [&]
        {
            // Fixed seeds here and in the audio thread make each run's random sequence repeat.
            juce::Random random (7);
            auto& parameters = processor.getParameters();

            while (running)
            {
                auto* parameter = parameters[random.nextInt (parameters.size())];
                // These writes come from another thread, so HostLog leaves them out; only
                // message-thread writes reach messageThreadWrites.
                parameter->setValueNotifyingHost (random.nextFloat());
            }
        });

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (11);

            while (running)
            {
                // Fills both channels with noise in -1..1 for each block.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                processor.processBlock (buffer, midi);
            }
        });

    for (int i = 0; i < 100; ++i)
    {
        // Each editor opens, ticks twice around a paint and closes while the other threads keep
        // changing parameters and processing.
        auto editor = std::make_unique<PellomarAudioProcessorEditor> (processor);
        editor->timerCallback();
        editortest::render (*editor);
        editor->timerCallback();
        editor.reset();
    }

    // Both threads are stopped and joined before the check and before the processor goes out of
    // scope.
    running = false;
    automation.join();
    audio.join();

    EXPECT_EQ (host.messageThreadWrites, 0) << "the editor wrote a parameter that no one asked it to";
}
