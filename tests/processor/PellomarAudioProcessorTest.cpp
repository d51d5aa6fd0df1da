/*
 * Tests the Pellomar stereo processor: its host-facing answers, its six parameters, its bus
 * layouts and its per-frame chain. The chain runs through Mid-Side conversion, sample delta, an
 * accumulator clamped by a ramped level, and a DC-removing high-pass. Helpers push frames through
 * processBlock with an empty MIDI buffer and set the four mode switches from a bit mask. The tests
 * read the internal state (deltaMemory, accumulator, levelRamp, dcFilter, parametersChanged)
 * directly. Most expected values are exact, so any change to the order or precision of the
 * arithmetic shows up as a failure.
 */
#include "processor/PellomarAudioProcessor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using juce::AudioChannelSet;
using juce::StereoFrame;

constexpr auto inf = std::numeric_limits<float>::infinity();
// Bad values for both parameter sets and input samples.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

// The float gains, widened.
constexpr double fromDeltaGain = 0.31622999906539917;
constexpr float toDeltaGain = 3.1623f;

// 10^(1/20): the clamp bound of the ramp's starting level of 1 dB.
constexpr double initialBound = 1.1220184543019633;

// Bit flags: bit i of a mask drives modeSwitches[i] in setModes. For example, toMidSide | toDelta
// = 5 turns switches 0 and 2 on.
enum Mode
{
    off = 0,
    toMidSide = 1,
    fromMidSide = 2,
    toDelta = 4,
    fromDelta = 8
};

/** The framework's overrides are private in the parameter classes; hosts call them through the base. */
const juce::AudioProcessorParameter& host (const juce::AudioProcessorParameter& parameter) { return parameter; }

void setModes (PellomarAudioProcessor& processor, int modes)
{
    // Writes all four switches, so every bit that is clear turns its switch off: mask 5 gives on,
    // off, on, off.
    for (size_t i = 0; i < 4; ++i)
        *processor.modeSwitches[i] = ((modes >> i) & 1) != 0;
}

void process (PellomarAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    // The processor takes no MIDI, so an empty buffer is enough.
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** One frame through the whole block frame. */
StereoFrame processOne (PellomarAudioProcessor& processor, float left, float right)
{
    // A one-frame stereo block: each call is a complete processBlock, including its parameter
    // update.
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, left);
    buffer.setSample (1, 0, right);
    process (processor, buffer);
    return { buffer.getSample (0, 0), buffer.getSample (1, 0) };
}

/** A block of the same pair on every frame; returns the last output. */
StereoFrame processConstant (PellomarAudioProcessor& processor, float left, float right, int numFrames)
{
    // numFrames must be at least 1, since the last frame is read back.
    juce::AudioBuffer<float> buffer (2, numFrames);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, numFrames);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, numFrames);
    process (processor, buffer);
    return { buffer.getSample (0, numFrames - 1), buffer.getSample (1, numFrames - 1) };
}

/** A normalised value at which the DC remover's corner is exactly 10 Hz; the logarithmic mapping
    lands on it only near 0.5, and where exactly depends on the runtime's logf and expf. */
float normalisedForTenHertz (const juce::AudioParameterFloatBrivant& dcRemover)
{
    // Steps outward from 0.5 one float at a time in both directions, testing for exactly 10 Hz at
    // each step. After 1000 steps each way it returns -1, which the caller asserts against.
    auto below = 0.5f, above = 0.5f;

    for (int i = 0; i < 1000; ++i)
    {
        if (dcRemover.getRealValue (below) == 10.0f)
            return below;

        if (dcRemover.getRealValue (above) == 10.0f)
            return above;

        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
    }

    return -1.0f;
}

class PellomarProcessorTest : public testing::Test
{
protected:
    // Each test gets a fresh processor at 48 kHz with 512-frame blocks. At that rate, a 10 ms ramp
    // is 480 frames.
    PellomarProcessorTest() { processor.setRateAndBufferSizeDetails (48000.0, 512); }

    PellomarAudioProcessor processor;
};

} // namespace

