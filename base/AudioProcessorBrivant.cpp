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

    // At factor 1 every frame runs in place, also past the frame cap.
    if (frames == n || static_cast<int> (appliedOversamplingFactor) == 1)
    {
        if (n > 0 && buffer.getNumChannels() > 0)
            runFrames (buffer.getWritePointer (0), stereo ? buffer.getWritePointer (1) : nullptr, n, stereo);
    }
    else
    {
        processOversampled (buffer, n, stereo);
    }
}

void AudioProcessorBrivant::runFrames (float* left, float* right, int numFrames, bool stereo) noexcept
{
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
        const auto sinceChange = framesSinceChange.load (std::memory_order_relaxed);
        framesSinceChange.store (static_cast<int32_t> (static_cast<uint32_t> (sinceChange) + 1u),
                                 std::memory_order_relaxed);
        controlRateCounter = (controlRateCounter + 1) & controlRateMask;

        if (parametersChanged.load (std::memory_order_acquire) || controlRateCounter == 0)
        {
            controlRateCounter = 1;

            // Cleared before the update, so a raise that meets the update is seen by the next frame;
            // the acquire pairs with a raise that came after the test above.
            parametersChanged.exchange (false, std::memory_order_acquire);
            updateCoefficients();
        }

        const auto y = processFrame ({ l, r });

        left[i] = y.left;

        if (stereo)
            right[i] = y.right;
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
            runFrames (up.getChannelPointer (0), upStereo ? up.getChannelPointer (1) : nullptr, upFrames, upStereo);
        }

        oversampler->processSamplesDown (block);
    }
}

} // namespace juce
