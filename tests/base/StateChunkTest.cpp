/*
 * Tests the product's saved state chunk: an eight-byte header of a four-byte magic and a
 * little-endian length, then one line of XML holding a settings element, then a zero byte. A save
 * lists the six parameter IDs first, then carried unknown attributes and the save's own metadata
 * together in sorted name order. A table of damaged and odd chunks fixes which are rejected
 * outright and which still restore. The last tests check that StateChunk's own reader and writer
 * agree with the framework's XmlDocument and copyXmlToBinary on the same text. Small helpers turn
 * blocks into attribute lists, so most checks compare names and values rather than bytes.
 */
#include "base/StateChunk.h"
#include "processor/PellomarAudioProcessor.h"

#include "TestChunks.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using juce::MemoryBlock;
using juce::String;
namespace StateChunk = juce::StateChunk;

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

using TestChunks::chunkOf;
using TestChunks::declaration;

// Filling the block first shows that a save replaces whatever the host's block held; the layout
// test then checks the header length against the whole block size.
MemoryBlock save (PellomarAudioProcessor& processor)
{
    MemoryBlock block;
    block.append ("stale contents", 14);
    processor.getStateInformation (block);
    return block;
}

void restore (PellomarAudioProcessor& processor, const MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Wraps attribute text in the declaration and a self-closing settings element, then hands it to
// chunkOf.
MemoryBlock settingsChunk (const std::string& attributes)
{
    return chunkOf (declaration + std::string ("<settings ") + attributes + "/>");
}

std::string xmlTextOf (const MemoryBlock& block)
{
    // Skips the eight header bytes and drops the final zero: a 100-byte block yields bytes 8 to
    // 98, 91 characters.
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

Attributes attributesOf (const MemoryBlock& block)
{
    Attributes attributes;

    // An unreadable block gives a null element and so an empty list.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            attributes.emplace_back (xml->getAttributeName (i).toStdString(), xml->getAttributeValue (i).toStdString());

    return attributes;
}

std::vector<std::string> namesOf (const Attributes& attributes)
{
    std::vector<std::string> names;

    for (const auto& a : attributes)
        names.push_back (a.first);

    return names;
}

std::string valueOf (const Attributes& attributes, const std::string& name)
{
    for (const auto& a : attributes)
        if (a.first == name)
            return a.second;

    // A marker no saved value equals, so a missing attribute is told apart from an empty one.
    return "<absent>";
}

// The parameter IDs in the order a save writes them, ahead of every other attribute.
const std::vector<std::string> parameterIds { "toms", "fromms", "todelta", "fromdelt", "clamplev", "highpass" };

// The carried names and the metadata names are sorted together as bytes: savedOrder ({ "Zoom",
// "TOMS" }) gives the six IDs, then TOMS, Zoom, date_modified, daw, plugin and the rest, capitals
// first.
std::vector<std::string> savedOrder (std::vector<std::string> carried)
{
    auto names = parameterIds;
    carried.insert (carried.end(), { "date_modified", "daw", "plugin", "pluginversion", "samplerate", "username" });
    std::sort (carried.begin(), carried.end());
    names.insert (names.end(), carried.begin(), carried.end());
    return names;
}

// The normalised 0 to 1 value, so checks compare stored numbers rather than display units.
float normalised (juce::AudioProcessorParameter* parameter) { return parameter->getValue(); }

std::string effectiveUserName()
{
    // The account name of the effective user, or empty without a passwd entry; the saved username
    // must match it.
    const auto* entry = ::getpwuid (::geteuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}
} // namespace

//==============================================================================
TEST (StateChunk, SavedChunkLayout)
{
    PellomarAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);

    const auto block = save (processor);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto text = xmlTextOf (block);

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field counts the XML text only, without the header and the zero byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    // rfind from position 0 is a starts-with test: the declaration, then the root with toms as its
    // first attribute.
    EXPECT_EQ (text.rfind (std::string (declaration) + "<settings toms=\"0.0000\" fromms=", 0), 0u) << text;
    EXPECT_EQ (text.substr (text.size() - 2), "/>");

    const auto attributes = attributesOf (block);
    EXPECT_EQ (namesOf (attributes), savedOrder ({}));

    const Attributes values { { "toms", "0.0000" },     { "fromms", "0.0000" },   { "todelta", "0.0000" },
                              { "fromdelt", "0.0000" }, { "clamplev", "0.5000" }, { "highpass", "0.5000" } };

    for (const auto& [name, value] : values)
        EXPECT_EQ (valueOf (attributes, name), value) << name;

    EXPECT_EQ (valueOf (attributes, "plugin"), "Brivant Pellomar");
    EXPECT_EQ (valueOf (attributes, "pluginversion"), "311");
    EXPECT_EQ (valueOf (attributes, "samplerate"), "48000");
    EXPECT_EQ (valueOf (attributes, "username"), effectiveUserName());

    const auto stamp = valueOf (attributes, "date_modified");
    EXPECT_TRUE (std::regex_match (stamp, std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << stamp;

    char today[16] = {};
    const auto now = std::time (nullptr);
    std::strftime (today, sizeof (today), "%Y-%m-%d", std::gmtime (&now));
    EXPECT_EQ (stamp.substr (0, 10), today);

    // The host is this test program: its path ends with the saved text.
    const auto daw = valueOf (attributes, "daw");
    const auto exe = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName().toStdString();
    ASSERT_FALSE (daw.empty());
    // The leading slash makes the saved text match whole path components, not the end of one.
    EXPECT_EQ (exe.substr (exe.size() - daw.size() - 1), "/" + daw);

    // 88200.9 is saved as 88200, so the fraction is dropped rather than rounded up to 88201.
    processor.setRateAndBufferSizeDetails (88200.9, 512);
    EXPECT_EQ (valueOf (attributesOf (save (processor)), "samplerate"), "88200");
}

TEST (StateChunk, RoundTripKeepsFourDecimals)
{
    PellomarAudioProcessor source;
    source.setRateAndBufferSizeDetails (44100.0, 256);
    // Six decimals go in; a save keeps four, so 0.123456 is written and read back as 0.1235.
    source.clampLevel->setValueNotifyingHost (0.123456f);
    source.dcRemover->setValueNotifyingHost (1.0f);
    *source.fromSampleDelta = true;

    const auto first = save (source);

    PellomarAudioProcessor target;
    restore (target, first);

    EXPECT_EQ (normalised (target.clampLevel), 0.1235f);
    EXPECT_EQ (normalised (target.dcRemover), 1.0f);
    EXPECT_TRUE (target.fromSampleDelta->get());
    EXPECT_FALSE (target.toMidSide->get());

    auto a = attributesOf (first);
    auto b = attributesOf (save (target));
    // The second save keeps the first save's attribute names in the same order.
    ASSERT_EQ (namesOf (a), namesOf (b));

    // Only the values of a save's own moment and host may differ.
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].first != "date_modified" && a[i].first != "samplerate")
        {
            EXPECT_EQ (a[i].second, b[i].second) << a[i].first;
        }
    }

    EXPECT_EQ (valueOf (b, "clamplev"), "0.1235");
    // The target never had a sample rate set, so its save writes 0 rather than carrying the
    // chunk's value.
    EXPECT_EQ (valueOf (b, "samplerate"), "0");
}

