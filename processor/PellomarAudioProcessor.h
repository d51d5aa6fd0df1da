#pragma once

#include "base/AudioParameterFloatBrivant.h"
#include "base/AudioProcessorBrivant.h"

#include <array>
#include <limits>

/**
    The product: To and From Mid-Side, To and From Sample Delta with a ramped level clamp and a
    DC-removing high-pass, one stereo frame at a time.
*/
class PellomarAudioProcessor final : public juce::AudioProcessorBrivant
{
public:
    //==============================================================================
    PellomarAudioProcessor();
    ~PellomarAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void updateCoefficients() override;
    juce::StereoFrame processFrame (juce::StereoFrame input) override;
    void beginBlock (juce::AudioBuffer<float>& buffer, int numFrames) override;

    //==============================================================================
    juce::AudioParameterBool* toMidSide = nullptr;
    juce::AudioParameterBool* fromMidSide = nullptr;
    juce::AudioParameterBool* toSampleDelta = nullptr;
    juce::AudioParameterBool* fromSampleDelta = nullptr;
    juce::AudioParameterFloatBrivant* clampLevel = nullptr;
    juce::AudioParameterFloatBrivant* dcRemover = nullptr;

    struct FloatPair
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    struct DoublePair
    {
        double left = 0.0;
        double right = 0.0;
    };

    /** The pair To Sample Delta saw in its last frame. */
    FloatPair deltaMemory;

    /** The running sums of From Sample Delta. */
    DoublePair accumulator;

    /** toMidSide, fromMidSide, toSampleDelta, fromSampleDelta: the partner of entry i is entry i ^ 1. */
    std::array<juce::AudioParameterBool*, 4> modeSwitches {};

    /** First-order high-pass: coefficients and per-channel history. */
    struct DcFilter
    {
        double b0 = 0.0;
        double b1 = 0.0;
        double a1 = 0.0;
        DoublePair previousOutput;
        DoublePair previousInput;
    };

    DcFilter dcFilter;

    /** The clamp level in dB as it moves toward the parameter's value. */
    struct LevelRamp
    {
        double target = 1.0;
        double current = 1.0;
        double step = 0.0;

        /** The level that gain was computed for (NaN until the first frame) and 10^(level / 20). */
        double gainLevel = std::numeric_limits<double>::quiet_NaN();
        double gain = 0.0;
    };

    LevelRamp levelRamp;

    /** The normalised level and corner that the last coefficient update used (NaN before the first);
        touched by the audio thread alone. */
    struct ValuesInForce
    {
        float level = std::numeric_limits<float>::quiet_NaN();
        float corner = std::numeric_limits<float>::quiet_NaN();
    };

    ValuesInForce valuesInForce;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PellomarAudioProcessor)
};