//==============================================================================
TEST (PellomarAudioProcessorQueries, AnswerAsAPlainStereoEffectWithOneEmptyProgram)
{
    PellomarAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Brivant Pellomar");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // The processor declares no bypass of its own; the VST3 binding appends one.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Both an out-of-range program and a rename are ignored: the program stays 0 and names stay
    // empty.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Any index, in range or not, gives an empty name.
    for (const auto index : { -1, 0, 1, 99 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << index;
}

TEST (PellomarAudioProcessorQueries, SixParametersInOrder)
{
    PellomarAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Six here; a VST3 host sees a seventh, the bypass.
    ASSERT_EQ (parameters.size(), 6);

    const char* switchIds[] { "toms", "fromms", "todelta", "fromdelt" };
    const char* switchNames[] { "To Mid-Side", "From Mid-Side", "To Sample Delta", "From Sample Delta" };
    const juce::AudioParameterBool* switches[] {
        processor.toMidSide, processor.fromMidSide, processor.toSampleDelta, processor.fromSampleDelta
    };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (switchIds[i]);
        // The first four parameters are the switches, in order. Each is the same object as its
        // named member and its modeSwitches entry.
        const auto* parameter = dynamic_cast<juce::AudioParameterBool*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter, switches[i]);
        EXPECT_EQ (processor.modeSwitches[(size_t) i], switches[i]);
        EXPECT_EQ (parameter->paramID, switchIds[i]);
        EXPECT_EQ (parameter->name, switchNames[i]);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        // Called through host() because the override is private in the parameter class.
        EXPECT_EQ (host (*parameter).getDefaultValue(), 0.0f);
        EXPECT_FALSE (parameter->get());
        EXPECT_TRUE (parameter->getLabel().isEmpty());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (host (*parameter).getText (0.0f, 0), "Off");
        EXPECT_EQ (host (*parameter).getText (1.0f, 0), "On");
    }

    struct FloatRow
    {
        const char* id;
        const char* name;
        float minimum, maximum;
        int kind;
        const char* unit;
        juce::AudioParameterFloatBrivant* member;
    };

    // Both float parameters default to the middle of their normalised range.
    const FloatRow floats[] {
        { "clamplev",
          "Soft-clamp Level",
          -10.0f,
          30.0f,
          juce::ParameterKind::signedLinear,
          "dB",
          processor.clampLevel },
        { "highpass", "DC Remover", 1.0f, 100.0f, juce::ParameterKind::frequency, "Hz", processor.dcRemover },
    };

    for (int i = 0; i < 2; ++i)
    {
        const auto& row = floats[i];
        SCOPED_TRACE (row.id);
        const auto* parameter = dynamic_cast<juce::AudioParameterFloatBrivant*> (parameters[4 + i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter, row.member);
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->name, row.name);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_EQ (parameter->minValue, row.minimum);
        EXPECT_EQ (parameter->maxValue, row.maximum);
        EXPECT_EQ (parameter->kind, row.kind);
        EXPECT_EQ (parameter->unit, row.unit);
        EXPECT_EQ (parameter->defaultValue, 0.5f);
        EXPECT_EQ (host (*parameter).getValue(), 0.5f);
    }

    // Linear: -10 + 0.5 × 40 = 10 dB exactly. The logarithmic corner lands at about the geometric
    // midpoint of 1 Hz and 100 Hz, which is 10 Hz, so only near equality is required.
    EXPECT_EQ (processor.clampLevel->getRealValue(), 10.0f);
    EXPECT_FLOAT_EQ (processor.dcRemover->getRealValue(), 10.0f);
}

TEST (PellomarAudioProcessorQueries, OneStereoBusEachWayAndOnlyMatchingMonoOrStereoLayouts)
{
    PellomarAudioProcessor processor;

    // One bus each way, named Input and Output, stereo and enabled by default.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());

    struct Row
    {
        AudioChannelSet in, out;
        bool accepted;
    };

    // Accepted only when both sides are mono or both are stereo. Mismatched, disabled, other named
    // layouts, and discrete sets with the same channel counts are all refused.
    const std::vector<Row> rows {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::createLCR(), AudioChannelSet::createLCR(), false },
        { AudioChannelSet::quadraphonic(), AudioChannelSet::quadraphonic(), false },
        { AudioChannelSet::discreteChannels (2), AudioChannelSet::discreteChannels (2), false },
        { AudioChannelSet::discreteChannels (1), AudioChannelSet::discreteChannels (1), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.in.getDescription() + " -> " + row.out.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), row.accepted);
    }

    // A layout with no input bus at all is refused too.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInputBus));
}

