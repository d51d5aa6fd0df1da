#include "base/StateChunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/*
    The framework's UTF-8 decoding, on which every text of the base layer rests: a byte that does not
    start a well-formed sequence is one character, U+FFFD, however the text is walked, sized or copied,
    so that no copy outgrows the room sized for it; well-formed text decodes as it always has.
*/

using juce::CharPointer_UTF8;
using juce::String;

namespace
{
using Characters = std::vector<juce::juce_wchar>;

constexpr juce::juce_wchar replacement = 0xfffd;

/** The bytes of a code point as the framework writes it: four bytes from 0x10000 up to 0x3fffff. */
std::string encode (juce::juce_wchar c)
{
    const auto v = static_cast<uint32_t> (c);

    if (v < 0x80)
        return std::string (1, static_cast<char> (v));

    const auto numExtra = v < 0x800 ? 1 : (v < 0x10000 ? 2 : 3);
    std::string bytes (1, static_cast<char> ((0xff00u >> (numExtra + 1)) | (v >> (6 * numExtra))));

    for (int i = numExtra - 1; i >= 0; --i)
        bytes += static_cast<char> (0x80 | ((v >> (6 * i)) & 0x3f));

    return bytes;
}

Characters charactersOf (const String& text)
{
    Characters result;

    for (auto p = text.toUTF32(); ! p.isEmpty();)
        result.push_back (p.getAndAdvance());

    return result;
}

/** Walks the bytes forwards with getAndAdvance, ++ and operator*, and back with --: the same characters at
    the same places each way, ending on the terminating null. The walk is on a String's copy of the bytes:
    a step back to a continuation byte looks at up to three bytes before it for a lead, which in a String
    are its header's, before an arbitrary buffer nothing readable. */
void checkWalks (const std::string& bytes, const Characters& expected)
{
    const auto text = String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
    const auto start = text.getCharPointer();
    const auto end = start.findTerminatingNull();

    Characters decoded;
    std::vector<const char*> starts;

    for (auto p = start; ! p.isEmpty();)
    {
        starts.push_back (p.getAddress());
        decoded.push_back (p.getAndAdvance());
        ASSERT_LE (p.getAddress(), end.getAddress()) << "read past the terminating null";
    }

    EXPECT_EQ (decoded, expected);
    EXPECT_EQ (start.length(), expected.size());

    auto p = start;

    for (size_t i = 0; i < starts.size(); ++i, ++p)
    {
        ASSERT_EQ (p.getAddress(), starts[i]) << "++ at character " << i;
        EXPECT_EQ (*p, decoded[i]) << "operator* at character " << i;
    }

    EXPECT_EQ (p, end);

    for (auto i = starts.size(); i-- > 0;)
        ASSERT_EQ ((--p).getAddress(), starts[i]) << "-- to character " << i;
}
} // namespace

