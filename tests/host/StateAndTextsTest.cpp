#include "host/PluginHosts.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <pwd.h>
#include <regex>
#include <string>
#include <unistd.h>

using PluginHosts::Format;

namespace
{
//==============================================================================
struct TextCase
{
    int index;
    float value;
    const char* text;
};

void PrintTo (const TextCase& c, std::ostream* os) { *os << "parameter " << c.index << " at " << c.value; }

const TextCase textCases[] {
    { 0, 0.0f, "Off" },     { 0, 0.49f, "Off" },     { 0, 0.5f, "On" },      { 0, 1.0f, "On" },
    { 1, 1.0f, "On" },      { 2, 1.0f, "On" },       { 3, 0.0f, "Off" },     { 3, 1.0f, "On" },
    { 4, 0.0f, "-10 dB" },  { 4, 0.2375f, "-1 dB" }, { 4, 0.25f, "  0 dB" }, { 4, 0.2625f, "+1 dB" },
    { 4, 0.5f, "+10 dB" },  { 4, 1.0f, "+30 dB" },   { 5, 0.0f, "1.00 Hz" }, { 5, 0.25f, "3.2 Hz" },
    { 5, 0.5f, "10.0 Hz" }, { 5, 0.75f, "32 Hz" },   { 5, 1.0f, "100 Hz" },
};

/** What VST2 hosts conventionally give a parameter text or label, terminator included. */
constexpr size_t vst2TextBufferSize = 8;

/** The bytes that an opcode writes into a host's text buffer, found against a fill pattern. */
struct WrittenText
{
    juce::String text;
    size_t bytesWritten = 0;
    VstIntPtr result = 0;
};

WrittenText callForText (PluginHosts::Vst2Host& host, int opcode, int index, VstIntPtr value = 0, float opt = 0.0f)
{
    constexpr char fill = 0x7f;
    std::array<char, 256> buffer;
    buffer.fill (fill);

    WrittenText written;
    written.result = host.dispatch (opcode, index, value, buffer.data(), opt);

    const auto end = std::find (buffer.begin(), buffer.end(), '\0');
    written.text = juce::String::fromUTF8 (buffer.data(), static_cast<int> (end - buffer.begin()));

    const auto lastTouched = std::find_if (buffer.rbegin(), buffer.rend(), [] (char c) { return c != fill; });
    written.bytesWritten = static_cast<size_t> (buffer.rend() - lastTouched);
    return written;
}

//==============================================================================
/** A state chunk taken apart: header, XML text, terminator and whatever the binding put after it. */
struct SettingsChunk
{
    juce::uint32 magic = 0;
    juce::uint32 length = 0;
    juce::String text;
    bool terminated = false;
    juce::MemoryBlock trailer;
};

std::optional<SettingsChunk> splitChunk (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 9)
        return {};

    SettingsChunk parts;
    parts.magic = juce::ByteOrder::littleEndianInt (chunk.getData());
    parts.length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));

    if (chunk.getSize() < 9 + static_cast<size_t> (parts.length))
        return {};

    const auto* text = static_cast<const char*> (chunk.getData()) + 8;
    parts.text = juce::String::fromUTF8 (text, static_cast<int> (parts.length));
    parts.terminated = text[parts.length] == 0;

    const auto end = 9 + static_cast<size_t> (parts.length);
    parts.trailer = juce::MemoryBlock (text + parts.length + 1, chunk.getSize() - end);
    return parts;
}

juce::String utcTimeText (std::time_t time)
{
    char text[30] = {};
    std::tm utc {};
    ::gmtime_r (&time, &utc);
    std::strftime (text, sizeof (text), "%FT%TZ", &utc);
    return text;
}

/** The "daw" text for this process: the last half of the tokens of the executable's path. */
juce::String expectedHostText()
{
    char path[4096] = {};
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length <= 0)
        return {};

    std::vector<std::string> tokens { "" };

    for (auto* c = path; *c != 0; ++c)
    {
        if (*c == '/')
            tokens.emplace_back();
        else
            tokens.back() += *c;
    }

    const auto n = static_cast<int> (tokens.size());
    juce::StringArray taken;

    for (auto i = std::max (1, std::min (n / 2, n - 1)); i < n; ++i)
        taken.add (tokens[static_cast<size_t> (i)]);

    return taken.joinIntoString ("/");
}

