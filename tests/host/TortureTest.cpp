#include "host/PluginHosts.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

/*
    A torture run of both modules in their hosts: every sample rate crossed with every block size,
    every mode combination, hostile signals, state saved and restored mid-stream and across formats,
    automation from another thread and instances created and destroyed in a loop. Every output
    sample must be finite, normal (or zero) and bounded wherever the input is finite.

    The counts are modest so that the run stays short also in sanitizer builds; the environment
    variable BRIVANT_TORTURE_SCALE multiplies the repeated parts (automation, round trips, instances).
*/

using PluginHosts::Format;

namespace
{
constexpr std::array<double, 6> sampleRates { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
constexpr std::array<int, 6> blockSizes { 1, 7, 64, 512, 4096, 8192 };
constexpr int longBlockSize = 600000;

constexpr int numParameters = 6;

/** The 16 settings of the four switches, each with the two float parameters at both ends of their ranges. */
constexpr int numModes = 64;

/** Frames of each mode in the grid; small blocks take several blocks to fill them. */
constexpr int framesPerMode = 256;

/** No conversion of clamped input gets anywhere near this. */
constexpr float outputBound = 1000.0f;

constexpr float parameterTolerance = 5.0e-5f; // the chunk keeps four decimals

int getScale()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("BRIVANT_TORTURE_SCALE", "1");
    return juce::jlimit (1, 1000, text.getIntValue());
}

//==============================================================================
using Settings = std::array<float, numParameters>;

/** Bits 0 to 3: the four switches; bit 4: "clamplev" at 1; bit 5: "highpass" at 1. */
Settings settingsForMode (int mode)
{
    Settings settings {};

    for (int bit = 0; bit < numParameters; ++bit)
        settings[static_cast<size_t> (bit)] = (mode >> bit) & 1 ? 1.0f : 0.0f;

    return settings;
}

/** A negative mode stands for parameters under automation. */
std::string describeMode (int mode)
{
    if (mode < 0)
        return "automated parameters";

    static constexpr const char* names[] { "toms", "fromms", "todelta", "fromdelt" };
    std::string text;

    for (int bit = 0; bit < 4; ++bit)
        if ((mode >> bit) & 1)
            text += (text.empty() ? "" : "+") + std::string (names[bit]);

    return (text.empty() ? "all off" : text) + " clamplev=" + std::to_string ((mode >> 4) & 1)
           + " highpass=" + std::to_string ((mode >> 5) & 1);
}

//==============================================================================
/** One plug-in instance in the host for its format, with the host's view of its state. */
class Instance
{
public:
    virtual ~Instance() = default;

    virtual void prepare (double sampleRate, int maxBlockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;

    /** Normalised value of one of the six parameters; safe from any thread. */
    virtual float getParameter (int index) = 0;
    virtual void setParameter (int index, float value) = 0;

    /** The state as the host keeps it: the framework host's state on VST3, the effect's chunk on VST2. */
    virtual juce::MemoryBlock getState() = 0;
    virtual void setState (const juce::MemoryBlock& state) = 0;

    /** The plug-in's own chunk as its binding hands it over: the component's state on VST3. */
    virtual juce::MemoryBlock getPluginChunk() = 0;
    virtual void setPluginChunk (const juce::MemoryBlock& chunk) = 0;

    void setSettings (const Settings& settings)
    {
        for (int index = 0; index < numParameters; ++index)
            setParameter (index, settings[static_cast<size_t> (index)]);
    }

    /** Empty when every parameter holds its setting, else the first that does not. */
    std::string compareSettings (const Settings& settings)
    {
        for (int index = 0; index < numParameters; ++index)
        {
            const auto actual = getParameter (index);
            const auto expected = settings[static_cast<size_t> (index)];

            if (! (std::abs (actual - expected) <= parameterTolerance))
                return "parameter " + std::to_string (index) + " is " + std::to_string (actual) + " instead of "
                       + std::to_string (expected);
        }

        return {};
    }

    /** The six parameter values that the plug-in writes into its chunk, as text. */
    juce::StringArray getChunkValues()
    {
        static constexpr const char* ids[] { "toms", "fromms", "todelta", "fromdelt", "clamplev", "highpass" };
        const auto chunk = getPluginChunk();
        juce::StringArray values;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize())))
            for (const auto* id : ids)
                values.add (xml->getStringAttribute (id));

