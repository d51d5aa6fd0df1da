#include "base/AudioProcessorBrivant.h"

#include <cmath>

namespace juce
{

//==============================================================================
AudioProcessorBrivant::AudioProcessorBrivant (const BusesProperties& ioLayouts) : AudioProcessor (ioLayouts) {}

AudioProcessorBrivant::~AudioProcessorBrivant() = default;

void AudioProcessorBrivant::raiseParametersChanged() noexcept
{
    parametersChanged.store (true, std::memory_order_release);
    framesSinceChange.store (0, std::memory_order_relaxed);
}

//==============================================================================
void AudioProcessorBrivant::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    maxBlockSize = static_cast<int64_t> (maximumExpectedSamplesPerBlock);
    raiseParametersChanged();
}

void AudioProcessorBrivant::releaseResources() {}

void AudioProcessorBrivant::beginBlock (AudioBuffer<float>&, int) {}

//==============================================================================
void AudioProcessorBrivant::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    const ScopedNoDenormals noDenormals;

    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();

    updateOversampling (buffer.getNumChannels());

    auto frames = static_cast<int> (std::roundf (appliedOversamplingFactor * static_cast<float> (n)));
    frames = jmin (frames, maxFramesPerBlock);

    // A buffer with fewer channels than the output bus has nothing to clear past its end.
    for (auto channel = ins; channel < jmin (outs, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, n);

    const auto stereo = outs >= 2 && buffer.getNumChannels() >= 2;

    beginBlock (buffer, frames);

    // At factor 1 every frame runs in place, also past the frame cap; above it every block goes
    // through the oversampler, whatever the cap made of its frame count.
    if (static_cast<int> (appliedOversamplingFactor) == 1)
    {
        if (n > 0 && buffer.getNumChannels() > 0)
            frameLoop (*this, buffer.getWritePointer (0), stereo ? buffer.getWritePointer (1) : nullptr, n, stereo);
    }
    else
    {
        processOversampled (buffer, n, stereo);
    }
}

//==============================================================================
namespace
{
    // The stages double the rate, so a factor runs at the next lower power of two, from 1 up to the
    // largest the framework's oversampler builds.
    int oversamplingFactorToApply (int32_t requested) noexcept
    {
        auto factor = 1;

        while (factor < AudioProcessorBrivant::maxOversamplingFactor && factor * 2 <= requested)
            factor *= 2;

        return factor;
    }
} // namespace

void AudioProcessorBrivant::updateOversampling (int numChannels)
{
    const auto factor = oversamplingFactorToApply (oversamplingFactor);
    const auto applied = static_cast<int> (appliedOversamplingFactor);

    // A block with more channels than the stages were built for would overrun them.
    const auto needsMoreChannels = applied > 1 && numChannels > oversamplerChannels;

    if (factor == applied && ! needsMoreChannels)
        return;

    appliedOversamplingFactor = static_cast<float> (factor);
    oversampler.reset();

    size_t order = 0;

    for (auto f = factor; f > 1; f /= 2)
        ++order;

    oversamplerChannels = jmax (1, numChannels);
    oversamplerBlockLength = static_cast<int> (jlimit<int64_t> (1, maxFramesPerBlock, maxBlockSize));

    oversampler = std::make_unique<dsp::Oversampling<float>> (static_cast<size_t> (oversamplerChannels),
                                                              order,
                                                              dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                              true,
                                                              false);
    oversampler->reset();
    oversampler->initProcessing (static_cast<size_t> (oversamplerBlockLength));
    setLatencySamples (static_cast<int> (oversampler->getLatencyInSamples()));
}

void AudioProcessorBrivant::processOversampled (AudioBuffer<float>& buffer, int numSamples, bool stereo)
{
    const auto numChannels = buffer.getNumChannels();

    if (oversampler == nullptr || numChannels <= 0 || numChannels > oversamplerChannels)
        return;

    // Blocks longer than the stages were built for run in pieces of the built length.
    for (auto start = 0; start < numSamples; start += oversamplerBlockLength)
    {
        dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                      static_cast<size_t> (numChannels),
                                      static_cast<size_t> (start),
                                      static_cast<size_t> (jmin (oversamplerBlockLength, numSamples - start)));
        auto up = oversampler->processSamplesUp (block);
        const auto upFrames = static_cast<int> (up.getNumSamples());

        if (upFrames > 0 && up.getNumChannels() > 0)
        {
            const auto upStereo = stereo && up.getNumChannels() >= 2;
            auto* const upRight = upStereo ? up.getChannelPointer (1) : nullptr;
            frameLoop (*this, up.getChannelPointer (0), upRight, upFrames, upStereo);
        }

        oversampler->processSamplesDown (block);
    }
}

} // namespace juce