//==============================================================================
TEST_F (PellomarProcessorTest, MidSideConversions)
{
    struct Row
    {
        int modes;
        StereoFrame input, output;
    };

    // To Mid-Side maps (l, r) to (l + r, r − l): (0.5, 0.25) gives (0.75, −0.25). From Mid-Side
    // maps it to (r − l, l + r): the same input gives (−0.25, 0.75).
    const std::vector<Row> rows {
        { off, { 1.0f, 0.0f }, { 1.0f, 0.0f } },
        { off, { -25.0f, 25.0f }, { -25.0f, 20.0f } }, // as limited by the frame
        { toMidSide, { 1.0f, 0.0f }, { 1.0f, -1.0f } },
        { toMidSide, { 0.5f, 0.25f }, { 0.75f, -0.25f } },
        { fromMidSide, { 1.0f, 0.0f }, { -1.0f, 1.0f } },
        { fromMidSide, { 0.5f, 0.25f }, { -0.25f, 0.75f } },
        { toMidSide | fromMidSide, { 1.0f, 0.0f }, { 1.0f, -1.0f } }, // To wins
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "modes " << row.modes << " input " << row.input.left << ", "
                                         << row.input.right);
        setModes (processor, row.modes);
        const auto y = processOne (processor, row.input.left, row.input.right);
        EXPECT_EQ (y.left, row.output.left);
        EXPECT_EQ (y.right, row.output.right);
    }
}

// The To pair is (l + r, r − l), and From turns (m, s) into (s − m, m + s). That gives ((r − l) −
// (l + r), (l + r) + (r − l)) = (−2l, 2r).
TEST_F (PellomarProcessorTest, ToThenFromMidSideGivesMinusTwoLeftAndTwoRight)
{
    PellomarAudioProcessor second;
    setModes (processor, toMidSide);
    setModes (second, fromMidSide);

    const auto left = TestSignals::noise (256, 3);
    const auto right = TestSignals::noise (256, 4);
    juce::AudioBuffer<float> buffer (2, 256);
    TestSignals::copyInto (buffer, 0, left);
    TestSignals::copyInto (buffer, 1, right);

    // One buffer passed through two separate processors, so each one holds a single mode.
    process (processor, buffer);
    process (second, buffer);

    for (int i = 0; i < 256; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), -2.0f * left[(size_t) i]);
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), 2.0f * right[(size_t) i]);
    }
}

TEST_F (PellomarProcessorTest, ToSampleDeltaRemembersItsLastPairAcrossOffTime)
{
    // The output is (input − remembered pair) × toDeltaGain, and each frame's input then becomes
    // the remembered pair.
    setModes (processor, toDelta);

    auto y = processOne (processor, 1.0f, -2.0f); // the memory starts at 0
    EXPECT_EQ (y.left, toDeltaGain);
    EXPECT_EQ (y.right, -2.0f * toDeltaGain);

    y = processOne (processor, 1.0f, -2.0f);
    EXPECT_EQ (y.left, 0.0f);
    EXPECT_EQ (y.right, 0.0f);

    y = processOne (processor, 1.5f, -2.0f);
    EXPECT_EQ (y.left, 0.5f * toDeltaGain);
    EXPECT_EQ (y.right, 0.0f);

    setModes (processor, off);
    // While the mode is off, frames do not touch the memory: it still holds (1.5, −2) after 100
    // frames of 7.
    processConstant (processor, 7.0f, 7.0f, 100);
    EXPECT_EQ (processor.deltaMemory.left, 1.5f);
    EXPECT_EQ (processor.deltaMemory.right, -2.0f);

    setModes (processor, toDelta);
    // From the remembered (1.5, −2): (2 − 1.5, −1 + 2) × gain = (0.5, 1) × gain.
    y = processOne (processor, 2.0f, -1.0f);
    EXPECT_EQ (y.left, 0.5f * toDeltaGain);
    EXPECT_EQ (y.right, toDeltaGain);

    // With To Mid-Side on, the difference is of the Mid-Side pair.
    setModes (processor, toMidSide | toDelta);
    processor.deltaMemory = {};
    // (1, 0) becomes the Mid-Side pair (1, −1), and its difference from zero memory is (1, −1) ×
    // gain. The memory keeps the converted pair, hence its right value of −1.
    y = processOne (processor, 1.0f, 0.0f);
    EXPECT_EQ (y.left, toDeltaGain);
    EXPECT_EQ (y.right, -toDeltaGain);
    EXPECT_EQ (processor.deltaMemory.right, -1.0f);
}

