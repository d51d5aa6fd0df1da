/*
 * Tests of AudioProcessorBrivant's block driver, run through RecordingProcessor, which logs every
 * call the driver makes into the frame hooks. Input samples are limited per channel before
 * processFrame sees them, and processFrame's output is written back to the buffer. Surplus
 * channels are cleared or left alone depending on the buses and the buffer. updateCoefficients
 * runs before the first frame, then every 262143 frames, and again after each raise of the change
 * flag. framesSinceChange, controlRateCounter and parametersChanged are read directly after each
 * block to check that schedule. Helpers build buffers from per-channel vectors and pass them to
 * processBlock with an empty MIDI buffer.
 */
#include "TestProcessors.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using juce::AudioChannelSet;

/** Records what the frame hands over. Its output is the input plus (100, 200), so written samples
    can be told from untouched ones. */
class RecordingProcessor final : public BaseTestProcessor
{
public:
    // Captured inside each updateCoefficients call: the index of the frame about to be processed,
    // and the counter and change flag as they stand during the update.
    struct Update
    {
        int64_t frame;
        int32_t counter;
        bool flag;
    };

    RecordingProcessor (const AudioChannelSet& in, const AudioChannelSet& out) : BaseTestProcessor (in, out) {}

    RecordingProcessor() = default;

    //==============================================================================

    //==============================================================================
    void updateCoefficients() override
    {
        // frames is only incremented in processFrame, so an update that runs just before frame n
        // records n.
        updates.push_back ({ frames, controlRateCounter, parametersChanged.load() });

        // Raising the flag from inside the update checks that a raise made during an update is not
        // lost. The driver then updates once more on the next frame.
        if (raiseDuringNextUpdate)
        {
            raiseDuringNextUpdate = false;
            raiseParametersChanged();
        }
    }

    juce::StereoFrame processFrame (juce::StereoFrame input) override
    {
        if (recordInputs)
            inputs.push_back (input);

        // The AND makes this false for good as soon as any single frame runs with denormals
        // enabled.
        denormalsAlwaysOff = denormalsAlwaysOff && juce::FloatVectorOperations::areDenormalsDisabled();
        // True when the latest update carries this frame's index, meaning it ran just before this
        // frame.
        updatedBeforeFrame = ! updates.empty() && updates.back().frame == frames;
        ++frames;
        // Adds distinct offsets to each side so the tests can tell written samples from untouched
        // ones, and left output from right.
        return { input.left + 100.0f, input.right + 200.0f };
    }

    void beginBlock (juce::AudioBuffer<float>& buffer, int numFrames) override
    {
        // Stores both the count the driver passes in and the frame total at block start.
        blockFrames.push_back (numFrames);
        framesAtBlockStart.push_back (frames);
        juce::ignoreUnused (buffer);
    }

    //==============================================================================
    std::vector<Update> updates;
    std::vector<juce::StereoFrame> inputs;
    std::vector<int> blockFrames;
    std::vector<int64_t> framesAtBlockStart;
    // The total number of processFrame calls across all blocks.
    int64_t frames = 0;
    // Long runs switch this off so that millions of frames are not stored.
    bool recordInputs = true;
    bool raiseDuringNextUpdate = false;
    bool denormalsAlwaysOff = true;
    bool updatedBeforeFrame = false;
};

// Calls the host entry point, with an empty MIDI buffer because processing ignores MIDI.
void process (juce::AudioProcessorBrivant& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Runs numFrames frames of silence on two channels, for tests that only care about timing.
void processFrames (RecordingProcessor& processor, int numFrames)
{
    juce::AudioBuffer<float> buffer (2, numFrames);
    buffer.clear();
    process (processor, buffer);
}

// One channel per vector, with the length taken from the first vector. Each later vector must be
// at least that long, because copyInto copies the whole buffer length.
juce::AudioBuffer<float> bufferOf (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (channels[0].size()));

    for (size_t c = 0; c < channels.size(); ++c)
        TestSignals::copyInto (buffer, static_cast<int> (c), channels[c]);

    return buffer;
}

