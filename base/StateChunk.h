#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace juce
{

/** Helpers of the "settings" state chunk of AudioProcessorBrivant. */
namespace StateChunk
{
    /** Index of the first path token that the "daw" text keeps, out of numTokens: the last half. */
    int firstHostToken (int numTokens) noexcept;

    /** The "daw" text of a host executable's path: its last half of tokens, joined by slashes. */
    String hostText (const String& hostPath);

    /** The "%.4f" text of a normalised value, always with a decimal point. */
    String formatValue (double value);

    /** The root element of a chunk, its tag and attributes without content, or null when the chunk is
        rejected. Reads no byte past sizeInBytes. */
    std::unique_ptr<XmlElement> parse (const void* data, int sizeInBytes);
} // namespace StateChunk

} // namespace juce