        return values;
    }

    static std::unique_ptr<Instance> create (Format format, double sampleRate = 48000.0, int blockSize = 512);
};

class Vst3Instance final : public Instance
{
public:
    explicit Vst3Instance (std::unique_ptr<juce::AudioPluginInstance> instanceToUse)
        : instance (std::move (instanceToUse))
    {
    }

    ~Vst3Instance() override { instance->releaseResources(); }

    void prepare (double sampleRate, int maxBlockSize) override { instance->prepareToPlay (sampleRate, maxBlockSize); }

    void process (juce::AudioBuffer<float>& buffer) override
    {
        instance->processBlock (buffer, midi);
        midi.clear();
    }

    float getParameter (int index) override { return instance->getParameters()[index]->getValue(); }

    void setParameter (int index, float value) override { instance->getParameters()[index]->setValue (value); }

    juce::MemoryBlock getState() override
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state;
    }

    void setState (const juce::MemoryBlock& state) override
    {
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    juce::MemoryBlock getPluginChunk() override { return PluginHosts::getComponentChunk (getState()); }

    void setPluginChunk (const juce::MemoryBlock& chunk) override { setState (PluginHosts::makeHostState (chunk)); }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3Instance)
};

class Vst2Instance final : public Instance
{
public:
    explicit Vst2Instance (std::unique_ptr<PluginHosts::Vst2Host> hostToUse) : host (std::move (hostToUse)) {}

    void prepare (double sampleRate, int maxBlockSize) override { host->prepare (sampleRate, maxBlockSize); }

    void process (juce::AudioBuffer<float>& buffer) override { host->process (buffer); }

    float getParameter (int index) override { return host->getParameter (index); }

    void setParameter (int index, float value) override { host->setParameter (index, value); }

    juce::MemoryBlock getState() override { return host->getChunk(); }

    void setState (const juce::MemoryBlock& state) override { host->setChunk (state); }

    juce::MemoryBlock getPluginChunk() override { return getState(); }

    void setPluginChunk (const juce::MemoryBlock& chunk) override { setState (chunk); }

private:
    std::unique_ptr<PluginHosts::Vst2Host> host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2Instance)
};

std::unique_ptr<Instance> Instance::create (Format format, double sampleRate, int blockSize)
{
    if (format == Format::vst3)
    {
        if (auto instance = PluginHosts::createVst3Instance (sampleRate, blockSize))
        {
            auto result = std::make_unique<Vst3Instance> (std::move (instance));
            result->prepare (sampleRate, blockSize);
            return result;
        }

        return {};
    }

    auto host = std::make_unique<PluginHosts::Vst2Host>();

    if (host->getEffect() == nullptr)
        return {};

    auto result = std::make_unique<Vst2Instance> (std::move (host));
    result->prepare (sampleRate, blockSize);
    return result;
}

//==============================================================================
enum class Signal
{
    noise,
    silence,
    square, // full scale
    loudSquare, // beyond full scale, up to the largest float
    nanBurst, // noise with a run of NaNs
    infBurst // full-scale square with a run of infinities
};

constexpr int numSignals = 6;

const char* describe (Signal signal)
{
    static constexpr const char* names[] { "noise", "silence", "square", "loud square", "NaN burst", "inf burst" };
    return names[static_cast<int> (signal)];
}

/** A continuous stereo signal of one kind at a time, drawn block by block. */
class SignalSource final
{
public:
    explicit SignalSource (juce::int64 seed) : random (seed) {}

    /** Starts a stretch of `length` frames; a burst lies somewhere within it, often across blocks. */
    void start (Signal newKind, int length)
    {
        kind = newKind;
        position = 0;
        burstStart = random.nextInt (juce::jmax (1, length / 2));
        burstLength = 1 + random.nextInt (juce::jmax (1, length / 2));
        burstChannels = 1 + random.nextInt (3);
        halfPeriod = 1 + random.nextInt (64);

        static constexpr float loudAmplitudes[] { 4.0f, 1.0e30f, std::numeric_limits<float>::max() };
        amplitude = kind == Signal::loudSquare ? loudAmplitudes[random.nextInt (3)] : 1.0f;
    }

