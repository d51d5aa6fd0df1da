#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace juce
{

/** Helpers of the "settings" state chunk of AudioProcessorBrivant. */
namespace StateChunk
{
    /** Attribute names and values in document order; a name may repeat. */
    using Attributes = std::vector<std::pair<String, String>>;

    /** The root element of a chunk: its tag and its start tag's attributes. */
    struct Element
    {
        String tagName;
        Attributes attributes;
    };

    /** Index of the first path token that the "daw" text keeps, out of numTokens: the last half. */
    int firstHostToken (int numTokens) noexcept;

    /** The "daw" text of a host executable's path: its last half of tokens, joined by slashes. */
    String hostText (const String& hostPath);

    /** The "%.4f" text of a normalised value, always with a decimal point. */
    String formatValue (double value);

    /** Whether the framework's XML parser reads a text without fault: it steps over the end of a text that
        ends inside a hexadecimal character reference, such as "&#x1F", and its entity expansion can
        recurse without end on a document type declaration. */
    bool isSafeForXmlParser (const String& text);

    /** The XML text of a chunk, or nothing when the chunk is rejected before its text is read: a bad
        header, malformed UTF-8, or text that the framework's XML parser cannot read safely. Reads no
        byte past sizeInBytes. */
    std::optional<String> textOf (const void* data, int sizeInBytes);

    /** The outer element of an XML text as the framework's XmlDocument::getDocumentElement (true) reads
        it (the same acceptance, tag and attributes, repeated names kept), or nothing when it rejects the
        text; time linear in the text. For texts that textOf passes. */
    std::optional<Element> readRoot (const String& text);

    /** The root element of a chunk: readRoot of its textOf. */
    std::optional<Element> parse (const void* data, int sizeInBytes);

    /** Replaces destData with the chunk of one element carrying the attributes in order,
        byte for byte what the framework's copyXmlToBinary writes for it; time linear in the chunk's size. */
    void write (const Attributes& attributes, MemoryBlock& destData, const String& tagName = "settings");
} // namespace StateChunk

} // namespace juce
