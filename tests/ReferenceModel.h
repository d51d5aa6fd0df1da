#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <limits>

/**
    What the plug-in computes, frame by frame, written out from the frame's definition as one loop
    over plain fields: the input clamp, the control-rate update and the two conversion stages in
    their order, with the pair in float and the sums, the level ramp and the high-pass in double, all
    with denormals off.

    With powOnlyOnChange false, From Sample Delta calls pow on every frame, as the definition reads:
    tests hold the plug-in to that. With it true, pow runs only when the level in force moved, which
    gives the same bits: the tightest form, the benchmarks' baseline.
*/
template <bool powOnlyOnChange>
class FrameModel
{
public:
    /** What the model reads of the plug-in: its switches, the two float parameters in real units and
        the host's sample rate. */
    struct Inputs
    {
        std::array<bool, 4> switches {}; // To Mid-Side, From Mid-Side, To Sample Delta, From Sample Delta
        float clampLevelDb = 10.0f;
        float cornerHz = 10.0f;
        double sampleRate = 48000.0;
    };

    /** Runs one stereo block in place; raised stands for a raise of the plug-in's change flag before it. */
    void process (float* left, float* right, int numFrames, const Inputs& newInputs, bool raised = false) noexcept
    {
        const juce::ScopedNoDenormals noDenormals;
        inputs = newInputs;
        updatePending = updatePending || raised;

        for (int i = 0; i < numFrames; ++i)
        {
            const auto l = limitInput (left[i], -30.0f);
            const auto r = limitInput (right[i], -20.0f);

            counter = (counter + 1) & 0x3FFFF;

            if (updatePending || counter == 0)
            {
                counter = 1;
                updatePending = false;
                update();
            }

            const auto y = frame (l, r);
            left[i] = y.left;
            right[i] = y.right;
        }
    }

    void process (juce::AudioBuffer<float>& buffer, const Inputs& newInputs, bool raised = false) noexcept
    {
        process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), newInputs, raised);
    }

private:
    static float limitInput (float x, float lowest) noexcept
    {
        if (x < lowest)
            return lowest;

        if (x > 20.0f)
            return 20.0f;

        return std::isnan (x) ? 0.0f : x;
    }

    static double limitSum (double sum, double g) noexcept
    {
        auto q = sum / g;

        if (q > 1.0)
            q = 1.0;
        else if (q < -1.0)
            q = -1.0;

        return q * g;
    }

    bool isOn (size_t index) const noexcept { return inputs.switches[index]; }

    void update() noexcept
    {
        const auto rate = inputs.sampleRate;

        if (999.0 < rate && rate < 10000000001.0)
            lastValidRate = rate;

        const auto fs = lastValidRate;
        const auto w = static_cast<double> (inputs.cornerHz) * 6.283185958862305;
        const auto k = fs + fs;
        const auto n = 1.0 / (k + w);
        b0 = n * k;
        b1 = -b0;
        a1 = (k - w) * n;
        target = static_cast<double> (inputs.clampLevelDb);
        step = fs > 0.0 ? std::abs (target - current) / (fs * 0.01) : 1e20;
    }

    struct Pair
    {
        float left, right;
    };

    Pair frame (float l, float r) noexcept
    {
        auto m0 = l, m1 = r;

        if (isOn (0))
        {
            m0 = r + l;
            m1 = r - l;
        }
        else if (isOn (1))
        {
            m0 = r - l;
            m1 = r + l;
        }

        if (isOn (2))
        {
            const Pair out { (m0 - deltaLeft) * 3.1623f, (m1 - deltaRight) * 3.1623f };
            deltaLeft = m0;
            deltaRight = m1;
            return out;
        }

        if (! isOn (3))
            return { m0, m1 };

        sumLeft = sumLeft + static_cast<double> (m0 * 0.31623f);
        sumRight = sumRight + static_cast<double> (m1 * 0.31623f);
        target = static_cast<double> (inputs.clampLevelDb);

        if (target > current)
        {
            current = current + step;

            if (current > target)
                current = target;
        }
        else if (current > target)
        {
            current = current - step;

            if (target > current)
                current = target;
        }

        if (! powOnlyOnChange || ! (current == gainLevel))
        {
            gainLevel = current;
            gain = std::pow (10.0, current / 20.0);
        }

        const auto g = gain;
        sumLeft = limitSum (sumLeft, g);
        sumRight = limitSum (sumRight, g);

        const auto yl = (b0 * sumLeft + b1 * inputLeft) + a1 * outputLeft;
        const auto yr = (b0 * sumRight + b1 * inputRight) + a1 * outputRight;
        inputLeft = sumLeft;
        inputRight = sumRight;
        outputLeft = yl;
        outputRight = yr;
        return { static_cast<float> (yl), static_cast<float> (yr) };
    }

    Inputs inputs;
    bool updatePending = true;
    int counter = 0;
    double lastValidRate = 96000.0;
    float deltaLeft = 0.0f, deltaRight = 0.0f;
    double sumLeft = 0.0, sumRight = 0.0;
    double b0 = 0.0, b1 = 0.0, a1 = 0.0;
    double inputLeft = 0.0, inputRight = 0.0, outputLeft = 0.0, outputRight = 0.0;
    double target = 1.0, current = 1.0, step = 0.0;
    double gainLevel = std::numeric_limits<double>::quiet_NaN(), gain = 0.0;
};

/** The frame as defined, pow on every From Sample Delta frame. */
using ReferenceModel = FrameModel<false>;