// Pulls out just the frame indices of the logged updates, for comparing against an expected
// schedule.
std::vector<int64_t> updateFrames (const RecordingProcessor& processor)
{
    std::vector<int64_t> result;

    for (const auto& update : processor.updates)
        result.push_back (update.frame);

    return result;
}

constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto maxFloat = std::numeric_limits<float>::max();

} // namespace

//==============================================================================
TEST (AudioProcessorBrivantFrame, ClampsLeftAndRightToTheirOwnRanges)
{
    struct Row
    {
        float input, left, right;
    };

    // The same input on both channels; the left range is -30..20, the right -20..20. A NaN becomes 0.
    const std::vector<Row> rows {
        { -35.0f, -30.0f, -20.0f }, { -30.0f, -30.0f, -20.0f }, { -25.0f, -25.0f, -20.0f },
        { -20.0f, -20.0f, -20.0f }, { -0.5f, -0.5f, -0.5f },    { 19.5f, 19.5f, 19.5f },
        { 20.0f, 20.0f, 20.0f },    { 25.0f, 20.0f, 20.0f },    { inf, 20.0f, 20.0f },
        { -inf, -30.0f, -20.0f },   { maxFloat, 20.0f, 20.0f }, { -maxFloat, -30.0f, -20.0f },
        { notANumber, 0.0f, 0.0f },
    };

    // The same input goes to both channels, so each row checks the two ranges against one value.
    std::vector<float> input;

    for (const auto& row : rows)
        input.push_back (row.input);

    RecordingProcessor processor;
    auto buffer = bufferOf ({ input, input });
    process (processor, buffer);

    // processFrame must have been called exactly once per sample.
    ASSERT_EQ (processor.inputs.size(), rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].input);
        EXPECT_EQ (processor.inputs[i].left, rows[i].left);
        EXPECT_EQ (processor.inputs[i].right, rows[i].right);
        // The buffer holds the limited input plus the offsets, which shows processFrame's output
        // is what gets written.
        EXPECT_EQ (buffer.getSample (0, (int) i), rows[i].left + 100.0f);
        EXPECT_EQ (buffer.getSample (1, (int) i), rows[i].right + 200.0f);
    }
}

TEST (AudioProcessorBrivantFrame, RunsWithDenormalsOffAndRestoresTheCallersState)
{
    RecordingProcessor processor;
    const auto before = juce::FloatVectorOperations::areDenormalsDisabled();

    processFrames (processor, 16);

    EXPECT_TRUE (processor.denormalsAlwaysOff);
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);
}

//==============================================================================
TEST (AudioProcessorBrivantFrame, OneOutputChannelPassesTheLeftSampleTwiceAndWritesOnlyChannelZero)
{
    // Mono in and out: the buffer still has a second channel of 7s, which the driver must not
    // touch.
    RecordingProcessor processor (AudioChannelSet::mono(), AudioChannelSet::mono());
    auto buffer = bufferOf ({ { -35.0f, -25.0f, 25.0f, 3.0f }, { 7.0f, 7.0f, 7.0f, 7.0f } });
    process (processor, buffer);

    const std::vector<float> clamped { -30.0f, -25.0f, 20.0f, 3.0f };
    ASSERT_EQ (processor.inputs.size(), clamped.size());

    for (size_t i = 0; i < clamped.size(); ++i)
    {
        // The right input is the clamped left, not limited to the right's range.
        EXPECT_EQ (processor.inputs[i].left, clamped[i]);
        EXPECT_EQ (processor.inputs[i].right, clamped[i]);
        EXPECT_EQ (buffer.getSample (0, (int) i), clamped[i] + 100.0f);
        EXPECT_EQ (buffer.getSample (1, (int) i), 7.0f);
    }
}