juce::String effectiveUserName()
{
    const auto* entry = ::getpwuid (::geteuid());
    return entry != nullptr ? juce::String (entry->pw_name) : juce::String();
}

/** Normalised values of the six parameters, in their order. */
using Settings = std::array<float, 6>;

const char* const parameterIds[] { "toms", "fromms", "todelta", "fromdelt", "clamplev", "highpass" };

/** The whole XML text of a save: the parameters as "%.4f", then the descriptive attributes. */
juce::String expectedXmlText (const Settings& settings, const juce::String& date, const juce::String& sampleRate)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings");

    for (size_t i = 0; i < settings.size(); ++i)
        text << " " << parameterIds[i] << "=\"" << juce::String (static_cast<double> (settings[i]), 4) << "\"";

    text << " date_modified=\"" << date << "\" daw=\"" << expectedHostText()
         << "\" plugin=\"Brivant Pellomar\" pluginversion=\"311\" samplerate=\"" << sampleRate << "\" username=\""
         << effectiveUserName() << "\"/>";
    return text;
}

juce::String dateOf (const juce::String& xmlText)
{
    return xmlText.fromFirstOccurrenceOf ("date_modified=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
}

/** A parameter value as a save writes it and a restore reads it back: to four decimals. */
float toFourDecimals (float value) { return juce::String (static_cast<double> (value), 4).getFloatValue(); }

Steinberg::Vst::IComponent* getComponent (juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}

/** Block n of a stereo input: a sine on the left, noise on the right. */
juce::AudioBuffer<float> makeInputBlock (int blockIndex, int blockSize)
{
    const auto start = blockIndex * blockSize;
    juce::AudioBuffer<float> buffer (2, blockSize);
    TestSignals::copyInto (buffer, 0, TestSignals::sine (start + blockSize, 441.0 / 48000.0, 0.5f), start);
    TestSignals::copyInto (buffer, 1, TestSignals::noise (blockSize, 311 + blockIndex, 0.8f));
    return buffer;
}

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return PluginHosts::toString (info.param).toStdString();
}

} // namespace

//==============================================================================
TEST (HostTexts, Vst3HostGetsTheParametersOwnTexts)
{
    auto instance = PluginHosts::createVst3Instance();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 6);

    for (const auto& c : textCases)
    {
        SCOPED_TRACE (testing::PrintToString (c));
        auto* parameter = parameters[c.index];

        EXPECT_EQ (parameter->getText (c.value, 1024), c.text);
        EXPECT_EQ (parameter->getLabel(), "");

        parameter->setValue (c.value);
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.text);
    }
}

TEST (HostTexts, Vst2HostGetsTheParametersOwnTexts)
{
    PluginHosts::Vst2Host host;
    ASSERT_NE (host.getEffect(), nullptr);

    for (const auto& c : textCases)
    {
        SCOPED_TRACE (testing::PrintToString (c));
        host.setParameter (c.index, c.value);

        const auto display = callForText (host, effGetParamDisplay, c.index);
        EXPECT_EQ (display.text, c.text);
        EXPECT_EQ (display.bytesWritten, std::strlen (c.text) + 1);

        const auto label = callForText (host, effGetParamLabel, c.index);
        EXPECT_EQ (label.text, "");
        EXPECT_EQ (label.bytesWritten, 1u);

        // The vendor extension through which some hosts ask for the text of any value.
        host.setParameter (c.index, 1.0f - c.value);
        const auto ofValue = callForText (host, effVendorSpecific, effGetParamDisplay, c.index, c.value);
        EXPECT_EQ (ofValue.result, 0xbeef);
        EXPECT_EQ (ofValue.text, c.text);
    }
}

// The client copies up to 24 bytes into the host's buffer, whatever the buffer's size; every text
// the parameters make fits the conventional 8 bytes.
TEST (HostTexts, Vst2TextsFitTheConventionalBuffer)
{
    PluginHosts::Vst2Host host;
    ASSERT_NE (host.getEffect(), nullptr);

    for (int index = 0; index < host.getNumParameters(); ++index)
    {
        for (int step = 0; step <= 200; ++step)
        {
            const auto value = static_cast<float> (step) / 200.0f;
            host.setParameter (index, value);

            const auto display = callForText (host, effGetParamDisplay, index);
            ASSERT_LE (display.bytesWritten, vst2TextBufferSize)
                << "parameter " << index << " at " << value << ": \"" << display.text << "\"";
        }
    }
}