    Signal getKind() const noexcept { return kind; }

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, next (channel));
    }

private:
    float next (int channel)
    {
        const auto inBurst =
            position >= burstStart && position - burstStart < burstLength && ((burstChannels >> channel) & 1) != 0;

        switch (kind)
        {
            case Signal::noise:
                return random.nextFloat() * 2.0f - 1.0f;

            case Signal::silence:
                return 0.0f;

            case Signal::square:
            case Signal::loudSquare:
                return squareSample (channel);

            case Signal::nanBurst:
            {
                if (! inBurst)
                    return random.nextFloat() * 2.0f - 1.0f;

                static const float nans[] { std::numeric_limits<float>::quiet_NaN(),
                                            -std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::signaling_NaN() };
                return nans[position % 3];
            }

            case Signal::infBurst:
                if (inBurst)
                    return (position + channel) % 2 == 0 ? std::numeric_limits<float>::infinity()
                                                         : -std::numeric_limits<float>::infinity();

                return squareSample (channel);
        }

        return 0.0f;
    }

    // The right channel runs a quarter of a period behind the left.
    float squareSample (int channel) const
    {
        const auto phase = (position + channel * halfPeriod / 2) / halfPeriod;
        return phase % 2 == 0 ? amplitude : -amplitude;
    }

    juce::Random random;
    Signal kind = Signal::silence;
    int position = 0, burstStart = 0, burstLength = 0, burstChannels = 0, halfPeriod = 1;
    float amplitude = 1.0f;
};

//==============================================================================
/** What the whole run did, for the summary line. */
struct Totals
{
    std::atomic<juce::int64> frames { 0 }, burstFrames { 0 }, nonFiniteDuringBursts { 0 }, faults { 0 };
    std::atomic<int> gridFormats { 0 }, longBlocks { 0 }, decayTails { 0 }, modeSegments { 0 };
    std::atomic<int> stateRoundTrips { 0 }, crossFormatRoundTrips { 0 }, concurrentRoundTrips { 0 };
    std::atomic<juce::int64> automationWrites { 0 };
    std::atomic<int> instances { 0 };
};

Totals totals;

std::string toText (float value)
{
    char text[32] {};
    std::snprintf (text, sizeof (text), "%.9g", static_cast<double> (value));
    return text;
}

/** Where a block came from, for fault messages. */
struct Context
{
    Format format = Format::vst3;
    double sampleRate = 0.0;
    int blockSize = 0;
    int mode = 0;
    Signal signal = Signal::silence;

    std::string describe() const
    {
        return PluginHosts::toString (format).toStdString() + " at " + std::to_string (static_cast<int> (sampleRate))
               + " Hz, block " + std::to_string (blockSize) + ", " + describeMode (mode) + ", " + ::describe (signal);
    }
};

/**
    Checks processed blocks against the input they were given: wherever both input samples of a
    frame are finite, both outputs must be finite, not subnormal and within the bound. Frames of a
    NaN or infinity burst are exempt; their non-finite outputs are only counted.
*/
class OutputCheck final
{
public:
    void check (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, const Context& context)
    {
        const auto numFrames = input.getNumSamples();

        for (int i = 0; i < numFrames; ++i)
        {
            const auto finiteInput = std::isfinite (input.getSample (0, i)) && std::isfinite (input.getSample (1, i));

            if (! finiteInput)
                ++burstFrames;

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto y = output.getSample (channel, i);

                if (! finiteInput)
                {
                    if (! std::isfinite (y))
                    {
                        ++nonFiniteDuringBursts;
                        break;
                    }

                    continue;
                }

                const auto fault = ! std::isfinite (y)                   ? "not finite"
                                   : std::fpclassify (y) == FP_SUBNORMAL ? "subnormal"
                                   : std::abs (y) > outputBound          ? "out of bounds"
                                                                         : nullptr;

                if (fault != nullptr && faults++ == 0)
                    firstFault = context.describe() + ": frame " + std::to_string (framesChecked + i) + " channel "
                                 + std::to_string (channel) + " is " + fault + " (" + toText (y)
                                 + ") for the finite input (" + toText (input.getSample (0, i)) + ", "
                                 + toText (input.getSample (1, i)) + ")";
            }
        }

