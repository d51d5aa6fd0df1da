#include "host/PluginHosts.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

/*
    VST3 states whose trailer is damaged. The binding puts its private section after the plug-in's
    chunk: a zero word, a tree with the bypass setting, the tree's size and the identifier
    "JUCEPrivateData". A restore of a damaged trailer returns at once and keeps the chunk's settings;
    only the bypass setting may be lost.
*/

namespace
{
using Settings = std::array<float, 6>;

// Values that a save writes to four decimals and a restore reads back exactly.
const Settings savedSettings { 1.0f, 0.0f, 1.0f, 0.0f, 0.625f, 0.375f };
const Settings otherSettings { 0.0f, 1.0f, 0.0f, 1.0f, 0.125f, 0.875f };

constexpr int bypassIndex = 6;

const char* const identifier = "JUCEPrivateData";
constexpr size_t identifierSize = 15;

/** A state taken apart: the plug-in's chunk and the binding's private tree. */
struct StateParts
{
    juce::MemoryBlock pluginChunk, tree;
};

std::optional<StateParts> split (const juce::MemoryBlock& state)
{
    if (state.getSize() < identifierSize + 16)
        return {};

    const auto sizeWordOffset = state.getSize() - identifierSize - 8;
    const auto treeSize = static_cast<size_t> (
        juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (state.getData(), sizeWordOffset)));

    if (treeSize + 8 > sizeWordOffset)
        return {};

    const auto treeOffset = sizeWordOffset - treeSize;
    const auto* bytes = static_cast<const char*> (state.getData());
    return StateParts { { bytes, treeOffset - 8 }, { bytes + treeOffset, treeSize } };
}

/** A state as the binding writes it, with the given size word. */
juce::MemoryBlock join (const juce::MemoryBlock& pluginChunk, const juce::MemoryBlock& tree, juce::uint64 sizeWord)
{
    juce::MemoryOutputStream out;
    out.write (pluginChunk.getData(), pluginChunk.getSize());
    out.writeInt64 (0);
    out.write (tree.getData(), tree.getSize());
    out.writeInt64 (static_cast<juce::int64> (sizeWord));
    out << identifier;
    return out.getMemoryBlock();
}

/** A private tree with the bypass property, its counts written as the given compressed-int bytes. */
juce::MemoryBlock makeTree (std::initializer_list<juce::uint8> propertyCount,
                            std::initializer_list<juce::uint8> bypassValue,
                            std::initializer_list<juce::uint8> childCount)
{
    juce::MemoryOutputStream out;
    const auto writeBytes = [&out] (std::initializer_list<juce::uint8> bytes)
    {
        for (const auto byte : bytes)
            out.writeByte (static_cast<char> (byte));
    };

    out.write (identifier, identifierSize + 1);
    writeBytes (propertyCount);
    out.write ("Bypass", 7);
    writeBytes (bypassValue);
    writeBytes (childCount);
    return out.getMemoryBlock();
}

const std::initializer_list<juce::uint8> one { 1, 1 }, none { 0 }, huge { 4, 0xff, 0xff, 0xff, 0x7f };
const std::initializer_list<juce::uint8> bypassOn { 1, 1, 2 }, bypassOff { 1, 1, 3 };

//==============================================================================
/** Ends the process with a message when a scope does not finish in time, so that a hang fails the
    run instead of stalling it. */
class Watchdog
{
public:
    explicit Watchdog (std::string whatToName)
        : what (std::move (whatToName)),
          thread (
              [this]
              {
                  std::unique_lock lock (mutex);

                  if (! finished.wait_for (lock, std::chrono::seconds (60), [this] { return done; }))
                  {
                      std::fprintf (stderr, "\nFAILED: %s did not return within 60 s\n", what.c_str());
                      std::fflush (stderr);
                      std::_Exit (1);
                  }
              })
    {
    }

    ~Watchdog()
    {
        {
            const std::scoped_lock lock (mutex);
            done = true;
        }

        finished.notify_one();
        thread.join();
    }

private:
    std::string what;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

//==============================================================================
class Vst3DamagedStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = PluginHosts::createHostedPlugin (PluginHosts::Format::vst3);
        ASSERT_NE (plugin, nullptr);
        ASSERT_GT (plugin->getNumParameters(), bypassIndex);

        apply (savedSettings, true);
        state = plugin->getStateChunk();

        const auto parts = split (state);
        ASSERT_TRUE (parts.has_value()) << state.getSize() << " bytes";
        pluginChunk = parts->pluginChunk;
        tree = parts->tree;

        // The layout as read here is the one the binding wrote.
        ASSERT_EQ (join (pluginChunk, tree, tree.getSize()), state);
        ASSERT_EQ (tree, makeTree (one, bypassOn, none));
    }

    void apply (const Settings& settings, bool bypassed)
    {
        for (size_t i = 0; i < settings.size(); ++i)
            plugin->setParameter (static_cast<int> (i), settings[i]);

        plugin->setParameter (bypassIndex, bypassed ? 1.0f : 0.0f);
    }

    Settings getSettings()
    {
        Settings settings {};

        for (size_t i = 0; i < settings.size(); ++i)
            settings[i] = plugin->getParameter (static_cast<int> (i));

        return settings;
    }

    bool isBypassed() { return plugin->getParameter (bypassIndex) >= 0.5f; }

    /** Restores a state over the other settings and the given bypass, under a watchdog. */
    void restore (const juce::MemoryBlock& stateToRestore, bool bypassedBefore, const std::string& what)
    {
        apply (otherSettings, bypassedBefore);
        const Watchdog watchdog ("restoring a state with " + what);
        plugin->setStateChunk (stateToRestore);
    }

    std::unique_ptr<PluginHosts::HostedPlugin> plugin;
    juce::MemoryBlock state, pluginChunk, tree;
};
} // namespace