TEST_F (PellomarProcessorTest, ToSampleDeltaWinsOverFromSampleDelta)
{
    setModes (processor, toDelta | fromDelta);

    // The result is To Sample Delta alone. The accumulator and the ramp never move from their
    // starting 0 and 1 dB.
    const auto y = processOne (processor, 1.0f, 0.5f);

    EXPECT_EQ (y.left, toDeltaGain);
    EXPECT_EQ (y.right, 0.5f * toDeltaGain);
    EXPECT_EQ (processor.accumulator.left, 0.0);
    EXPECT_EQ (processor.levelRamp.current, 1.0);
}

//==============================================================================
TEST_F (PellomarProcessorTest, FromSampleDeltaAccumulatesUpToTheRampingBound)
{
    setModes (processor, fromDelta);

    // The first update aims the ramp from its starting 1 dB at the level in force (+10 dB by default);
    // the gain is formed in float and added in double.
    processOne (processor, 1.0f, -1.0f);
    // 1.0f × 0.31623f is formed in float, so the sum equals that float widened.
    EXPECT_EQ (processor.accumulator.left, fromDeltaGain);
    EXPECT_EQ (processor.accumulator.right, -fromDeltaGain);
    EXPECT_EQ (processor.levelRamp.target, 10.0);
    // A ramp covers its distance in 480 frames (10 ms at 48 kHz): (10 − 1) / 480 = 0.01875 dB per
    // frame.
    EXPECT_EQ (processor.levelRamp.step, 9.0 / 480.0);
    EXPECT_EQ (processor.levelRamp.current, 1.0 + 9.0 / 480.0);

    // Held at the bound of the level as it moves.
    processOne (processor, 20.0f, -20.0f);
    // The bound is the current level in dB turned into linear gain. Adding 20 × 0.316 ≈ 6.3 goes
    // far past it, so both sides sit exactly at ±bound.
    const auto bound = std::pow (10.0, processor.levelRamp.current / 20.0);
    EXPECT_EQ (processor.accumulator.left, bound);
    EXPECT_EQ (processor.accumulator.right, -bound);
}

TEST_F (PellomarProcessorTest, LevelRampsToEachNewTargetIn10Milliseconds)
{
    setModes (processor, fromDelta);

    struct Leg
    {
        float normalisedLevel;
        double target, step;
        int frames;
        double bound;
    };

    // The first leg is the start of a new instance: from 1 dB to the default +10 dB. The others are a
    // host's sets with nothing else: each takes effect from the next frame.
    const Leg legs[] {
        { 0.5f, 10.0, 0.01875, 480, 3.1622776601683795 },
        { 1.0f, 30.0, 20.0 / 480.0, 480, 31.622776601683793 },
        { 0.0f, -10.0, 40.0 / 480.0, 481, 0.31622776601683794 },
    };

    for (const auto& leg : legs)
    {
        SCOPED_TRACE (leg.target);
        processor.clampLevel->setValueNotifyingHost (leg.normalisedLevel);

        // One frame short of the end, the level has not reached its target yet. The next frame
        // lands on it exactly, and the following 100 frames stay there.
        processConstant (processor, 20.0f, -20.0f, leg.frames - 1);
        EXPECT_EQ (processor.levelRamp.target, leg.target);
        EXPECT_EQ (processor.levelRamp.step, leg.step);
        EXPECT_NE (processor.levelRamp.current, leg.target);

        processOne (processor, 20.0f, -20.0f);
        EXPECT_EQ (processor.levelRamp.current, leg.target);

        processConstant (processor, 20.0f, -20.0f, 100);
        EXPECT_EQ (processor.levelRamp.current, leg.target);
        // At rest, the input of 20 per frame keeps the accumulator pinned at ±bound.
        EXPECT_EQ (processor.accumulator.left, leg.bound);
        EXPECT_EQ (processor.accumulator.right, -leg.bound);
    }

    // A new target mid-ramp: the step is taken from where the level is.
    processor.clampLevel->setValueNotifyingHost (1.0f);
    // 240 frames are half of the 480-frame ramp from −10 dB toward +30 dB. The normalised 0.25 is
    // then −10 + 0.25 × 40 = 0 dB, so the new step is halfway / 480.
    processConstant (processor, 20.0f, -20.0f, 240);
    const auto halfway = processor.levelRamp.current;
    processor.clampLevel->setValueNotifyingHost (0.25f);
    processOne (processor, 20.0f, -20.0f);
    EXPECT_EQ (processor.levelRamp.target, 0.0);
    EXPECT_EQ (processor.levelRamp.step, halfway / 480.0);
}

