#pragma once

#include "base/AudioProcessorBrivant.h"

/** A processor of the base alone: the framework's queries answered, frames passed through. Tests
    derive from it to record or change what they look at. */
class BaseTestProcessor : public juce::AudioProcessorBrivant
{
public:
    explicit BaseTestProcessor (const juce::AudioChannelSet& in = juce::AudioChannelSet::stereo(),
                                const juce::AudioChannelSet& out = juce::AudioChannelSet::stereo())
        : AudioProcessorBrivant (BusesProperties().withInput ("Input", in, true).withOutput ("Output", out, true))
    {
    }

    //==============================================================================
    const juce::String getName() const override { return "Test"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    //==============================================================================
    void updateCoefficients() override {}
    juce::StereoFrame processFrame (juce::StereoFrame input) override { return input; }
};