TEST (StateChunk, UnknownAttributesAreCarriedOverInOrder)
{
    PellomarAudioProcessor processor;
    processor.clampLevel->setValueNotifyingHost (0.75f);
    *processor.toMidSide = true;

    // TOMS differs from the toms ID only in case; the empty attribute and the plugin attribute
    // test what a save drops or overwrites.
    restore (processor,
             settingsChunk ("TOMS=\"1.0000\" fromms=\"0.0000\" clamplev=\"0.2500\" Zoom=\"1\" mode2=\"3\" "
                            "empty=\"\" note=\"a &amp; b &lt;c&gt; &quot;d&quot; caf&#233;\" plugin=\"Old\""));

    EXPECT_TRUE (processor.toMidSide->get());
    EXPECT_EQ (normalised (processor.clampLevel), 0.25f);

    const auto attributes = attributesOf (save (processor));
    // Matching is case-sensitive, so TOMS is carried as an unknown attribute beside the real toms.
    EXPECT_EQ (namesOf (attributes), savedOrder ({ "TOMS", "Zoom", "mode2", "note" }));
    EXPECT_EQ (valueOf (attributes, "TOMS"), "1.0000");
    EXPECT_EQ (valueOf (attributes, "toms"), "1.0000");
    EXPECT_EQ (valueOf (attributes, "Zoom"), "1");
    EXPECT_EQ (valueOf (attributes, "mode2"), "3");
    // Entities are decoded on the restore and the decoded text is carried into the next save.
    EXPECT_EQ (valueOf (attributes, "note"), "a & b <c> \"d\" caf\xc3\xa9");
    EXPECT_EQ (valueOf (attributes, "plugin"), "Brivant Pellomar");
    // An unknown attribute with an empty value is not carried.
    EXPECT_EQ (valueOf (attributes, "empty"), "<absent>");
}