//==============================================================================
class HostStateTest : public testing::TestWithParam<Format>
{
};

TEST_P (HostStateTest, SavedChunkHasTheSettingsLayout)
{
    auto plugin = PluginHosts::createHostedPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    // A rate with a fraction: the chunk carries it truncated.
    plugin->prepare (88200.75, 512);

    const Settings settings { 1.0f, 0.0f, 0.0f, 1.0f, 0.123456f, 0.8f };

    for (size_t i = 0; i < settings.size(); ++i)
        plugin->setParameter (static_cast<int> (i), settings[i]);

    const auto before = utcTimeText (std::time (nullptr));
    const auto chunk = plugin->getStateChunk();
    const auto after = utcTimeText (std::time (nullptr));

    const auto parts = splitChunk (chunk);
    ASSERT_TRUE (parts.has_value()) << chunk.getSize() << " bytes";

    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0);
    EXPECT_EQ (parts->magic, 0x21324356u);
    EXPECT_EQ (static_cast<int> (parts->length), parts->text.getNumBytesAsUTF8());
    EXPECT_TRUE (parts->terminated);

    const auto date = dateOf (parts->text);
    EXPECT_TRUE (std::regex_match (date.toStdString(), std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << date;
    EXPECT_LE (before.compare (date), 0) << date;
    EXPECT_GE (after.compare (date), 0) << date;

    EXPECT_EQ (parts->text, expectedXmlText (settings, date, "88200"));

    if (GetParam() == Format::vst2)
    {
        EXPECT_EQ (parts->trailer.getSize(), 0u);
        return;
    }

    // The VST3 client puts its own data after the chunk: a zero 64-bit word, its private tree,
    // that tree's size and a closing identifier, which its restore strips again.
    const auto& trailer = parts->trailer;
    const juce::String identifier ("JUCEPrivateData");
    const auto idSize = static_cast<size_t> (identifier.length());
    ASSERT_GT (trailer.getSize(), 16 + idSize);

    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (trailer.getData()), 0);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (trailer.getData()) + trailer.getSize() - idSize,
                                       static_cast<int> (idSize)),
               identifier);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (
                   juce::addBytesToPointer (trailer.getData(), trailer.getSize() - idSize - 8)),
               static_cast<juce::int64> (trailer.getSize() - 16 - idSize));
}

// Two instances, one in each format, restore the same chunk after running for a while: both take
// the parameters to four decimals, both update their coefficients for the first frame after the
// restore, and from there on their outputs are the same to the bit.
TEST_P (HostStateTest, ChunkRestoresInBothFormatsAlike)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    const auto sourceFormat = GetParam();
    const auto otherFormat = sourceFormat == Format::vst3 ? Format::vst2 : Format::vst3;

    const Settings settings { 0.0f, 1.0f, 0.0f, 1.0f, 0.8765432f, 0.9f };
    juce::MemoryBlock chunk;

    {
        auto source = PluginHosts::createHostedPlugin (sourceFormat);
        ASSERT_NE (source, nullptr);
        source->prepare (sampleRate, blockSize);

        for (size_t i = 0; i < settings.size(); ++i)
            source->setParameter (static_cast<int> (i), settings[i]);

        chunk = source->getStateChunk();
    }

    const auto sourceText = splitChunk (chunk)->text;

    std::array<std::unique_ptr<PluginHosts::HostedPlugin>, 2> plugins {
        PluginHosts::createHostedPlugin (otherFormat), PluginHosts::createHostedPlugin (sourceFormat)
    };
    std::array<juce::AudioBuffer<float>, 2> outputs;
    constexpr int numBlocks = 8;

    for (size_t p = 0; p < plugins.size(); ++p)
    {
        auto& plugin = plugins[p];
        ASSERT_NE (plugin, nullptr);
        SCOPED_TRACE (PluginHosts::toString (p == 0 ? otherFormat : sourceFormat).toStdString());

        // Run at the defaults first, so that only the restore can bring the new corner in.
        plugin->prepare (sampleRate, blockSize);

        for (int block = 0; block < 4; ++block)
        {
            auto buffer = makeInputBlock (block, blockSize);
            plugin->process (buffer);
        }

        // The VST3 chunk goes over whole, with what its client put after the terminator.
        plugin->setStateChunk (chunk);

        for (size_t i = 0; i < settings.size(); ++i)
            EXPECT_EQ (plugin->getParameter (static_cast<int> (i)), toFourDecimals (settings[i])) << parameterIds[i];

        outputs[p].setSize (2, numBlocks * blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            auto buffer = makeInputBlock (4 + block, blockSize);

            if (block == 0)
            {
                buffer.setSample (0, 0, 0.5f);
                buffer.setSample (1, 0, -0.25f);
            }

            plugin->process (buffer);

            for (int channel = 0; channel < 2; ++channel)
                outputs[p].copyFrom (channel, block * blockSize, buffer, channel, 0, blockSize);
        }

        // The first frame after the restore: From Mid-Side gives (r - l, r + l); the accumulators
        // start at zero, so the high-pass answers with b0 times its input, b0 from the restored corner.
        const auto corner = std::exp ((std::log (100.0f) - std::log (1.0f)) * toFourDecimals (settings[5]));
        const auto k = sampleRate + sampleRate;
        const auto b0 = k / (k + static_cast<double> (corner) * 6.283185958862305);
        const std::array<float, 2> sums { (-0.25f - 0.5f) * 0.31623f, (-0.25f + 0.5f) * 0.31623f };

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (
                outputs[p].getSample (channel, 0), b0 * static_cast<double> (sums[static_cast<size_t> (channel)]), 1e-7)
                << "channel " << channel;

        // A save after the restore writes the same attributes, but for the time of the save.
        const auto saved = splitChunk (plugin->getStateChunk());
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (saved->text.replace (dateOf (saved->text), "D"), sourceText.replace (dateOf (sourceText), "D"));
    }

    for (int frame = 0; frame < outputs[0].getNumSamples(); ++frame)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (outputs[0].getSample (channel, frame), outputs[1].getSample (channel, frame))
                << "frame " << frame << " channel " << channel;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostStateTest, testing::Values (Format::vst3, Format::vst2), formatName);