        framesChecked += numFrames;
    }

    /** Adds the counts to the totals; a failure message when a fault was seen. */
    testing::AssertionResult finish()
    {
        totals.frames += framesChecked;
        totals.burstFrames += burstFrames;
        totals.nonFiniteDuringBursts += nonFiniteDuringBursts;
        totals.faults += faults;

        if (faults == 0)
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << faults << " faulty output samples; first: " << firstFault;
    }

    juce::int64 framesChecked = 0;

private:
    juce::int64 burstFrames = 0, nonFiniteDuringBursts = 0, faults = 0;
    std::string firstFault;
};

/** Processes one block drawn from the source and checks it. */
class BlockRunner final
{
public:
    BlockRunner (Instance& instanceToUse, OutputCheck& checkToUse) : instance (instanceToUse), check (checkToUse) {}

    void run (SignalSource& source, int numFrames, const Context& context)
    {
        input.setSize (2, numFrames, false, false, true);
        output.setSize (2, numFrames, false, false, true);
        source.fill (input);
        runInput (context);
    }

    /** The block already in `input`. */
    void runInput (const Context& context)
    {
        output.makeCopyOf (input, true);
        instance.process (output);
        check.check (input, output, context);
    }

    juce::AudioBuffer<float> input, output;

private:
    Instance& instance;
    OutputCheck& check;
};

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return PluginHosts::toString (info.param).toStdString();
}

class Torture : public testing::TestWithParam<Format>
{
};

//==============================================================================
/** Prints what the run did and checked once all tests are over. */
class SummaryEnvironment final : public testing::Environment
{
public:
    void TearDown() override
    {
        if (totals.frames == 0)
            return;

        const auto faults = totals.faults.load();
        const auto verdict = faults == 0 ? std::string ("every output finite, normal and within +-")
                                               + toText (outputBound) + " once the input was finite"
                                         : std::to_string (faults) + " outputs non-finite, subnormal or beyond +-"
                                               + toText (outputBound) + " after finite input";

        std::printf ("torture: %d formats x %d rates x %d block sizes x %d modes (%d mode segments), "
                     "%d long blocks of %d, %d decay tails, %lld frames, %d state round trips "
                     "(%d during audio, %d across formats), %lld automation writes from another thread, "
                     "%d instances created and destroyed; %s (%lld burst frames, %lld with non-finite output)\n",
                     totals.gridFormats.load(),
                     static_cast<int> (sampleRates.size()),
                     static_cast<int> (blockSizes.size()),
                     numModes,
                     totals.modeSegments.load(),
                     totals.longBlocks.load(),
                     longBlockSize,
                     totals.decayTails.load(),
                     static_cast<long long> (totals.frames.load()),
                     totals.stateRoundTrips.load() + totals.concurrentRoundTrips.load()
                         + totals.crossFormatRoundTrips.load(),
                     totals.concurrentRoundTrips.load(),
                     totals.crossFormatRoundTrips.load(),
                     static_cast<long long> (totals.automationWrites.load()),
                     totals.instances.load(),
                     verdict.c_str(),
                     static_cast<long long> (totals.burstFrames.load()),
                     static_cast<long long> (totals.nonFiniteDuringBursts.load()));
        std::fflush (stdout);
    }
};

[[maybe_unused]] auto* const summaryEnvironment = testing::AddGlobalTestEnvironment (new SummaryEnvironment());
} // namespace