TEST (StateChunk, RestoreRules)
{
    const auto whole = std::string (declaration) + "<settings toms=\"1.0000\" clamplev=\"0.2500\"/>";

    auto cutChunk = chunkOf (whole);
    // Losing the last byte removes the zero terminator, so the header length now points one byte
    // past the data.
    cutChunk.setSize (cutChunk.getSize() - 1); // no terminator, length beyond the data

    // 200000 unclosed child elements after the root's start tag.
    std::string deep = std::string (declaration) + "<settings clamplev=\"0.2500\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    struct Row
    {
        const char* name;
        MemoryBlock chunk;
        bool restores;
        float clamp; // clamplev afterwards, when restored
    };

    // Each row pairs a chunk with whether it restores and the clamplev value expected afterwards.
    const Row rows[] = {
        { "empty", MemoryBlock(), false, 0.0f },
        { "8 bytes",
          [&]
          {
              auto c = chunkOf (whole);
              c.setSize (8);
              return c;
          }(),
          false,
          0.0f },
        { "bad magic",
          [&]
          {
              auto c = chunkOf (whole);
              static_cast<char*> (c.getData())[0] = 'X';
              return c;
          }(),
          false,
          0.0f },
        { "zero length", chunkOf (whole, 0), false, 0.0f },
        { "negative length", chunkOf (whole, static_cast<int64_t> (0x80000000u | whole.size())), false, 0.0f },
        { "length beyond the data", chunkOf (whole, static_cast<int64_t> (whole.size()) + 1000), true, 0.25f },
        { "no terminator", cutChunk, true, 0.25f },
        { "length cuts the element", chunkOf (whole, static_cast<int64_t> (whole.size()) - 5), false, 0.0f },
        { "not xml", chunkOf ("settings toms=1"), false, 0.0f },
        { "other root",
          chunkOf (std::string (declaration) + "<state toms=\"1.0000\" clamplev=\"0.25\"/>"),
          false,
          0.0f },
        { "upper-case root",
          chunkOf (std::string (declaration) + "<SETTINGS toms=\"1\" clamplev=\"0.25\"/>"),
          true,
          0.25f },
        { "children",
          chunkOf (std::string (declaration) + "<settings clamplev=\"0.25\"><a/>text</settings>"),
          true,
          0.25f },
        // Content after the root's start tag is not read: unclosed or looping content restores the root.
        { "unclosed child", chunkOf (std::string (declaration) + "<settings clamplev=\"0.25\"><a>"), true, 0.25f },
        { "instruction before text",
          chunkOf (std::string (declaration) + "<settings clamplev=\"0.25\"><?pi?>text</settings>"),
          true,
          0.25f },
        { "deep nesting", chunkOf (deep), true, 0.25f },
        { "self-referring entity",
          chunkOf ("<!DOCTYPE x [<!ENTITY b \"&&b;\">]><settings clamplev=\"0.25\" x=\"&b;\"/>"),
          false,
          0.0f },
        { "malformed UTF-8", settingsChunk ("clamplev=\"0.25\" x=\"\xc3(\""), false, 0.0f },
        { "truncated UTF-8 in the declaration",
          chunkOf ("<?xml version=\"1.0\" \xc9?> <settings clamplev=\"0.25\"/>"),
          false,
          0.0f },
        { "ends in a character reference",
          chunkOf (std::string (declaration) + "<settings clamplev=\"0.25\" x=\"&#x1F"),
          false,
          0.0f },
        { "UTF-8 value", settingsChunk ("clamplev=\"0.25\" x=\"caf\xc3\xa9 \xf0\x9f\x8e\xb5\""), true, 0.25f },
        { "1.5", settingsChunk ("clamplev=\"1.5\""), true, 1.0f },
        { "-0.25", settingsChunk ("clamplev=\"-0.25\""), true, 0.0f },
        { "abc", settingsChunk ("clamplev=\"abc\""), true, 0.0f },
        { "nan", settingsChunk ("clamplev=\"nan\""), true, 0.0f },
        { "empty value", settingsChunk ("clamplev=\"\""), true, 0.0f },
        { "-0", settingsChunk ("clamplev=\"-0\""), true, 0.0f },
        { "-1e-50", settingsChunk ("clamplev=\"-1e-50\""), true, 0.0f },
        { "leading blanks", settingsChunk ("clamplev=\" 0.75dB\""), true, 0.75f },
    };

    // Every row restores onto the same starting state: clamplev 0.6, highpass 0.4 and a carried
    // kept attribute, with the change flag cleared and the frame count set to 1234.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        PellomarAudioProcessor processor;
        restore (processor, settingsChunk ("clamplev=\"0.6000\" highpass=\"0.4000\" kept=\"yes\""));
        processor.parametersChanged = false;
        processor.framesSinceChange = 1234;

        processor.setStateInformation (row.chunk.getData(), static_cast<int> (row.chunk.getSize()));

        // Every restore, rejected or not, marks a change and resets the frame count.
        EXPECT_TRUE (processor.parametersChanged.load());
        EXPECT_EQ (processor.framesSinceChange.load(), 0);
        // No row names highpass, and it keeps 0.4 either way, so a parameter absent from the chunk
        // keeps its value.
        EXPECT_EQ (normalised (processor.dcRemover), 0.4f);

        const auto attributes = attributesOf (save (processor));

        if (row.restores)
        {
            EXPECT_EQ (normalised (processor.clampLevel), row.clamp);
            // A restore that succeeds replaces the carried attributes, so kept is gone.
            EXPECT_EQ (valueOf (attributes, "kept"), "<absent>");
            // Out-of-range and unreadable values land on the clamped value, whose formatValue text
            // the save must then hold: 1.5 becomes 1.0 and abc becomes 0.
            EXPECT_EQ (valueOf (attributes, "clamplev"), StateChunk::formatValue (row.clamp).toStdString());
        }
        else
        {
            // A rejected chunk leaves both the parameter and the carried attributes as they were.
            EXPECT_EQ (normalised (processor.clampLevel), 0.6f);
            EXPECT_EQ (valueOf (attributes, "kept"), "yes");
        }
    }
}

