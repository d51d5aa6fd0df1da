// The processor against the reference model, with pow on every From Sample Delta frame: every output
// sample must match bit for bit.

#include "processor/PellomarAudioProcessor.h"

#include "ReferenceModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{

/** What the model reads of the processor: its switches, parameters and sample rate. */
ReferenceModel::Inputs inputsOf (const PellomarAudioProcessor& processor)
{
    // The model gets real values rather than normalised ones, and reads the sample rate the host
    // last set, which need not be the rate the processing currently uses.
    ReferenceModel::Inputs inputs;

    for (size_t i = 0; i < inputs.switches.size(); ++i)
        inputs.switches[i] = processor.modeSwitches[i]->get();

    inputs.clampLevelDb = processor.clampLevel->getRealValue();
    inputs.cornerHz = processor.dcRemover->getRealValue();
    inputs.sampleRate = processor.getSampleRate();
    return inputs;
}

enum Mode
{
    toMidSide = 1,
    fromMidSide = 2,
    toDelta = 4,
    fromDelta = 8
};

// Bit i of modes sets switch i, so toMidSide | fromDelta (9) turns on switches 0 and 3 and turns
// off the other two.
void setModes (PellomarAudioProcessor& processor, int modes)
{
    for (size_t i = 0; i < 4; ++i)
        *processor.modeSwitches[i] = ((modes >> i) & 1) != 0;
}

void setLevel (PellomarAudioProcessor& processor, float normalised)
{
    // The value is normalised to 0..1; the test's own comments give the dB each value stands for.
    processor.clampLevel->setValueNotifyingHost (normalised);
}