TEST_F (PellomarProcessorTest, OnlySetsThatMoveAFloatParameterRaiseAnUpdate)
{
    // Puts the level at its maximum and the corner at its minimum first, so that out-of-range
    // values clamp to the current value.
    processConstant (processor, 0.0f, 0.0f, 10);
    processor.clampLevel->setValueNotifyingHost (1.0f);
    processor.dcRemover->setValueNotifyingHost (0.0f);

    struct Set
    {
        const char* what;
        juce::AudioProcessorParameter* parameter;
        float value;
        bool raises;
    };

    const Set sets[] {
        { "level to its own value", processor.clampLevel, 1.0f, false },
        { "level above the range, clamped to its own value", processor.clampLevel, 2.0f, false },
        { "level to +infinity", processor.clampLevel, inf, false },
        { "level to NaN", processor.clampLevel, notANumber, false },
        { "level moved", processor.clampLevel, 0.75f, true },
        { "corner below the range, clamped to its own value", processor.dcRemover, -1.0f, false },
        { "corner to NaN", processor.dcRemover, notANumber, false },
        { "corner moved", processor.dcRemover, 0.5f, true },
        { "a switch", processor.fromSampleDelta, 1.0f, false },
    };

    for (const auto& set : sets)
    {
        SCOPED_TRACE (set.what);
        processConstant (processor, 0.0f, 0.0f, 10);
        // Processing clears the flag, so each row starts from a clear state.
        ASSERT_FALSE (processor.parametersChanged.load());

        set.parameter->setValueNotifyingHost (set.value);
        EXPECT_EQ (processor.parametersChanged.load(), set.raises);
        // A raise also zeroes framesSinceChange; a set that raises nothing leaves the count alone.
        EXPECT_EQ (processor.framesSinceChange.load() == 0, set.raises);
    }
}

TEST_F (PellomarProcessorTest, AChangeLeftWithoutItsRaiseTakesEffectFromTheNextBlock)
{
    // Two threads setting one knob at once can leave the later change without its raise: here the raise
    // is taken back by hand.
    setModes (processor, fromDelta);
    processConstant (processor, 0.5f, -0.5f, 1000);

    processor.dcRemover->setValueNotifyingHost (0.9f);
    // Dropping the flag by hand shows that the next block still reads the new value. The twin,
    // given the same corner and updated directly, must have identical coefficients.
    processor.parametersChanged = false;
    processOne (processor, 0.5f, -0.5f);

    PellomarAudioProcessor twin;
    twin.setRateAndBufferSizeDetails (48000.0, 512);
    twin.dcRemover->setValueNotifyingHost (0.9f);
    twin.updateCoefficients();
    EXPECT_EQ (processor.dcFilter.b0, twin.dcFilter.b0);
    EXPECT_EQ (processor.dcFilter.a1, twin.dcFilter.a1);

    // The level rests at its default +10 dB; the new target's step is taken at once.
    ASSERT_EQ (processor.levelRamp.current, 10.0);
    processor.clampLevel->setValueNotifyingHost (1.0f);
    processor.parametersChanged = false;
    processOne (processor, 0.5f, -0.5f);
    // Normalised 1.0 is +30 dB: (30 − 10) / 480.
    EXPECT_EQ (processor.levelRamp.step, 20.0 / 480.0);
}

