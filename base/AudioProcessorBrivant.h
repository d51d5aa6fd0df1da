#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace juce
{

/** One stereo sample frame, handed to and returned from processFrame by value. */
struct StereoFrame
{
    float left;
    float right;
};

/**
    Processor base that turns the block call into a per-frame call.

    Each block runs with denormals off, clears surplus output channels, calls beginBlock once and then,
    per frame, clamps the input pair, advances the control-rate counter, calls updateCoefficients when
    a change is pending or the counter wraps, and writes back what processFrame returns. The class also
    carries the "settings" state chunk, a program list and an optional oversampling stage.
*/
class AudioProcessorBrivant : public AudioProcessor
{
public:
    //==============================================================================
    explicit AudioProcessorBrivant (const BusesProperties& ioLayouts);
    ~AudioProcessorBrivant() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midiMessages) override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const String getProgramName (int index) override;
    void changeProgramName (int index, const String& newName) override;

    //==============================================================================
    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Recomputes whatever depends on parameters or the sample rate; called on the audio thread. */
    virtual void updateCoefficients() = 0;

    /** Returns the output pair of one frame; called once per frame, in order, on the audio thread. */
    virtual StereoFrame processFrame (StereoFrame input) = 0;

    /** Block-level hook, called once per block before the first frame. */
    virtual void beginBlock (AudioBuffer<float>& buffer, int numFrames);

    //==============================================================================
    /** Inserts or replaces one kept state attribute. */
    void setExtraAttribute (String key, String value);

    /** The tokens of text between slashes, as std::getline with '/' collects them. */
    static std::vector<std::string> splitPath (const std::string& text);

    /** Rebuilds the oversampler when the requested factor changed; called at the start of each block. */
    void updateOversampling (int numChannels);

    //==============================================================================
    static constexpr int maxFramesPerBlock = 0x80000;
    static constexpr int maxOversamplingFactor = 16;
    static constexpr int controlRateMask = 0x3FFFF;

    /** The sample rate a derived processor last accepted from the host. */
    double lastValidSampleRate = 96000.0;

    /** Frame counter of the control rate, 0 to controlRateMask; touched by the audio thread alone. */
    int32_t controlRateCounter = 0;

    /** Set to request a coefficient update before the next frame. Raise with raiseParametersChanged. */
    std::atomic<bool> parametersChanged { true };

    /** Frames processed since the last change; informational only. */
    std::atomic<int32_t> framesSinceChange { 0 };

    /** Raises parametersChanged (a release, so the update sees values written before) and zeroes
        framesSinceChange. */
    void raiseParametersChanged() noexcept;

protected:
    /** The kept state attributes: what the last restore carried. Replaced as a whole, never changed in
        place, so that a save can write from the map it took while another call publishes a new one. */
    using CarriedAttributes = std::map<String, String>;
    std::shared_ptr<const CarriedAttributes> extraAttributes = std::make_shared<const CarriedAttributes>();

    std::vector<std::pair<String, String>> presets;
    int32_t currentProgram = 0;
    int32_t lastLoadedProgram = -1;
    MemoryBlock presetChunk { 65536 };

    /** Adds the "Default" program when the list is empty. */
    void ensurePresets();

    float appliedOversamplingFactor = 1.0f;

public:
    /** The largest block length the host announced in prepareToPlay. */
    int64_t maxBlockSize = 32768;

protected:
    std::unique_ptr<dsp::Oversampling<float>> oversampler;

public:
    /** Processing rate as a multiple of the host rate (a power of two); 1 unless a derived class sets it.
        Other values run at the next lower power of two, at most maxOversamplingFactor; below 1 means 1. */
    int32_t oversamplingFactor = 1;

protected:
    /** Makes the frame loop call Processor's own updateCoefficients and processFrame, which the
        compiler then inlines; the frames, their order and the calls stay as they are. A final derived
        class calls this from its constructor. */
    template <typename Processor>
    void bindFrameLoop() noexcept
    {
        static_assert (std::is_base_of_v<AudioProcessorBrivant, Processor> && std::is_final_v<Processor>,
                       "only in a final class are its overrides the ones every call reaches");

        frameLoop = &runFramesOf<Processor>;
    }

private:
    //==============================================================================
    using FrameLoop = void (*) (AudioProcessorBrivant&, float*, float*, int, bool) noexcept;

    /** The per-frame loop: over this class, it calls the virtual operations; over a final class, that
        class's overrides directly. */
    template <typename Processor>
    static void runFrames (Processor& processor, float* left, float* right, int numFrames, bool stereo) noexcept;

    /** runFrames over Processor; over a final class, its overrides and what they call are compiled into
        the loop. */
    template <typename Processor>
    [[gnu::flatten]] static void
        runFramesOf (AudioProcessorBrivant& self, float* left, float* right, int numFrames, bool stereo) noexcept
    {
        runFrames (static_cast<Processor&> (self), left, right, numFrames, stereo);
    }

    void processOversampled (AudioBuffer<float>& buffer, int numSamples, bool stereo);

    /** Held by the state calls alone, briefly: a save reads the parameters and extraAttributes of one
        restore, not parts of two. The audio thread never takes it. */
    std::mutex stateLock;

    /** Channels and block length (before up-sampling) that the current oversampler was built for. */
    int oversamplerChannels = 0;
    int oversamplerBlockLength = 0;

    /** What processBlock runs the frames with: runFrames over this class, until a final class binds its own. */
    FrameLoop frameLoop = &runFramesOf<AudioProcessorBrivant>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorBrivant)
};

//==============================================================================
template <typename Processor>
void AudioProcessorBrivant::runFrames (Processor& processor,
                                       float* left,
                                       float* right,
                                       int numFrames,
                                       bool stereo) noexcept
{
    // The frame alone touches the counter: a local need not be read again after the per-frame calls,
    // and is written back every frame for whatever reads the field.
    auto counter = processor.controlRateCounter;

    for (int i = 0; i < numFrames; ++i)
    {
        auto l = left[i];

        // A NaN becomes silence, so that it cannot poison the derived processor's state.
        if (l < -30.0f)
            l = -30.0f;
        else if (l > 20.0f)
            l = 20.0f;
        else if (std::isnan (l))
            l = 0.0f;

        auto r = l;

        if (stereo)
        {
            r = right[i];

            if (r < -20.0f)
                r = -20.0f;
            else if (r > 20.0f)
                r = 20.0f;
            else if (std::isnan (r))
                r = 0.0f;
        }

        // Wraps instead of overflowing; nothing decides on the count.
        const auto sinceChange = processor.framesSinceChange.load (std::memory_order_relaxed);
        processor.framesSinceChange.store (static_cast<int32_t> (static_cast<uint32_t> (sinceChange) + 1u),
                                           std::memory_order_relaxed);
        counter = (counter + 1) & controlRateMask;
        processor.controlRateCounter = counter;

        if (processor.parametersChanged.load (std::memory_order_acquire) || counter == 0)
        {
            counter = 1;
            processor.controlRateCounter = counter;

            // Cleared before the update, so a raise that meets the update is seen by the next frame;
            // the acquire pairs with a raise that came after the test above.
            processor.parametersChanged.exchange (false, std::memory_order_acquire);
            processor.updateCoefficients();
        }

        const auto y = processor.processFrame ({ l, r });

        left[i] = y.left;

        if (stereo)
            right[i] = y.right;
    }
}

} // namespace juce
