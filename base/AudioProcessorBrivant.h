#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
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
    std::map<String, String> extraAttributes;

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

private:
    //==============================================================================
    void runFrames (float* left, float* right, int numFrames, bool stereo) noexcept;
    void processOversampled (AudioBuffer<float>& buffer, int numSamples, bool stereo);

    /** Channels and block length (before up-sampling) that the current oversampler was built for. */
    int oversamplerChannels = 0;
    int oversamplerBlockLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorBrivant)
};

} // namespace juce