TEST (StateChunk, ValuesAreWrittenAndReadWithAPointUnderACommaLocale)
{
    // The current locale is saved so it can be put back after the comma-decimal locale.
    const auto previous = std::string (std::setlocale (LC_ALL, nullptr));

    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";

    PellomarAudioProcessor processor;
    processor.clampLevel->setValueNotifyingHost (0.123456f);
    const auto saved = save (processor);

    PellomarAudioProcessor target;
    restore (target, saved);

    // The locale is put back before the checks, so later tests run under the previous one.
    std::setlocale (LC_ALL, previous.c_str());

    EXPECT_EQ (valueOf (attributesOf (saved), "clamplev"), "0.1235");
    EXPECT_EQ (valueOf (attributesOf (saved), "highpass"), "0.5000");
    EXPECT_EQ (normalised (target.clampLevel), 0.1235f);
    EXPECT_EQ (normalised (target.dcRemover), 0.5f);
}

TEST (StateChunk, SplitPathAndHostText)
{
    const std::pair<std::string, std::vector<std::string>> splits[] = {
        { "", {} },
        { "abc", { "abc" } },
        { "a//b/", { "a", "", "b" } },
        { "/a", { "", "a" } },
        { "//server/share/Studio/Studio.exe", { "", "", "server", "share", "Studio", "Studio.exe" } },
    };

    // Splitting on '/' keeps empty tokens between and before separators but not after a trailing
    // one: "a//b/" gives a, empty, b.
    for (const auto& [text, tokens] : splits)
        EXPECT_EQ (juce::AudioProcessorBrivant::splitPath (text), tokens) << text;

    const std::pair<int, int> firsts[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 },
                                           { 4, 2 }, { 5, 2 }, { 6, 3 }, { 7, 3 } };

    // The token count decides the first token kept: 0 to 3 tokens keep from index 1, 4 or 5 from
    // index 2, 6 or 7 from index 3.
    for (const auto& [n, first] : firsts)
        EXPECT_EQ (StateChunk::firstHostToken (n), first) << n;

    const std::pair<const char*, const char*> hosts[] = {
        { "D:\\Audio\\Studio\\Studio.exe", "Studio/Studio.exe" },
        { "D:\\Studio.exe", "Studio.exe" },
        { "\\\\server\\share\\Studio\\Studio.exe", "share/Studio/Studio.exe" },
        { "/usr/lib/studio/bin/studio", "studio/bin/studio" },
        { "Studio.exe", "" },
        { "", "" },
        { "/opt/St\xc3\xbc"
          "dio/x",
          "St\xc3\xbc"
          "dio/x" },
    };

    // These pairs agree with splitting on either slash and joining from firstHostToken:
    // /usr/lib/studio/bin/studio has 6 tokens, so it keeps from index 3, giving studio/bin/studio;
    // a lone Studio.exe keeps nothing.
    for (const auto& [path, text] : hosts)
        EXPECT_EQ (StateChunk::hostText (String::fromUTF8 (path)), String::fromUTF8 (text)) << path;
}