//==============================================================================
// One instance runs through every rate and block size without being recreated. Each cell runs the
// 64 modes in turn, each on another signal; every eighth mode saves the state, moves every
// parameter elsewhere, processes, restores and checks that the parameters came back. With blocks
// of 64 frames and more a cell ends with a decay tail: From Sample Delta at the fastest high-pass
// on silence, so that the output falls through the subnormal range.
TEST_P (Torture, EveryRateBlockSizeModeAndSignal)
{
    const auto format = GetParam();
    auto instance = Instance::create (format);
    ASSERT_NE (instance, nullptr);

    SignalSource source (format == Format::vst3 ? 3 : 2);
    OutputCheck check;
    BlockRunner runner (*instance, check);
    int cell = 0;
    ++totals.gridFormats;

    for (const auto sampleRate : sampleRates)
    {
        for (const auto blockSize : blockSizes)
        {
            instance->prepare (sampleRate, blockSize);
            Context context { format, sampleRate, blockSize, 0, Signal::silence };
            const auto blocksPerMode = (framesPerMode + blockSize - 1) / blockSize;

            for (int mode = 0; mode < numModes; ++mode)
            {
                const auto settings = settingsForMode (mode);
                context.mode = mode;
                context.signal = static_cast<Signal> ((mode + cell) % numSignals);
                instance->setSettings (settings);
                source.start (context.signal, blocksPerMode * blockSize);

                for (int block = 0; block < blocksPerMode; ++block)
                {
                    runner.run (source, blockSize, context);

                    // After a block, so that the host has handed the settings to the plug-in.
                    if (mode % 8 == 7 && block == blocksPerMode / 2)
                    {
                        const auto state = instance->getState();
                        const auto other = (mode * 37 + 11) % numModes;
                        instance->setSettings (settingsForMode (other));
                        runner.run (source, blockSize, { format, sampleRate, blockSize, other, context.signal });
                        instance->setState (state);

                        const auto mismatch = instance->compareSettings (settings);
                        ASSERT_TRUE (mismatch.empty()) << context.describe() << ": after restore " << mismatch;
                        ++totals.stateRoundTrips;
                    }
                }

                ++totals.modeSegments;
            }

            if (blockSize >= 64)
            {
                // The output decays by a factor of about exp (-628 / rate) per frame; a fifth of a
                // second takes it from the bound to below the smallest subnormal.
                context.mode = 0b111000;
                context.signal = Signal::silence;
                instance->setSettings (settingsForMode (context.mode));
                source.start (Signal::noise, 1024);

                for (int frames = 0; frames < 1024; frames += blockSize)
                    runner.run (source, blockSize, context);

                // A state round trip before the tail: the restore brings back the same settings.
                instance->setState (instance->getState());
                ++totals.stateRoundTrips;

                source.start (Signal::silence, 0);
                const auto tailFrames = static_cast<int> (0.2 * sampleRate);

                for (int frames = 0; frames < tailFrames; frames += blockSize)
                    runner.run (source, blockSize, context);

                const auto last = runner.output.getSample (0, blockSize - 1);
                EXPECT_LT (std::abs (last), std::numeric_limits<float>::min())
                    << context.describe() << ": the decay tail did not fall through the subnormal range";
                ++totals.decayTails;
            }

            ++cell;
        }
    }

    EXPECT_TRUE (check.finish());
}

//==============================================================================
// A block of 600,000 frames, longer than the frame's cap of 524,288, in the middle of a stream:
// noise, a NaN burst, a square far beyond full scale, an infinity burst, a full-scale square past
// the cap and silence to the end.
TEST_P (Torture, LongBlockInTheStream)
{
    const auto format = GetParam();
    constexpr double sampleRate = 44100.0;
    constexpr int mode = 0b111001; // To Mid-Side into From Sample Delta, level and corner at the top
    auto instance = Instance::create (format, sampleRate, longBlockSize);
    ASSERT_NE (instance, nullptr);
    instance->setSettings (settingsForMode (mode));

    SignalSource source (7);
    OutputCheck check;
    BlockRunner runner (*instance, check);
    Context context { format, sampleRate, 512, mode, Signal::noise };

    const auto runOrdinaryBlocks = [&]
    {
        source.start (Signal::noise, 0);

        for (int block = 0; block < 8; ++block)
            runner.run (source, 512, context);
    };

    runOrdinaryBlocks();

    // A state round trip before the long block: the restore brings back the same settings.
    instance->setState (instance->getState());
    ++totals.stateRoundTrips;

    auto& input = runner.input;
    input.setSize (2, longBlockSize);

    struct Stretch
    {
        Signal signal;
        int start, length;
    };

    for (const auto& [signal, start, length] : { Stretch { Signal::noise, 0, 100000 },
                                                 Stretch { Signal::nanBurst, 100000, 1000 },
                                                 Stretch { Signal::loudSquare, 101000, 99000 },
                                                 Stretch { Signal::infBurst, 200000, 600 },
                                                 Stretch { Signal::noise, 200600, 339400 },
                                                 Stretch { Signal::square, 540000, 20000 },
                                                 Stretch { Signal::silence, 560000, 40000 } })
    {
        juce::AudioBuffer<float> part (input.getArrayOfWritePointers(), 2, start, length);
        source.start (signal, length);
        source.fill (part);
    }

    context.blockSize = longBlockSize;
    context.signal = Signal::noise; // and all the others
    runner.runInput (context);
    ++totals.longBlocks;
    EXPECT_EQ (runner.output.getSample (0, longBlockSize - 1), 0.0f) << "the long block ends in silence";

    context.blockSize = 512;
    runOrdinaryBlocks();

    EXPECT_TRUE (check.finish());
}