TEST (AudioProcessorBrivantFrame, SurplusOutputChannelsAreClearedAndOnlyTheFirstTwoProcessed)
{
    struct Case
    {
        const char* name;
        AudioChannelSet in, out;
        std::vector<float> expectedRightInput; // per frame
        std::vector<std::vector<float>> after; // channels 1 and up
    };

    const std::vector<float> a { 1.0f, 2.0f, 3.0f };
    const std::vector<float> b { 4.0f, 5.0f, 6.0f };
    const std::vector<float> c { 7.0f, 8.0f, 9.0f };
    const std::vector<float> d { -1.0f, -2.0f, -3.0f };
    const std::vector<float> silence (3, 0.0f);
    // b after processing: each sample plus the right offset of 200.
    const std::vector<float> bProcessed { 204.0f, 205.0f, 206.0f };

    // With mono in and stereo out, channel 1 is cleared before the frame reads it, so the right
    // input is 0 and the output is 200. With three outputs, channel 2 is cleared and not
    // processed. With four in and four out, channels 2 and 3 keep their input.
    const std::vector<Case> cases {
        { "1 in, 2 out", AudioChannelSet::mono(), AudioChannelSet::stereo(), silence, { { 200.0f, 200.0f, 200.0f } } },
        { "2 in, 3 out", AudioChannelSet::stereo(), AudioChannelSet::createLCR(), b, { bProcessed, silence } },
        { "4 in, 4 out", AudioChannelSet::quadraphonic(), AudioChannelSet::quadraphonic(), b, { bProcessed, c, d } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        RecordingProcessor processor (testCase.in, testCase.out);
        ASSERT_EQ (processor.getTotalNumInputChannels(), testCase.in.size());
        ASSERT_EQ (processor.getTotalNumOutputChannels(), testCase.out.size());

        std::vector<std::vector<float>> channels { a, b, c, d };
        // The buffer gets as many channels as the larger bus, which is how a host sizes it.
        channels.resize ((size_t) juce::jmax (testCase.in.size(), testCase.out.size()));
        auto buffer = bufferOf (channels);
        process (processor, buffer);

        ASSERT_EQ (processor.inputs.size(), a.size());

        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ (processor.inputs[i].left, a[i]);
            EXPECT_EQ (processor.inputs[i].right, testCase.expectedRightInput[i]);
            EXPECT_EQ (buffer.getSample (0, (int) i), a[i] + 100.0f);

            for (size_t ch = 0; ch < testCase.after.size(); ++ch)
                EXPECT_EQ (buffer.getSample ((int) ch + 1, (int) i), testCase.after[ch][i]) << "channel " << ch + 1;
        }
    }
}

TEST (AudioProcessorBrivantFrame, BuffersWithOtherChannelCountsThanTheBusesAreSafe)
{
    // A stereo processor handed fewer or more channels than its buses: channel 0 always runs, channel
    // 1 only when the buffer has it, and channels past 1 are left alone.
    for (const auto numChannels : { 1, 3, 4 })
    {
        SCOPED_TRACE (numChannels);
        RecordingProcessor processor;
        std::vector<std::vector<float>> channels;

        for (int ch = 0; ch < numChannels; ++ch)
            channels.push_back (std::vector<float> (8, -25.0f + (float) ch));

        auto buffer = bufferOf (channels);
        process (processor, buffer);

        ASSERT_EQ (processor.inputs.size(), 8u);
        EXPECT_EQ (processor.inputs[0].left, -25.0f);
        // With one channel, the right input is the left sample, -25, unlimited. Otherwise channel
        // 1 holds -24, which the right range limits to -20.
        EXPECT_EQ (processor.inputs[0].right, numChannels == 1 ? -25.0f : -20.0f);
        EXPECT_EQ (buffer.getSample (0, 7), 75.0f);

        if (numChannels > 1)
        {
            // The limited -20 plus the offset of 200 gives 180.
            EXPECT_EQ (buffer.getSample (1, 7), 180.0f);
        }

        for (int ch = 2; ch < numChannels; ++ch)
            EXPECT_EQ (buffer.getSample (ch, 7), -25.0f + (float) ch);
    }

    // Mono in, stereo out, but only one channel in the buffer: nothing to clear past its end.
    RecordingProcessor processor (AudioChannelSet::mono(), AudioChannelSet::stereo());
    // The output bus is stereo but the buffer has one channel, so processing must stay within
    // channel 0. The result is 2 + 100 = 102.
    auto buffer = bufferOf ({ { 1.0f, 2.0f } });
    process (processor, buffer);
    EXPECT_EQ (buffer.getSample (0, 1), 102.0f);
}