//==============================================================================
namespace
{
/** The framework's reading of the outer element, with its attributes in order (repeats included). */
std::optional<StateChunk::Element> frameworkRoot (const String& text)
{
    // Passing true makes XmlDocument read only the outer element; it returns null when there is
    // none.
    const auto xml = juce::XmlDocument (text).getDocumentElement (true);

    if (xml == nullptr)
        return {};

    // Attributes are copied in document order, repeats included, so the comparison also covers
    // order and duplicates.
    StateChunk::Element element { xml->getTagName(), {} };

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        element.attributes.emplace_back (xml->getAttributeName (i), xml->getAttributeValue (i));

    return element;
}
} // namespace

TEST (StateChunk, RootIsReadAsTheFrameworkReadsIt)
{
    const char* const attributeTexts[] = {
        "a=\"1\" b='2' c = \"3\"",
        "a=\"x\" a=\"y\" a=\"\" b=\"\"",
        "a=\"&amp;&AMP;&quot;&apos;&lt;&gt;&Gt;\"",
        "a=\"&#65;&#x42;&#X43;&#;&#x;&#0;&#xD800;&#x110000;&#1a;&#1234567890123;&#xFFFFFFFFF;\"",
        "a=\"&#x41\" b=\"2\"",
        "a=\"&unknown;&;&#&x\"",
        "a=\"&noterminator\" b=\"1\"",
        "a=\"tab\there\nline\" b=\"caf\xc3\xa9 \xf0\x9f\x8e\xb5\"",
        "a=\"1\"<!-- note --> b=\"2\" <?pi x?> c=\"3\"",
        "a=\"1\" <!-- open",
        "a=\"1\" <?open",
        "a=\"1\" b=2 c=\"3\"",
        "a=\"1\" b c=\"3\"",
        "a=\"1\" \"b\"",
        "a=\"1\" b=\"unterminated",
        "a=\"1",
        "a=\"1\" b=",
        "a=\"1\" #",
        "a.b-c:d_e=\"1\" \xc3\xa9t\xc3\xa9=\"2\" 9=\"3\"",
        "a=\"1\">children <b/> are not read",
        "a=\"1\"",
    };

    std::vector<std::string> texts;

    for (const auto* attributes : attributeTexts)
    {
        // Each attribute text is tried twice: as a full declared, closed element and as a bare,
        // unclosed start tag.
        texts.push_back (std::string (declaration) + "<settings " + attributes + "/>");
        texts.push_back (std::string ("<settings ") + attributes);
    }

    for (const auto* text : { "",
                              "   ",
                              "no element",
                              "<",
                              "< settings a=\"1\"/>",
                              "<  <!--c-->settings a=\"1\"/>",
                              "<?xml version=\"1.0\"?><settings a=\"1\"/>",
                              "<?xml unterminated <settings a=\"1\"/>",
                              "<!-- c --><?p?> <settings a=\"1\"/>",
                              "<?xml?><?x <settings a=\"1\"/>",
                              "<=\"1\"/>" })
        texts.push_back (text);

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto utf8 = String::fromUTF8 (text.c_str());
        const auto expected = frameworkRoot (utf8);
        const auto read = StateChunk::readRoot (utf8);

        // Both readers must agree on whether a root exists before its contents are compared.
        ASSERT_EQ (read.has_value(), expected.has_value());

        if (read.has_value())
        {
            EXPECT_EQ (read->tagName, expected->tagName);
            EXPECT_EQ (read->attributes, expected->attributes);
        }
    }
}

