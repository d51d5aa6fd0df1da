// Writes the fuzzer's seed corpus into the first directory given, and a chunk carrying 40,000 attributes
// into the second.

#include "processor/PellomarAudioProcessor.h"
#include "tests/TestChunks.h"

#include <cstdio>

namespace
{
using TestChunks::chunkOf;
using TestChunks::declaration;

// Returns the processor's state chunk as it stands now.
juce::MemoryBlock saved (PellomarAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

// The path is taken relative to the working directory. Files are named seed-1.chunk onward, and
// the first failed write stops the function.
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
    // Exactly two directories are required; misuse returns 2.
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <seed directory> <large seed directory>\n", argv[0]);
        return 2;
    }

    PellomarAudioProcessor processor;
    // Sets a sample rate and block size before any state is saved.
    processor.setRateAndBufferSizeDetails (48000.0, 512);

    juce::Array<juce::MemoryBlock> seeds;
    seeds.add (saved (processor));

    // Mixes known ids, ids that differ only in case, unknown names, an empty value and entity
    // references.
    const auto carried = std::string (declaration)
                         + "<settings toms=\"1.0000\" clamplev=\"0.1235\" highpass=\"-0.25\" TOMS=\"1\" Zoom=\"1\" "
                           "mode2=\"3\" empty=\"\" note=\"a &amp; b &lt;c&gt; caf&#233;&#10;\"/>";
    seeds.add (chunkOf (carried));

    // Seed three is the processor's own re-save after restoring seed two.
    processor.setStateInformation (seeds.getLast().getData(), static_cast<int> (seeds.getLast().getSize()));
    seeds.add (saved (processor));

    const auto children =
        std::string (declaration) + "<SETTINGS fromdelt=\"1\" highpass=\"nan\"><child a=\"1\"/>text</SETTINGS>";
    // An uppercase root with a child element, text and a nan value, passed with a length 100 bytes
    // beyond the text.
    seeds.add (chunkOf (children, static_cast<int64_t> (children.size()) + 100));

    // Many attributes that no parameter claims, as a damaged or foreign project may carry.
    juce::Array<juce::MemoryBlock> large;
    large.add (chunkOf (TestChunks::settingsCarrying ("clamplev=\"0.2500\"", 40000, "a")));

    // The && means the large seed is not written if the first directory fails. The program returns
    // 0 only when both directories succeed.
    return writeSeeds (argv[1], seeds) && writeSeeds (argv[2], large) ? 0 : 1;
}