//==============================================================================
TEST (AudioProcessorBrivantFrame, EmptyBlockCallsBeginBlockAndChangesNothing)
{
    RecordingProcessor processor;
    juce::AudioBuffer<float> empty (2, 0);

    process (processor, empty);
    // beginBlock is still called, here with a count of 0.
    EXPECT_EQ (processor.blockFrames, std::vector<int> { 0 });
    EXPECT_EQ (processor.frames, 0);
    EXPECT_TRUE (processor.updates.empty());
    // With no frame, the pending update waits: the flag stays raised, the counter stays 0 and
    // nothing is logged.
    EXPECT_TRUE (processor.parametersChanged.load());
    EXPECT_EQ (processor.controlRateCounter, 0);
    EXPECT_EQ (processor.framesSinceChange.load(), 0);

    processFrames (processor, 5);
    process (processor, empty);
    // The empty block after the five frames adds a call with 0 and changes no counters.
    EXPECT_EQ (processor.blockFrames, (std::vector<int> { 0, 5, 0 }));
    EXPECT_EQ (processor.frames, 5);
    EXPECT_FALSE (processor.parametersChanged.load());
    // The update at frame 0 leaves the counter at 1, and four more frames bring it to 5.
    EXPECT_EQ (processor.controlRateCounter, 5);
    EXPECT_EQ (processor.framesSinceChange.load(), 5);
}

TEST (AudioProcessorBrivantFrame, FirstFrameUpdatesBeforeProcessing)
{
    RecordingProcessor processor;
    // These are the values before any prepareToPlay call.
    EXPECT_EQ (processor.lastValidSampleRate, 96000.0);
    EXPECT_EQ (processor.maxBlockSize, 32768);
    EXPECT_EQ (processor.oversamplingFactor, 1);

    processFrames (processor, 1);

    ASSERT_EQ (processor.updates.size(), 1u);
    EXPECT_EQ (processor.updates[0].frame, 0);
    // The first update runs before the first frame, not after it.
    EXPECT_TRUE (processor.updatedBeforeFrame);
    EXPECT_EQ (processor.controlRateCounter, 1);
    EXPECT_FALSE (processor.parametersChanged.load());
    EXPECT_EQ (processor.framesSinceChange.load(), 1);
}

TEST (AudioProcessorBrivantFrame, CounterWrapsEvery262143FramesAcrossBlocks)
{
    RecordingProcessor processor;
    processor.recordInputs = false;

    // Odd block lengths, so that no wrap lines up with a block boundary.
    const std::vector<int> lengths { 4096, 1000, 777, 65536, 1, 12345 };
    // 3 * 262143 + 1 frames, so the fourth scheduled update lands on the very last frame, 786429.
    const int64_t total = 3 * 262143 + 1;
    int64_t done = 0;

    for (size_t i = 0; done < total; ++i)
    {
        // Cycles through the lengths and cuts the last block to exactly reach the total.
        const auto length = (int) juce::jmin<int64_t> (lengths[i % lengths.size()], total - done);
        processFrames (processor, length);
        done += length;
    }

    // The updates fall 262143 frames apart, counted from the update at frame 0, regardless of
    // block boundaries.
    EXPECT_EQ (updateFrames (processor), (std::vector<int64_t> { 0, 262143, 524286, 786429 }));

    for (const auto& update : processor.updates)
    {
        // When the update runs, the counter is already 1 and the flag already cleared.
        EXPECT_EQ (update.counter, 1);
        EXPECT_FALSE (update.flag);
    }

    // With no raise since the start, this counts every frame processed.
    EXPECT_EQ (processor.framesSinceChange.load(), total);
}