TEST_F (PellomarProcessorTest, HighPassCoefficientsAt48kAndTenHertz)
{
    // Found by search, because only an exact 10 Hz makes the coefficients below reproducible.
    const auto v = normalisedForTenHertz (*processor.dcRemover);
    ASSERT_GE (v, 0.0f);
    processor.dcRemover->setValueNotifyingHost (v);
    ASSERT_EQ (processor.dcRemover->getRealValue(), 10.0f);

    processor.updateCoefficients();

    // a1 is about exp(−2π·10/48000), and b0 is (1 + a1) / 2 with b1 = −b0, a first-order
    // high-pass.
    EXPECT_EQ (processor.dcFilter.b0, 0.999345929550771);
    EXPECT_EQ (processor.dcFilter.b1, -0.999345929550771);
    EXPECT_EQ (processor.dcFilter.a1, 0.9986918591015418);

    // The processing rate is the host rate times the oversampling factor.
    PellomarAudioProcessor doubled;
    doubled.setRateAndBufferSizeDetails (96000.0, 512);
    doubled.dcRemover->setValueNotifyingHost (v);
    doubled.updateCoefficients();

    processor.oversamplingFactor = 2;
    processor.updateCoefficients();
    // At 48 kHz, a factor of 2 gives the same coefficients as 96 kHz at a factor of 1.
    EXPECT_EQ (processor.dcFilter.b0, doubled.dcFilter.b0);
    EXPECT_EQ (processor.dcFilter.a1, doubled.dcFilter.a1);

    processor.oversamplingFactor = 0;
    processor.updateCoefficients();
    // A factor of zero makes the processing rate zero; the ramp step then comes out as 1e20.
    EXPECT_EQ (processor.levelRamp.step, 1e20);
}

TEST_F (PellomarProcessorTest, HighPassRunsOnTheClampedAccumulator)
{
    // Simple coefficients, so that the recursion can be followed exactly.
    processor.dcFilter.b0 = 0.5;
    processor.dcFilter.b1 = -0.5;
    processor.dcFilter.a1 = 0.25;
    setModes (processor, fromDelta);

    auto y = processor.processFrame ({ 1.0f, -1.0f });
    EXPECT_EQ (y.left, (float) (0.5 * fromDeltaGain));
    EXPECT_EQ (y.right, (float) (-0.5 * fromDeltaGain));

    y = processor.processFrame ({ 1.0f, -1.0f });
    EXPECT_EQ (y.left, (float) (0.625 * fromDeltaGain));
    EXPECT_EQ (processor.dcFilter.previousOutput.left, 0.625 * fromDeltaGain);
    EXPECT_EQ (processor.dcFilter.previousInput.left, 2.0 * fromDeltaGain);

    // Past the bound the filter's input is the clamped value.
    processor.processFrame ({ 1.0f, -1.0f });
    processor.processFrame ({ 1.0f, -1.0f });
    EXPECT_EQ (processor.dcFilter.previousInput.left, initialBound);
    EXPECT_EQ (processor.dcFilter.previousInput.right, -initialBound);
}

TEST_F (PellomarProcessorTest, ConstantInputDecaysThroughTheDcRemover)
{
    setModes (processor, fromDelta);

    const auto first = processOne (processor, 1.0f, -1.0f);
    // The first output is roughly one gain step, about 0.316, since b0 is close to 1.
    EXPECT_GT (first.left, 0.3f);
    EXPECT_LT (first.right, -0.3f);

    // One second of constant input holds the accumulator at its bound. The high-pass then drains
    // that constant to below 1e-6.
    const auto last = processConstant (processor, 1.0f, -1.0f, 48000);
    EXPECT_LT (std::abs (last.left), 1e-6f);
    EXPECT_LT (std::abs (last.right), 1e-6f);
}