//==============================================================================
// Audio runs on its own thread while another thread automates all six parameters and the test's
// (message) thread saves and restores the state, until enough of each has happened.
TEST_P (Torture, AutomationAndStateWhileAudioRuns)
{
    const auto format = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto instance = Instance::create (format, sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    const auto scale = getScale();
    const auto minBlocks = 2000 * scale;
    const auto minRoundTrips = 50 * scale;
    const juce::int64 minWrites = 6000 * scale;
    constexpr int maxBlocks = 2000000;

    std::atomic<bool> audioDone { false };
    std::atomic<int> roundTrips { 0 };
    std::atomic<juce::int64> writes { 0 };
    OutputCheck check;

    std::thread audio (
        [&]
        {
            SignalSource source (11);
            BlockRunner runner (*instance, check);
            Context context { format, sampleRate, blockSize, -1, Signal::noise };

            for (int block = 0; block < maxBlocks; ++block)
            {
                if (block >= minBlocks && roundTrips >= minRoundTrips && writes >= minWrites)
                    break;

                if (block % 16 == 0)
                {
                    context.signal = static_cast<Signal> ((block / 16) % numSignals);
                    source.start (context.signal, 16 * blockSize);
                }

                runner.run (source, blockSize, context);
            }

            audioDone = true;
        });

    std::thread automation (
        [&]
        {
            juce::Random random (5);

            while (! audioDone)
            {
                for (int index = 0; index < numParameters; ++index)
                {
                    const auto value =
                        random.nextInt (4) == 0 ? static_cast<float> (random.nextInt (2)) : random.nextFloat();
                    instance->setParameter (index, value);
                    ++writes;
                }

                std::this_thread::sleep_for (std::chrono::microseconds (20));
            }
        });

    while (! audioDone)
    {
        instance->setState (instance->getState());
        ++roundTrips;
    }

    automation.join();
    audio.join();

    // Once the storm is over, automation still reaches the plug-in and a round trip still brings
    // back what was saved. The framework's VST3 host queues writes from other threads for the edit
    // controller until its timer (which needs a message loop) or a state call flushes them, and the
    // controller hands them to the plug-in; a state call flushes that queue first, as the timer would.
    instance->getState();
    const Settings settings { 1.0f, 0.0f, 1.0f, 0.0f, 0.1234f, 0.8765f };
    instance->setSettings (settings);

    SignalSource source (23);
    BlockRunner runner (*instance, check);
    const Context context { format, sampleRate, blockSize, -1, Signal::noise };
    source.start (Signal::noise, 4 * blockSize);
    runner.run (source, blockSize, context);

    const auto expectedChunkValues = [&]
    {
        juce::StringArray values;

        for (const auto value : settings)
        {
            char text[16] {};
            std::snprintf (text, sizeof (text), "%.4f", static_cast<double> (value));
            values.add (text);
        }

        return values;
    }();

    EXPECT_EQ (instance->getChunkValues(), expectedChunkValues);

    const auto state = instance->getState();
    instance->setSettings (settingsForMode (0b010101));
    runner.run (source, blockSize, context);
    instance->setState (state);
    runner.run (source, blockSize, context);

    EXPECT_EQ (instance->getChunkValues(), expectedChunkValues);
    const auto mismatch = instance->compareSettings (settings);
    EXPECT_TRUE (mismatch.empty()) << "after restore " << mismatch;

    EXPECT_GE (roundTrips.load(), minRoundTrips);
    EXPECT_GE (writes.load(), minWrites);
    EXPECT_TRUE (check.finish());

    totals.concurrentRoundTrips += roundTrips.load() + 1;
    totals.automationWrites += writes.load();
}

//==============================================================================
// Two instances, one per format, both processing: the plug-in chunk of one, saved mid-stream,
// restored into the other, in both directions.
TEST (TortureAcrossFormats, ChunkOfOneFormatRestoresInTheOther)
{
    constexpr double sampleRate = 96000.0;
    constexpr int blockSize = 512;
    auto vst3 = Instance::create (Format::vst3, sampleRate, blockSize);
    auto vst2 = Instance::create (Format::vst2, sampleRate, blockSize);
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (vst2, nullptr);

    SignalSource source (13);
    OutputCheck check3, check2;
    BlockRunner runner3 (*vst3, check3), runner2 (*vst2, check2);
    juce::Random random (17);

    const auto runBoth = [&] (Signal signal)
    {
        source.start (signal, 2 * blockSize);
        runner3.run (source, blockSize, { Format::vst3, sampleRate, blockSize, -1, signal });
        runner2.run (source, blockSize, { Format::vst2, sampleRate, blockSize, -1, signal });
    };

    for (int trip = 0; trip < 12 * getScale(); ++trip)
    {
        const auto fromVst3 = trip % 2 == 0;
        auto& from = fromVst3 ? *vst3 : *vst2;
        auto& to = fromVst3 ? *vst2 : *vst3;

        Settings settings {};

        for (int index = 0; index < numParameters; ++index)
            settings[static_cast<size_t> (index)] = index < 4
                                                        ? static_cast<float> (random.nextInt (2))
                                                        : juce::jlimit (0.0f, 1.0f, random.nextFloat() * 1.2f - 0.1f);

        from.setSettings (settings);
        runBoth (static_cast<Signal> (trip % numSignals));
        const auto chunk = from.getPluginChunk();
        ASSERT_GT (chunk.getSize(), 8u);

        runBoth (Signal::noise);
        to.setPluginChunk (chunk);
        runBoth (Signal::square);

        const auto mismatch = to.compareSettings (settings);
        ASSERT_TRUE (mismatch.empty()) << (fromVst3 ? "VST3 to VST2" : "VST2 to VST3") << ", round trip " << trip
                                       << ": " << mismatch;
        ++totals.crossFormatRoundTrips;
    }

    EXPECT_TRUE (check3.finish());
    EXPECT_TRUE (check2.finish());
}

//==============================================================================
// Instances created and destroyed one after another: some never prepared, the others prepared at
// one of the rates, run in a mode with a state round trip, then destroyed.
TEST_P (Torture, InstancesCreatedAndDestroyed)
{
    const auto format = GetParam();
    SignalSource source (19);
    OutputCheck check;

    for (int i = 0; i < 20 * getScale(); ++i)
    {
        const auto sampleRate = sampleRates[static_cast<size_t> (i) % sampleRates.size()];
        const auto blockSize = juce::jmax (64, blockSizes[static_cast<size_t> (i * 5) % blockSizes.size()]);
        const auto mode = (i * 23) % numModes;

        if (i % 4 == 0)
        {
            ASSERT_NE (Instance::create (format), nullptr);
        }
        else
        {
            auto instance = Instance::create (format, sampleRate, blockSize);
            ASSERT_NE (instance, nullptr);
            instance->setSettings (settingsForMode (mode));

            BlockRunner runner (*instance, check);
            const Context context { format, sampleRate, blockSize, mode, static_cast<Signal> (i % numSignals) };
            source.start (context.signal, 4 * blockSize);

            for (int block = 0; block < 4; ++block)
            {
                if (block == 2)
                    instance->setState (instance->getState());

                runner.run (source, blockSize, context);
            }

            const auto mismatch = instance->compareSettings (settingsForMode (mode));
            ASSERT_TRUE (mismatch.empty()) << context.describe() << ": " << mismatch;
        }

        ++totals.instances;
    }

    EXPECT_TRUE (check.finish());
}

INSTANTIATE_TEST_SUITE_P (Formats, Torture, testing::Values (Format::vst3, Format::vst2), formatName);
