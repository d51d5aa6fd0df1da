#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** Signal generators shared by the tests. */
namespace TestSignals
{

/** Zeros with one sample of the given amplitude at position. */
inline std::vector<float> impulse (int length, int position = 0, float amplitude = 1.0f)
{
    std::vector<float> signal (static_cast<size_t> (length), 0.0f);

    if (juce::isPositiveAndBelow (position, length))
        signal[static_cast<size_t> (position)] = amplitude;

    return signal;
}

/** amplitude * sin (2 pi cyclesPerSample (i - delay)) for i from 0 to length - 1. */
inline double sineAt (double i, double cyclesPerSample, double amplitude = 1.0, double delay = 0.0)
{
    return amplitude * std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (i - delay));
}

inline std::vector<float> sine (int length, double cyclesPerSample, float amplitude = 1.0f)
{
    std::vector<float> signal (static_cast<size_t> (length));

    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float> (sineAt (static_cast<double> (i), cyclesPerSample, amplitude));

    return signal;
}

/** Uniform noise in -amplitude to amplitude, the same for the same seed. */
inline std::vector<float> noise (int length, juce::int64 seed, float amplitude = 1.0f)
{
    juce::Random random (seed);
    std::vector<float> signal (static_cast<size_t> (length));

    for (auto& sample : signal)
        sample = amplitude * (random.nextFloat() * 2.0f - 1.0f);

    return signal;
}

/** Copies signal[start, start + buffer length) into one channel of buffer. */
inline void copyInto (juce::AudioBuffer<float>& buffer, int channel, const std::vector<float>& signal, int start = 0)
{
    buffer.copyFrom (channel, 0, signal.data() + start, buffer.getNumSamples());
}

} // namespace TestSignals