//==============================================================================
TEST (Utf8DecodingTest, MalformedBytesAreEachAReplacementCharacterWhereverTheTextGoes)
{
    const auto r = replacement;

    struct Case
    {
        std::string bytes;
        Characters expected;
    };

    Characters longCase { '1', r };
    longCase.insert (longCase.end(), 200, 'x');

    const Case cases[] {
        { "\x80", { r } },
        { "a\xbfz", { 'a', r, 'z' } },
        { "1\x80" + std::string (200, 'x'), longCase },
        { std::string (300, '\xbf'), Characters (300, r) },
        // Overlong forms, of a null and of other values.
        { "\xc0\x80", { r, r } },
        { "\xe0\x80\x80", { r, r, r } },
        { "\xf0\x80\x80\x80", { r, r, r, r } },
        { "\xc1\xbf", { r, r } },
        { "\xe0\x81\x41", { r, r, 'A' } },
        { "\xf0\x8f\xbf\xbf", { r, r, r, r } },
        // Sequences cut short, in the middle and at the end.
        { "\xe2\x82x", { r, r, 'x' } },
        { "a\xe2\x82", { 'a', r, r } },
        { "\xf0\x9f\x98", { r, r, r } },
        { "\xc3\xa9\xa9", { 0xe9, r } },
        { "\x80\xc3\xa9", { r, 0xe9 } },
        // Latin-1 text: lead bytes followed by plain letters.
        { "caf\xe9 cr\xe8me", { 'c', 'a', 'f', r, ' ', 'c', 'r', r, 'm', 'e' } },
        // Leads from F5 up, alone or complete: complete ones keep the values they have always had.
        { "\xf5", { r } },
        { "\xff\xfe", { r, r } },
        { "\xf5\x80\x80\x80", { 0x140000 } },
        { "\xf8\x88\x80\x80", { 0x208000 } },
        { "\xff\xbf\xbf\xbf", { 0x3fffff } },
        // Surrogates keep their values too.
        { "\xed\xa0\x80", { 0xd800 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("bytes " + String::toHexString (c.bytes.data(), static_cast<int> (c.bytes.size())).toStdString());
        checkWalks (c.bytes, c.expected);

        size_t decodedSize = 0;

        for (auto ch : c.expected)
            decodedSize += encode (ch).size();

        EXPECT_EQ (CharPointer_UTF8::getBytesRequiredFor (CharPointer_UTF8 (c.bytes.c_str())), decodedSize);

        // Every way of making a string of the bytes: the same characters, and as many bytes in toRawUTF8()
        // as getNumBytesAsUTF8() gives, which is what a stream receives.
        String appended ("=");
        appended += c.bytes.c_str();

        const String made[] { String::fromUTF8 (c.bytes.c_str()),
                              String::fromUTF8 (c.bytes.data(), static_cast<int> (c.bytes.size())),
                              String (c.bytes),
                              String (CharPointer_UTF8 (c.bytes.c_str()), c.bytes.size()),
                              appended.substring (1) };

        for (const auto& text : made)
        {
            EXPECT_EQ (charactersOf (text), c.expected);
            EXPECT_EQ (text.length(), static_cast<int> (c.expected.size()));

            const std::string raw (text.toRawUTF8());
            EXPECT_EQ (text.getNumBytesAsUTF8(), raw.size());

            juce::MemoryOutputStream written, streamed;
            written.writeString (text);
            streamed << text;
            EXPECT_EQ (std::string (static_cast<const char*> (written.getData()), written.getDataSize()), raw + '\0');
            EXPECT_EQ (std::string (static_cast<const char*> (streamed.getData()), streamed.getDataSize()), raw);
        }
    }
}

TEST (Utf8DecodingTest, WellFormedTextDecodesAsBefore)
{
    // Every code point in blocks of 4096, and a sample of the values above 0x10ffff that the framework
    // writes in four bytes: decoded back as written, walked both ways, and written again byte for byte.
    constexpr juce::juce_wchar last = 0x3fffff;

    for (juce::juce_wchar first = 1; first <= last; first += 4096)
    {
        const auto step = first > 0x10ffff ? 97 : 1;
        Characters characters;
        std::string bytes;

        for (auto c = first; c < first + 4096 && c <= last; c += step)
        {
            characters.push_back (c);
            bytes += encode (c);
        }

        SCOPED_TRACE ("block from " + std::to_string (first));
        checkWalks (bytes, characters);

        const auto text = String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
        EXPECT_EQ (charactersOf (text), characters);
        EXPECT_EQ (text.getNumBytesAsUTF8(), bytes.size());

        characters.push_back (0);
        EXPECT_EQ (std::string (String (juce::CharPointer_UTF32 (characters.data())).toRawUTF8()), bytes);

        if (HasFailure())
            return;
    }
}

TEST (Utf8DecodingTest, HostTextKeepsAPathThatIsNotUtf8)
{
    // A host under a directory named in Latin-1 or Windows-1252 (where 0x80 is the euro sign).
    const std::string bytes = "/opt/\x80 caf\xe9/bin/daw";
    const auto path = String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
    const auto text = juce::StateChunk::hostText (path);

    EXPECT_EQ (std::string (text.toRawUTF8()), "\x80 caf\xe9/bin/daw");
    EXPECT_EQ (charactersOf (text),
               (Characters { replacement, ' ', 'c', 'a', 'f', replacement, '/', 'b', 'i', 'n', '/', 'd', 'a', 'w' }));
}
