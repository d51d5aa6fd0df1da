// Feeds arbitrary bytes to setStateInformation. A restore must never crash or read past the chunk
// (AddressSanitizer), must always raise parametersChanged, must leave every parameter inside 0..1, and
// a save of the result must restore to the same attributes.

#include "processor/PellomarAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
juce::StringArray namesOf (const juce::MemoryBlock& chunk,
                           juce::StringPairArray& parameterTexts,
                           const juce::AudioProcessor& processor)
{
    juce::StringArray names;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));

    if (xml == nullptr || ! xml->hasTagName ("settings"))
        __builtin_trap();

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameterTexts.set (withId->paramID, xml->getStringAttribute (withId->paramID));

    return names;
}

void checkRestored (PellomarAudioProcessor& processor)
{
    if (! processor.parametersChanged.load() || processor.framesSinceChange.load() != 0)
        __builtin_trap();

    for (auto* parameter : processor.getParameters())
    {
        const auto v = parameter->getValue();

        if (std::isnan (v) || v < 0.0f || v > 1.0f)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Created once and kept for the whole run, as a host keeps an instance across restores.
    static auto* restored = new PellomarAudioProcessor();
    static auto* reloaded = new PellomarAudioProcessor();

    const auto sizeInBytes = static_cast<int> (std::min (size, static_cast<size_t> (std::numeric_limits<int>::max())));

    restored->parametersChanged = false;
    restored->framesSinceChange = 99;
    restored->setStateInformation (data, sizeInBytes);
    checkRestored (*restored);

    juce::MemoryBlock first;
    restored->getStateInformation (first);

    reloaded->setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    checkRestored (*reloaded);

    juce::MemoryBlock second;
    reloaded->getStateInformation (second);

    juce::StringPairArray firstTexts, secondTexts;

    if (namesOf (first, firstTexts, *restored) != namesOf (second, secondTexts, *reloaded) || firstTexts != secondTexts)
        __builtin_trap();

    return 0;
}