TEST (AudioProcessorBrivantFrame, RaiseUpdatesOnTheNextFrameAndRestartsTheCount)
{
    RecordingProcessor processor;
    processor.recordInputs = false;

    processFrames (processor, 1000);
    // A raise resets framesSinceChange at once, before any frame is processed.
    processor.raiseParametersChanged();
    EXPECT_EQ (processor.framesSinceChange.load(), 0);

    processFrames (processor, 262143 + 10);
    // The raised update runs on frame 1000, and the periodic count restarts from there, so the
    // next update comes at 1000 + 262143 instead of 262143.
    EXPECT_EQ (updateFrames (processor), (std::vector<int64_t> { 0, 1000, 1000 + 262143 }));
    EXPECT_EQ (processor.framesSinceChange.load(), 262143 + 10);
}

TEST (AudioProcessorBrivantFrame, RaiseDuringAnUpdateGivesOneMoreUpdate)
{
    RecordingProcessor processor;
    processor.raiseDuringNextUpdate = true;

    processFrames (processor, 10);

    // The raise made during the update at frame 0 causes exactly one extra update, at frame 1, and
    // the flag is clear afterwards.
    EXPECT_EQ (updateFrames (processor), (std::vector<int64_t> { 0, 1 }));
    EXPECT_FALSE (processor.parametersChanged.load());
}

TEST (AudioProcessorBrivantFrame, FramesSinceChangeWrapsWithoutOverflow)
{
    RecordingProcessor processor;
    processor.framesSinceChange = std::numeric_limits<int32_t>::max();

    processFrames (processor, 2);

    // Two frames from the largest int32 wrap around: max + 1 gives min, and one more gives min +
    // 1.
    EXPECT_EQ (processor.framesSinceChange.load(), std::numeric_limits<int32_t>::min() + 1);
}

TEST (AudioProcessorBrivantFrame, PrepareToPlayStoresTheBlockLengthAndRaisesTheFlag)
{
    RecordingProcessor processor;
    processFrames (processor, 3);
    ASSERT_FALSE (processor.parametersChanged.load());

    processor.prepareToPlay (44100.0, 512);

    EXPECT_EQ (processor.maxBlockSize, 512);
    EXPECT_TRUE (processor.parametersChanged.load());
    EXPECT_EQ (processor.framesSinceChange.load(), 0);
    // prepareToPlay leaves the last valid rate at its start value of 96000, even though it was
    // given 44100.
    EXPECT_EQ (processor.lastValidSampleRate, 96000.0);

    processFrames (processor, 1);
    // The raise from prepareToPlay makes the next frame, frame 3, run an update.
    EXPECT_EQ (updateFrames (processor), (std::vector<int64_t> { 0, 3 }));
}

TEST (AudioProcessorBrivantFrame, LongBlocksRunEveryFrameInPlace)
{
    // At factor 1 a block past the frame cap still runs every frame; beginBlock gets the capped count.
    for (const auto length : { 524288, 524288 + 1000 })
    {
        SCOPED_TRACE (length);
        RecordingProcessor processor;
        processor.recordInputs = false;

        // Different seeds give the two channels different noise, so a swapped or skipped channel
        // shows.
        const auto left = TestSignals::noise (length, 1);
        const auto right = TestSignals::noise (length, 2);
        auto buffer = bufferOf ({ left, right });
        process (processor, buffer);

        // beginBlock is told 524288 frames even when the block is longer, but every frame is still
        // processed, as frames confirms.
        EXPECT_EQ (processor.blockFrames, std::vector<int> { 524288 });
        EXPECT_EQ (processor.frames, length);

        bool allWritten = true;

        // Checks every sample into a single flag, so a failure gives one message instead of one
        // per sample.
        for (int i = 0; i < length; ++i)
            allWritten = allWritten && buffer.getSample (0, i) == left[(size_t) i] + 100.0f
                         && buffer.getSample (1, i) == right[(size_t) i] + 200.0f;

        EXPECT_TRUE (allWritten);
    }
}