/** Index of the first sample whose bits differ, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The loop runs over frames first, so the index returned is the earliest frame that differs in
    // either channel. Because memcmp compares bits, -0.0 against 0.0 counts as a difference.
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (a.getReadPointer (ch, i), b.getReadPointer (ch, i), sizeof (float)) != 0)
                return i;

    return -1;
}

} // namespace

//==============================================================================
TEST (PellomarReferenceModel, EveryOutputSampleMatchesPowOnEveryFrame)
{
    PellomarAudioProcessor processor;
    // Only the rate and block size are set here, with no prepareToPlay, and From Sample Delta is
    // the one switch on.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    setModes (processor, fromDelta);

    ReferenceModel model;
    juce::MemoryBlock saved;

    // Each step applies one change and then runs the given number of frames through both the
    // processor and the model.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool raises; // whether the change raises an update
        int frames;
    };

    // This raises an update without changing any parameter.
    const auto raise = [&processor] { processor.raiseParametersChanged(); };

    // Levels: 0 is -10 dB, 0.25 is 0 dB, 0.5 +10 dB, 0.75 +20 dB, 1 +30 dB. A set that moves the
    // level or the corner raises an update itself.
    const std::vector<Step> steps {
        { "first frames: a ramp from the starting 1 dB to +10 dB, then rest", [] {}, true, 1000 },
        { "a raise with nothing changed: the level rests", raise, true, 300 },
        { "new target -10 dB: ramps down from the next frame, stopped halfway",
          [&] { setLevel (processor, 0.0f); },
          true,
          200 },
        { "target +30 dB mid-ramp: a step from where the level is", [&] { setLevel (processor, 1.0f); }, true, 300 },
        { "a raise mid-ramp: a new step from where the level is, then rest", raise, true, 1000 },
        { "state saved at +30 dB", [&] { processor.getStateInformation (saved); }, false, 100 },
        { "the same level again: nothing raised", [&] { setLevel (processor, 1.0f); }, false, 1 },
        { "ramp down to 0 dB", [&] { setLevel (processor, 0.25f); }, true, 1000 },
        { "state of +30 dB restored",
          [&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); },
          true,
          1000 },
        { "44.1 kHz with a 1 Hz corner and +10 dB",
          [&]
          {
              processor.setRateAndBufferSizeDetails (44100.0, 512);
              processor.dcRemover->setValueNotifyingHost (0.0f);
              setLevel (processor, 0.5f);
          },
          true,
          1000 },
        { "To Mid-Side into From Sample Delta", [&] { setModes (processor, toMidSide | fromDelta); }, false, 500 },
        { "To Sample Delta alone", [&] { setModes (processor, toDelta); }, false, 300 },
        { "From Mid-Side into From Sample Delta, resumed",
          [&] { setModes (processor, fromMidSide | fromDelta); },
          false,
          500 },
        { "48 kHz, which nothing raises: the coefficients wait for the counter's wrap",
          [&] { processor.setRateAndBufferSizeDetails (48000.0, 512); },
          false,
          270000 },
    };

    // The fixed seed makes the noise, and so any failing frame, the same on every run.
    juce::Random random (17);
    constexpr int blockSize = 509; // block edges fall everywhere relative to the steps

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();

        // A 1000-frame step runs as blocks of 509 and 491 frames.
        for (int done = 0; done < step.frames; done += blockSize)
        {
            const auto n = std::min (blockSize, step.frames - done);
            juce::AudioBuffer<float> viaProcessor (2, n), viaModel (2, n);

            // Noise on opposite offsets drives the two sums into both limits.
            for (int i = 0; i < n; ++i)
            {
                // The left channel spans -0.5 to 1.0 and the right spans -1.0 to 0.5.
                viaProcessor.setSample (0, i, 0.25f + 0.75f * (random.nextFloat() * 2.0f - 1.0f));
                viaProcessor.setSample (1, i, -0.25f + 0.75f * (random.nextFloat() * 2.0f - 1.0f));
            }

            // The model processes a copy of exactly the same input.
            viaModel.makeCopyOf (viaProcessor);
            // An update counts only on the first block of a step that raises one. On later blocks
            // the flag must be down again, so the first processBlock has consumed it.
            const auto raised = done == 0 && step.raises;
            ASSERT_EQ (processor.parametersChanged.load(), raised) << "frame " << done << " of the step";
            juce::MidiBuffer midi;
            processor.processBlock (viaProcessor, midi);
            // The inputs are read after processBlock, from the same processor state the block
            // used.
            model.process (viaModel, inputsOf (processor), raised);

            const auto at = firstDifference (viaProcessor, viaModel);
            // done + at gives the failing frame's offset within the step.
            ASSERT_EQ (at, -1) << "frame " << done + at << " of the step";
        }
    }

    // The last step's rate reached the processing only at the wrap's update.
    EXPECT_EQ (processor.lastValidSampleRate, 48000.0);
}

TEST (PellomarReferenceModel, ClampBoundIsPowOfTheLevelInForceAcrossRestsAndNaN)
{
    PellomarAudioProcessor processor;
    setModes (processor, fromDelta);
    // With a zero step, the ramp stays at current for the whole frame, so the bound comes only
    // from the level under test.
    processor.levelRamp.step = 0.0;

    // A fresh processor's first frame, a rest, moves, NaN twice, back to a number, and both zeros.
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    // A level of 20 dB gives a bound of 10, -10 dB gives 10^-0.5, and both zeros give 1.
    const double levels[] { 1.0, 1.0, 20.0, nan, nan, 20.0, -0.0, 0.0, -10.0 };

    for (const auto level : levels)
    {
        SCOPED_TRACE (level);
        processor.levelRamp.current = level;
        // The sums start far beyond any bound, so one frame with zero input must clamp them to
        // exactly plus and minus the bound.
        processor.accumulator = { 1.0e6, -1.0e6 };

        processor.processFrame ({ 0.0f, 0.0f });

        const auto bound = std::pow (10.0, level / 20.0);

        // A NaN level must carry through into both sums rather than being replaced by a number.
        if (std::isnan (level))
        {
            EXPECT_TRUE (std::isnan (processor.accumulator.left));
            EXPECT_TRUE (std::isnan (processor.accumulator.right));
        }
        else
        {
            // Exact equality requires that the processor computes its bound with pow in this same
            // form.
            EXPECT_EQ (processor.accumulator.left, bound);
            EXPECT_EQ (processor.accumulator.right, -bound);
        }
    }
}