//==============================================================================
// The framework's VST3 host saves its own form around the component's state; the component gives
// the same chunk when asked directly, and takes a bare chunk from the other format.
TEST (HostState, Vst3ComponentStateIsTheChunk)
{
    auto instance = PluginHosts::createVst3Instance();
    ASSERT_NE (instance, nullptr);
    instance->getParameters()[4]->setValue (0.25f);

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VST3PluginState"));

    auto* componentElement = xml->getChildByName ("IComponent");
    ASSERT_NE (componentElement, nullptr);
    juce::MemoryBlock fromHost;
    ASSERT_TRUE (fromHost.fromBase64Encoding (componentElement->getAllSubText()));

    auto* component = getComponent (*instance);
    ASSERT_NE (component, nullptr);
    Steinberg::MemoryStream stream;
    ASSERT_EQ (component->getState (&stream), Steinberg::kResultOk);
    const juce::MemoryBlock direct (stream.getData(), static_cast<size_t> (stream.getSize()));

    const auto hostParts = splitChunk (fromHost);
    const auto directParts = splitChunk (direct);
    ASSERT_TRUE (hostParts.has_value() && directParts.has_value());
    EXPECT_TRUE (directParts->text.contains (" clamplev=\"0.2500\" "));
    EXPECT_EQ (directParts->text.replace (dateOf (directParts->text), "D"),
               hostParts->text.replace (dateOf (hostParts->text), "D"));
    EXPECT_EQ (directParts->trailer, hostParts->trailer);

    // A VST2 chunk straight into the component.
    PluginHosts::Vst2Host vst2;
    ASSERT_NE (vst2.getEffect(), nullptr);
    vst2.setParameter (5, 0.75f);
    const auto vst2Chunk = vst2.getChunk();

    Steinberg::MemoryStream input;
    input.write (const_cast<void*> (vst2Chunk.getData()), static_cast<Steinberg::int32> (vst2Chunk.getSize()), nullptr);
    input.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (component->setState (&input), Steinberg::kResultOk);

    Steinberg::MemoryStream after;
    ASSERT_EQ (component->getState (&after), Steinberg::kResultOk);
    const auto afterParts = splitChunk (juce::MemoryBlock (after.getData(), static_cast<size_t> (after.getSize())));
    ASSERT_TRUE (afterParts.has_value());
    EXPECT_TRUE (afterParts->text.contains (" clamplev=\"0.5000\" highpass=\"0.7500\" "));
}