TEST_F (PellomarProcessorTest, StagesThatAreOffKeepTheirState)
{
    setModes (processor, fromDelta);
    processConstant (processor, 0.1f, -0.05f, 10);
    // Raises an update by hand, so the ramp and filter also change before the snapshot.
    processor.raiseParametersChanged();
    processConstant (processor, 0.1f, -0.05f, 10);

    const auto accumulator = processor.accumulator;
    const auto ramp = processor.levelRamp;
    const auto filter = processor.dcFilter;

    setModes (processor, toMidSide);
    processConstant (processor, 0.5f, 0.5f, 100);

    EXPECT_EQ (processor.accumulator.left, accumulator.left);
    EXPECT_EQ (processor.accumulator.right, accumulator.right);
    EXPECT_EQ (processor.levelRamp.current, ramp.current);
    EXPECT_EQ (processor.levelRamp.target, ramp.target);
    EXPECT_EQ (processor.dcFilter.previousInput.left, filter.previousInput.left);
    EXPECT_EQ (processor.dcFilter.previousOutput.right, filter.previousOutput.right);

    // Back on, the sum continues from where it was (the clamp's divide and multiply may move it by
    // a rounding step).
    setModes (processor, fromDelta);
    processOne (processor, 0.1f, -0.05f);
    // Double-equality within a few ulps, allowing for the rounding step the existing comment
    // mentions.
    EXPECT_DOUBLE_EQ (processor.accumulator.left, accumulator.left + (double) (0.1f * 0.31623f));
    EXPECT_DOUBLE_EQ (processor.accumulator.right, accumulator.right + (double) (-0.05f * 0.31623f));
}

//==============================================================================
TEST_F (PellomarProcessorTest, SampleRateIsTakenOnlyStrictlyBetween999And10000000001)
{
    struct Row
    {
        double rate;
        bool taken;
    };

    // Rows on both sides of each limit, plus zero, negative, NaN and infinite rates. A rate that
    // is refused leaves the last valid rate at 48 kHz.
    const Row rows[] {
        { 999.0, false },
        { 1000.0, true },
        { 44100.0, true },
        { 1.0e10, true },
        { 10000000001.0, false },
        { 0.0, false },
        { -48000.0, false },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { std::numeric_limits<double>::infinity(), false },
        { 1.0e12, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.updateCoefficients();
        ASSERT_EQ (processor.lastValidSampleRate, 48000.0);

        processor.setRateAndBufferSizeDetails (row.rate, 512);
        processor.updateCoefficients();
        EXPECT_EQ (processor.lastValidSampleRate, row.taken ? row.rate : 48000.0);
    }
}

TEST (PellomarAudioProcessorRates, WithoutAValidRateTheCoefficientsAreThoseOf96k)
{
    PellomarAudioProcessor at96k;
    at96k.setRateAndBufferSizeDetails (96000.0, 512);
    at96k.updateCoefficients();

    // None of these rates is ever valid, so the processor keeps its starting 96 kHz and still
    // produces finite output.
    for (const auto rate : { 0.0, std::numeric_limits<double>::quiet_NaN(), 999.0, 1.0e12 })
    {
        SCOPED_TRACE (rate);
        PellomarAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, 512);
        setModes (processor, fromDelta);

        const auto y = processConstant (processor, 1.0f, -1.0f, 64);

        EXPECT_EQ (processor.lastValidSampleRate, 96000.0);
        EXPECT_EQ (processor.dcFilter.b0, at96k.dcFilter.b0);
        EXPECT_EQ (processor.dcFilter.a1, at96k.dcFilter.a1);
        EXPECT_TRUE (std::isfinite (y.left) && std::isfinite (y.right));
    }
}

TEST_F (PellomarProcessorTest, PrepareToPlayChangesNothing)
{
    processOne (processor, 0.0f, 0.0f);
    processor.framesSinceChange = 5;

    // Gets a different rate and block size, yet neither the change flag nor the frame count moves.
    // The maximum block size stays 32768 whatever size is passed in.
    processor.prepareToPlay (44100.0, 512);

    EXPECT_FALSE (processor.parametersChanged.load());
    EXPECT_EQ (processor.framesSinceChange.load(), 5);
    EXPECT_EQ (processor.maxBlockSize, 32768);
}

