#include "processor/PellomarAudioProcessor.h"

#include "editor/PellomarAudioProcessorEditor.h"
#include "processor/PluginIdentity.h"

#include <cmath>

namespace
{
constexpr float toDeltaGain = 3.1623f;
constexpr float fromDeltaGain = 0.31623f;
constexpr double twoPi = 6.283185958862305; // the float 6.283186f, as the corner has always used
constexpr double rampSeconds = 0.01;

juce::AudioParameterBool* makeSwitch (const char* id, const char* name)
{
    return new juce::AudioParameterBool (juce::ParameterID { id, 0 }, name, false);
}
} // namespace

//==============================================================================
PellomarAudioProcessor::PellomarAudioProcessor()
    : AudioProcessorBrivant (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    addParameter (toMidSide = makeSwitch ("toms", "To Mid-Side"));
    addParameter (fromMidSide = makeSwitch ("fromms", "From Mid-Side"));
    addParameter (toSampleDelta = makeSwitch ("todelta", "To Sample Delta"));
    addParameter (fromSampleDelta = makeSwitch ("fromdelt", "From Sample Delta"));
    addParameter (clampLevel = new juce::AudioParameterFloatBrivant (
                      "clamplev", "Soft-clamp Level", -10.0f, 30.0f, 0.5f, juce::ParameterKind::signedLinear, "dB"));
    addParameter (dcRemover = new juce::AudioParameterFloatBrivant (
                      "highpass", "DC Remover", 1.0f, 100.0f, 0.5f, juce::ParameterKind::frequency, "Hz"));

    modeSwitches = { toMidSide, fromMidSide, toSampleDelta, fromSampleDelta };

    // A new level or corner, from a host or the editor, takes effect from the next frame.
    for (auto* parameter : { clampLevel, dcRemover })
        parameter->onValueChange = [this] { raiseParametersChanged(); };

    bindFrameLoop<PellomarAudioProcessor>();
}

PellomarAudioProcessor::~PellomarAudioProcessor() = default;

//==============================================================================
const juce::String PellomarAudioProcessor::getName() const { return PluginIdentity::name; }

void PellomarAudioProcessor::prepareToPlay (double, int) {}

void PellomarAudioProcessor::releaseResources() {}

double PellomarAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool PellomarAudioProcessor::acceptsMidi() const { return false; }

bool PellomarAudioProcessor::producesMidi() const { return false; }

bool PellomarAudioProcessor::isMidiEffect() const { return false; }

bool PellomarAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessorEditor* PellomarAudioProcessor::createEditor() { return new PellomarAudioProcessorEditor (*this); }

bool PellomarAudioProcessor::hasEditor() const { return true; }

//==============================================================================
int PellomarAudioProcessor::getNumPrograms() { return 1; }

int PellomarAudioProcessor::getCurrentProgram() { return 0; }

void PellomarAudioProcessor::setCurrentProgram (int) {}

const juce::String PellomarAudioProcessor::getProgramName (int) { return {}; }

void PellomarAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void PellomarAudioProcessor::updateCoefficients()
{
    const auto rate = getSampleRate();

    if (999.0 < rate && rate < 10000000001.0)
        lastValidSampleRate = rate;

    valuesInForce = { clampLevel->get(), dcRemover->get() };

    const auto fs = static_cast<double> (oversamplingFactor) * lastValidSampleRate;
    const auto fc = static_cast<double> (dcRemover->getRealValue (valuesInForce.corner));

    const auto w = fc * twoPi;
    const auto k = fs + fs;
    const auto n = 1.0 / (k + w);
    dcFilter.b0 = n * k;
    dcFilter.b1 = -dcFilter.b0;
    dcFilter.a1 = (k - w) * n;

    levelRamp.target = static_cast<double> (clampLevel->getRealValue (valuesInForce.level));
    levelRamp.step = fs > 0.0 ? std::abs (levelRamp.target - levelRamp.current) / (fs * rampSeconds) : 1e20;
}

juce::StereoFrame PellomarAudioProcessor::processFrame (juce::StereoFrame input)
{
    const auto l = input.left;
    const auto r = input.right;
    const auto sum = r + l;
    const auto difference = r - l;

    float m0 = l, m1 = r;

    if (modeSwitches[0]->get())
    {
        m0 = sum;
        m1 = difference;
    }
    else if (modeSwitches[1]->get())
    {
        m0 = difference;
        m1 = sum;
    }

    if (modeSwitches[2]->get())
    {
        const auto out0 = (m0 - deltaMemory.left) * toDeltaGain;
        const auto out1 = (m1 - deltaMemory.right) * toDeltaGain;
        deltaMemory = { m0, m1 };
        return { out0, out1 };
    }

    if (! modeSwitches[3]->get())
        return { m0, m1 };

    levelRamp.target = static_cast<double> (clampLevel->getRealValue());

    if (levelRamp.target > levelRamp.current)
    {
        levelRamp.current = levelRamp.current + levelRamp.step;

        if (levelRamp.current > levelRamp.target)
            levelRamp.current = levelRamp.target;
    }
    else if (levelRamp.current > levelRamp.target)
    {
        levelRamp.current = levelRamp.current - levelRamp.step;

        if (levelRamp.target > levelRamp.current)
            levelRamp.current = levelRamp.target;
    }

    // The level rests between ramps, so pow runs only when it moved. A NaN level never compares
    // equal and so gets pow's answer on every frame; -0 and +0 share the gain 1.
    if (! (levelRamp.current == levelRamp.gainLevel))
    {
        levelRamp.gainLevel = levelRamp.current;
        levelRamp.gain = std::pow (10.0, levelRamp.current / 20.0);
    }

    // Each channel goes from its sum to its output before the other starts (the two share only the
    // gain and the coefficients, so the values are the same in any order). Written so, every state
    // field is read as singly as it was written: a paired read of two fields written singly in the
    // last frame would wait for both writes to reach the cache.
    const auto channel =
        [this, g = levelRamp.gain] (float m, double& total, double& previousInput, double& previousOutput)
    {
        auto q = (total + static_cast<double> (m * fromDeltaGain)) / g;

        if (q > 1.0)
            q = 1.0;
        else if (q < -1.0)
            q = -1.0;

        const auto x = q * g;
        const auto y = (dcFilter.b0 * x + dcFilter.b1 * previousInput) + dcFilter.a1 * previousOutput;
        total = x;
        previousInput = x;
        previousOutput = y;
        return static_cast<float> (y);
    };

    const auto left = channel (m0, accumulator.left, dcFilter.previousInput.left, dcFilter.previousOutput.left);
    const auto right = channel (m1, accumulator.right, dcFilter.previousInput.right, dcFilter.previousOutput.right);
    return { left, right };
}

void PellomarAudioProcessor::beginBlock (juce::AudioBuffer<float>&, int)
{
    // Two threads setting one knob at once can leave the later change without its raise; a value that
    // differs from the one in force takes effect from this block's first frame all the same.
    if (clampLevel->get() != valuesInForce.level || dcRemover->get() != valuesInForce.corner)
        raiseParametersChanged();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PellomarAudioProcessor(); }
