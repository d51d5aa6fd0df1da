#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

/** State chunks made by hand, byte for byte, without the plug-in's own writer. */
namespace TestChunks
{

constexpr auto declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** A chunk around text: magic, length (the text's own unless given), the text's bytes and a zero byte. */
inline juce::MemoryBlock chunkOf (const std::string& text, int64_t length = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (length >= 0 ? length : static_cast<int64_t> (text.size())));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

/** A "settings" element with the given attributes, then count more that no parameter claims:
    prefix0="prefix value 0", prefix1="prefix value 1" and so on. */
inline std::string settingsCarrying (const std::string& attributes, int count, const std::string& prefix)
{
    auto text = std::string (declaration) + "<settings " + attributes;

    for (int i = 0; i < count; ++i)
        text += " " + prefix + std::to_string (i) + "=\"" + prefix + " value " + std::to_string (i) + "\"";

    return text + "/>";
}

} // namespace TestChunks