//==============================================================================
TEST_F (PellomarProcessorTest, NonFiniteSamplesLeaveEveryModeFinite)
{
    // Each stage alone, each direction's pair, and all four together, each run on a fresh
    // processor.
    const int modeSets[] { off,
                           toMidSide,
                           fromMidSide,
                           toDelta,
                           fromDelta,
                           toMidSide | toDelta,
                           fromMidSide | fromDelta,
                           toMidSide | fromMidSide | toDelta | fromDelta };

    for (const auto modes : modeSets)
    {
        SCOPED_TRACE (modes);
        PellomarAudioProcessor fresh;
        fresh.setRateAndBufferSizeDetails (48000.0, 512);
        setModes (fresh, modes);

        const std::vector<float> bad {
            notANumber, inf, -inf, notANumber, 1.0f, -notANumber, std::numeric_limits<float>::max()
        };
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();

        for (int i = 0; i < (int) bad.size(); ++i)
        {
            buffer.setSample (0, i, bad[(size_t) i]);
            // The right channel takes the bad values in reverse, so the two channels carry
            // different values on the same frame. The rest of the block stays zero.
            buffer.setSample (1, i, bad[bad.size() - 1 - (size_t) i]);
        }

        process (fresh, buffer);
        // 4096 frames of noise after the bad block must also stay finite, so no stage may keep a
        // NaN or infinity in its state.
        const auto left = TestSignals::noise (4096, 5);
        juce::AudioBuffer<float> after (2, 4096);
        TestSignals::copyInto (after, 0, left);
        TestSignals::copyInto (after, 1, left);
        process (fresh, after);

        for (const auto* block : { &buffer, &after })
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block->getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (block->getSample (ch, i))) << "channel " << ch << " sample " << i;
    }
}

TEST_F (PellomarProcessorTest, LongBlockIsConvertedToTheLastFrame)
{
    setModes (processor, toMidSide);
    // A block of over half a million frames. Every frame is checked, so any frame skipped or
    // converted twice is counted.
    const int length = 524288 + 4096;
    const auto left = TestSignals::noise (length, 6);
    const auto right = TestSignals::noise (length, 7);
    juce::AudioBuffer<float> buffer (2, length);
    TestSignals::copyInto (buffer, 0, left);
    TestSignals::copyInto (buffer, 1, right);

    process (processor, buffer);

    int wrong = 0;

    for (size_t i = 0; i < (size_t) length; ++i)
        if (buffer.getSample (0, (int) i) != right[i] + left[i] || buffer.getSample (1, (int) i) != right[i] - left[i])
            ++wrong;

    EXPECT_EQ (wrong, 0);
}

TEST_F (PellomarProcessorTest, MonoLayoutAndWiderBuffers)
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (AudioChannelSet::mono());
    mono.outputBuses.add (AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));

    // Mono: the frame hands over (l, l), so To Mid-Side gives 2 l.
    setModes (processor, toMidSide);
    // The single-channel frame goes in as (l, l), so 0.5 becomes l + l = 1.0.
    juce::AudioBuffer<float> one (1, 4);
    juce::FloatVectorOperations::fill (one.getWritePointer (0), 0.5f, 4);
    process (processor, one);
    EXPECT_EQ (one.getSample (0, 3), 1.0f);

    // Stereo buses with three or four channels in the buffer: the extra channels are left alone.
    PellomarAudioProcessor stereo;
    setModes (stereo, fromMidSide);

    for (const auto channels : { 3, 4 })
    {
        juce::AudioBuffer<float> wide (channels, 4);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (wide.getWritePointer (ch), (float) ch + 1.0f, 4);

        // Channels 0 and 1 hold 1 and 2, and From Mid-Side gives (2 − 1, 1 + 2) = (1, 3). The
        // channels after them must keep their values.
        process (stereo, wide);
        EXPECT_EQ (wide.getSample (0, 3), 1.0f);
        EXPECT_EQ (wide.getSample (1, 3), 3.0f);

        for (int ch = 2; ch < channels; ++ch)
            EXPECT_EQ (wide.getSample (ch, 3), (float) ch + 1.0f);
    }
}
