// Writes the fuzzer's seed corpus into the first directory given, and a chunk carrying 40,000 attributes
// into the second.

#include "processor/PellomarAudioProcessor.h"

#include <cstdio>

namespace
{
juce::MemoryBlock chunkOf (const juce::String& text, int length)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    out.writeInt (length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return chunk;
}

juce::MemoryBlock saved (PellomarAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

bool writeSeeds (const char* path, const juce::Array<juce::MemoryBlock>& seeds)
{
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    if (! directory.createDirectory())
        return false;

    for (int i = 0; i < seeds.size(); ++i)
        if (! directory.getChildFile ("seed-" + juce::String (i + 1) + ".chunk")
                  .replaceWithData (seeds[i].getData(), seeds[i].getSize()))
            return false;

    std::printf ("%d seeds in %s\n", seeds.size(), directory.getFullPathName().toRawUTF8());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <seed directory> <large seed directory>\n", argv[0]);
        return 2;
    }

    PellomarAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);

    juce::Array<juce::MemoryBlock> seeds;
    seeds.add (saved (processor));

    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const auto carried = header
                         + "<settings toms=\"1.0000\" clamplev=\"0.1235\" highpass=\"-0.25\" TOMS=\"1\" Zoom=\"1\" "
                           "mode2=\"3\" empty=\"\" note=\"a &amp; b &lt;c&gt; caf&#233;&#10;\"/>";
    seeds.add (chunkOf (carried, carried.getNumBytesAsUTF8()));

    processor.setStateInformation (seeds.getLast().getData(), static_cast<int> (seeds.getLast().getSize()));
    seeds.add (saved (processor));

    const auto children = header + "<SETTINGS fromdelt=\"1\" highpass=\"nan\"><child a=\"1\"/>text</SETTINGS>";
    seeds.add (chunkOf (children, children.getNumBytesAsUTF8() + 100));

    // Many attributes that no parameter claims, as a damaged or foreign project may carry.
    juce::MemoryOutputStream many;
    many << header << "<settings clamplev=\"0.2500\"";

    for (int i = 0; i < 40000; ++i)
        many << " a" << i << "=\"" << i << "\"";

    many << "/>";

    juce::Array<juce::MemoryBlock> large;
    large.add (chunkOf (many.toUTF8(), static_cast<int> (many.getDataSize())));

    return writeSeeds (argv[1], seeds) && writeSeeds (argv[2], large) ? 0 : 1;
}