TEST (StateChunk, ChunkIsWrittenAsTheFrameworkWritesIt)
{
    String everyCharacter;

    // Every code point from 1 up to 0x20FF exercises the writer's escaping of control and
    // non-ASCII characters.
    for (juce::juce_wchar c = 1; c < 0x2100; ++c)
        everyCharacter += c;

    const StateChunk::Attributes attributes {
        { "toms", "0.0000" },
        { "Zoom", "1" },
        { "a.b-c:d_e", everyCharacter },
        { String::fromUTF8 ("\xc3\xa9t\xc3\xa9"), String::fromUTF8 ("\xf0\x9f\x8e\xb5 \xef\xbf\xbf ^`") },
        { "empty", "" },
    };

    juce::XmlElement element ("settings");

    for (const auto& [name, value] : attributes)
        element.setAttribute (name, value);

    MemoryBlock expected, written;
    // Stale contents show that write replaces the block rather than appending to it.
    written.append ("stale contents", 14);
    juce::AudioProcessor::copyXmlToBinary (element, expected);
    StateChunk::write (attributes, written);
    // The block must match the framework's output byte for byte, header included.
    EXPECT_EQ (written, expected);

    // A whole save, carried attributes included, is what the framework writes for the same element.
    PellomarAudioProcessor processor;
    // The note mixes named entities, character references and a newline and tab, so a save must
    // write them back out.
    restore (
        processor,
        settingsChunk ("clamplev=\"0.2500\" Zoom=\"1\" mode2=\"3\" note=\"a &amp; b &lt;c&gt; &#10;&#9;caf&#233;^`\""));
    const auto saved = save (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);

    MemoryBlock rewritten;
    juce::AudioProcessor::copyXmlToBinary (*xml, rewritten);
    // Re-encoding the parsed save through the framework gives the same bytes, so a save is already
    // in the framework's form.
    EXPECT_EQ (saved, rewritten);
}

TEST (StateChunk, RepeatedAttributesAndSetExtraAttribute)
{
    PellomarAudioProcessor processor;
    restore (processor,
             settingsChunk ("clamplev=\"0.2500\" clamplev=\"0.7500\" x=\"1\" x=\"\" x=\"2\" y=\"3\" y=\"\" "
                            "highpass=\"\" highpass=\"0.7500\""));

    // A parameter reads the first attribute of its ID; a kept attribute is the last one with a value.
    EXPECT_EQ (normalised (processor.clampLevel), 0.25f);
    // The first highpass attribute is empty and reads as 0, so the later 0.7500 is ignored.
    EXPECT_EQ (normalised (processor.dcRemover), 0.0f);

    // An extra attribute is carried like an unknown one and sorted in with the others.
    processor.setExtraAttribute ("added", "yes");
    // The save writes its own plugin value over one set here.
    processor.setExtraAttribute ("plugin", "replaced by the save");

    const auto attributes = attributesOf (save (processor));
    EXPECT_EQ (namesOf (attributes), savedOrder ({ "added", "x", "y" }));
    // x keeps 2, its last non-empty value, and y keeps 3 because its last value is empty.
    EXPECT_EQ (valueOf (attributes, "x"), "2");
    EXPECT_EQ (valueOf (attributes, "y"), "3");
    EXPECT_EQ (valueOf (attributes, "added"), "yes");
    EXPECT_EQ (valueOf (attributes, "plugin"), "Brivant Pellomar");
    EXPECT_EQ (valueOf (attributes, "clamplev"), "0.2500");
}