//==============================================================================
TEST_F (Vst3DamagedStateTest, IntactStateRestoresTheSettingsAndBypassEitherWay)
{
    for (const auto bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "not bypassed");
        apply (savedSettings, bypassed);
        const auto intact = plugin->getStateChunk();

        restore (intact, ! bypassed, "an intact trailer");
        EXPECT_EQ (getSettings(), savedSettings);
        EXPECT_EQ (isBypassed(), bypassed);
    }
}

// No flip of the size word leaves a usable private section: the settings come from the chunk and the
// bypass stays as it was.
TEST_F (Vst3DamagedStateTest, EveryBitFlipOfTheSizeWordKeepsTheSettings)
{
    for (int bit = 0; bit < 64; ++bit)
    {
        const auto what = "bit " + std::to_string (bit) + " of the size word flipped";
        SCOPED_TRACE (what);
        restore (join (pluginChunk, tree, tree.getSize() ^ (juce::uint64 { 1 } << bit)), false, what);
        EXPECT_EQ (getSettings(), savedSettings);
        EXPECT_FALSE (isBypassed());
    }
}

TEST_F (Vst3DamagedStateTest, DamagedTrailersReturnAndKeepTheSettings)
{
    juce::MemoryOutputStream sizeAndIdentifier;
    sizeAndIdentifier.writeInt64 (0x100000);
    sizeAndIdentifier << identifier;

    // A child count written in two bytes makes an even-sized tree. A size word one too large for it
    // moves the zero word back onto the chunk's terminating null, so that it still reads as zero, and
    // the tree's start onto the zero word's last byte.
    const auto evenTree = makeTree (one, bypassOff, { 1, 0 });

    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        bool settingsRestored;
        bool bypassedBefore;
        std::optional<bool> bypassedAfter; // none: the damage may lose it
    };

    const auto withTree = [this] (const juce::MemoryBlock& t) { return join (pluginChunk, t, t.getSize()); };

    const Case cases[] {
        { "size word 0x7fffffff", join (pluginChunk, tree, 0x7fffffff), true, false, false },
        { "23 bytes: size 0x100000 and the identifier", sizeAndIdentifier.getMemoryBlock(), false, false, false },
        { "a huge property count", withTree (makeTree (huge, bypassOn, none)), true, false, {} },
        { "a huge child count", withTree (makeTree (one, bypassOn, huge)), true, false, {} },
        { "a huge array count as the bypass value",
          withTree (makeTree (one, { 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f }, none)),
          true,
          false,
          {} },
        { "an even-sized tree", withTree (evenTree), true, true, false },
        { "an even-sized tree's size one too large",
          join (pluginChunk, evenTree, evenTree.getSize() + 1),
          true,
          true,
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (c.state, c.bypassedBefore, c.what);
        EXPECT_EQ (getSettings(), c.settingsRestored ? savedSettings : otherSettings);

        if (c.bypassedAfter.has_value())
        {
            EXPECT_EQ (isBypassed(), *c.bypassedAfter);
        }
    }
}

// Random damage anywhere in the trailer. Outside the tree the private section is unusable or not
// found, so the bypass stays as it was; inside it, the tree may lose the bypass.
TEST_F (Vst3DamagedStateTest, RandomTrailerDamageKeepsTheSettings)
{
    struct Region
    {
        const char* name;
        size_t offset, size;
        bool keepsBypass;
    };

    const auto zeroWordOffset = pluginChunk.getSize();
    const Region regions[] {
        { "zero word", zeroWordOffset, 8, true },
        { "tree", zeroWordOffset + 8, tree.getSize(), false },
        { "size word", zeroWordOffset + 8 + tree.getSize(), 8, true },
        { "identifier", state.getSize() - identifierSize, identifierSize, true },
    };

    for (const auto seed : { 1u, 2u, 3u })
    {
        std::mt19937 random (seed);

        for (int n = 0; n < 100; ++n)
        {
            const auto& region = regions[random() % std::size (regions)];
            auto damaged = state;
            auto* bytes = static_cast<juce::uint8*> (damaged.getData()) + region.offset;
            const auto numDamaged = 1 + random() % 4;

            for (size_t i = 0; i < numDamaged; ++i)
            {
                const auto changes = random() % 2 == 0 ? 1u << (random() % 8) : 1u + random() % 255;
                bytes[random() % region.size] ^= static_cast<juce::uint8> (changes);
            }

            if (damaged == state)
                continue;

            const auto what = std::string (region.name) + " damaged (seed " + std::to_string (seed) + ", case "
                              + std::to_string (n) + ")";
            SCOPED_TRACE (what);
            restore (damaged, false, what);
            ASSERT_EQ (getSettings(), savedSettings);

            if (region.keepsBypass)
            {
                ASSERT_FALSE (isBypassed());
            }
        }
    }
}
