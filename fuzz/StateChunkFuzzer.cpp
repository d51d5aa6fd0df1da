// Feeds arbitrary bytes to setStateInformation. A restore must never crash or read past the chunk
// (AddressSanitizer), must always raise parametersChanged, must leave every parameter inside 0..1, and
// a save of the result must restore to the same attributes. The chunk's root element must read as the
// framework's XML parser reads it.

#include "base/StateChunk.h"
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
    const auto element = juce::StateChunk::parse (chunk.getData(), static_cast<int> (chunk.getSize()));

    if (! element.has_value() || element->tagName != "settings")
        __builtin_trap();

    juce::StringArray names;

    for (const auto& attribute : element->attributes)
        names.add (attribute.first);

    for (auto* parameter : processor.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            const auto& attributes = element->attributes;
            const auto found = std::find_if (
                attributes.begin(), attributes.end(), [withId] (const auto& a) { return a.first == withId->paramID; });
            parameterTexts.set (withId->paramID, found != attributes.end() ? found->second : juce::String());
        }
    }

    return names;
}

/** The root as the framework's parser reads it and as the chunk reader reads it, both written out by the
    framework's writer and by the chunk writer: the same bytes, or both rejected. The framework's reader
    grows each value one piece at a time, so this runs on inputs of a size that it reads quickly. */
void checkReadAsTheFramework (const uint8_t* data, int sizeInBytes)
{
    constexpr size_t largestCompared = 65536;
    const auto text = juce::StateChunk::textOf (data, sizeInBytes);

    if (! text.has_value() || text->getNumBytesAsUTF8() > largestCompared)
        return;

    const auto theirs = juce::XmlDocument (*text).getDocumentElement (true);
    const auto ours = juce::StateChunk::readRoot (*text);

    if ((theirs == nullptr) != (! ours.has_value()))
        __builtin_trap();

    if (theirs == nullptr)
        return;

    juce::MemoryBlock theirBytes, ourBytes;
    juce::AudioProcessor::copyXmlToBinary (*theirs, theirBytes);
    juce::StateChunk::write (ours->attributes, ourBytes, ours->tagName);

    if (theirBytes != ourBytes)
        __builtin_trap();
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
    checkReadAsTheFramework (data, sizeInBytes);

    restored->setStateInformation (data, sizeInBytes);
    checkRestored (*restored);

    juce::MemoryBlock first;
    restored->getStateInformation (first);
    checkReadAsTheFramework (static_cast<const uint8_t*> (first.getData()), static_cast<int> (first.getSize()));

    reloaded->setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    checkRestored (*reloaded);

    juce::MemoryBlock second;
    reloaded->getStateInformation (second);

    juce::StringPairArray firstTexts, secondTexts;

    if (namesOf (first, firstTexts, *restored) != namesOf (second, secondTexts, *reloaded) || firstTexts != secondTexts)
        __builtin_trap();

    return 0;
}
