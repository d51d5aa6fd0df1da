// Feeds arbitrary bytes to the framework's UTF-8 text handling: every way of making a String of them and
// the common operations on one. Nothing may read or write outside its buffer (AddressSanitizer), and
// the walks, sizes and copies of a text must agree: getAndAdvance, ++ and length() step over the same
// characters, none of them null before the end, -- steps back through them, and the bytes a stream
// receives are the bytes the string holds.

#include "base/StateChunk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using juce::CharPointer_UTF8;
using juce::String;
using juce::StringRef;

namespace
{
void check (bool ok)
{
    if (! ok)
        __builtin_trap();
}

/** Forwards only: a walk back from the first byte may read the bytes before it, which a String's own
    text has (its header) but an arbitrary buffer does not. */
std::vector<const char*> checkForwardWalks (CharPointer_UTF8 start)
{
    std::vector<const char*> starts;
    size_t bytesNeeded = 0;

    for (auto p = start; ! p.isEmpty();)
    {
        starts.push_back (p.getAddress());
        auto next = p;
        ++next;
        const auto c = p.getAndAdvance();
        check (c != 0 && c == *CharPointer_UTF8 (starts.back()) && next == p);
        bytesNeeded += CharPointer_UTF8::getBytesRequiredFor (c);
    }

    check (start.length() == starts.size());
    check (CharPointer_UTF8::getBytesRequiredFor (start) == bytesNeeded);
    return starts;
}

void checkWalks (const String& text)
{
    const auto start = text.getCharPointer();
    const auto starts = checkForwardWalks (start);
    auto p = start.findTerminatingNull();

    for (auto i = starts.size(); i-- > 0;)
        check ((--p).getAddress() == starts[i]);

    const auto half = static_cast<int> (starts.size() / 2);
    check ((start + half) - half == start);
}

void checkSizes (const String& text)
{
    const std::string raw (text.toRawUTF8());
    check (text.getNumBytesAsUTF8() == raw.size());

    juce::MemoryOutputStream written;
    written.writeString (text);
    written << text;
    check (written.getDataSize() == 2 * raw.size() + 1);

    // Copies into buffers of exactly the size asked for, and into ones too small.
    const auto size8 = text.copyToUTF8 (nullptr, 0);
    const auto buffer8 = std::make_unique<char[]> (size8);
    check (text.copyToUTF8 (buffer8.get(), size8) == size8);
    text.copyToUTF8 (buffer8.get(), size8 / 2 + 1);

    const auto size16 = text.copyToUTF16 (nullptr, 0);
    const auto buffer16 = std::make_unique<juce::CharPointer_UTF16::CharType[]> (size16 / 2);
    check (text.copyToUTF16 (buffer16.get(), size16) == size16);

    const auto size32 = text.copyToUTF32 (nullptr, 0);
    const auto buffer32 = std::make_unique<juce::CharPointer_UTF32::CharType[]> (size32 / 4);
    check (text.copyToUTF32 (buffer32.get(), size32) == size32);
    check (juce::CharPointer_UTF32 (buffer32.get()).length() == static_cast<size_t> (text.length()));

    check (juce::CharPointer_UTF32 (text.toUTF32()).length() == static_cast<size_t> (text.length()));
    check (std::wcslen (text.toWideCharPointer()) == static_cast<size_t> (text.length()));
    juce::ignoreUnused (text.toUTF16());

    // A var keeps the bytes through a stream.
    juce::MemoryOutputStream stream;
    juce::var (text).writeToStream (stream);
    juce::MemoryInputStream input (stream.getData(), stream.getDataSize(), false);
    check (juce::var::readFromStream (input).toString() == text);
}

void useOperations (const String& text, StringRef raw, StringRef rawTail)
{
    const StringRef replacement (CharPointer_UTF8 ("\xef\xbf\xbd"));
    const auto length = text.length();

    String results[] {
        text.substring (1, 7),
        text.substring (length / 2),
        text.dropLastCharacters (2),
        text.getLastCharacters (3),
        text.trim(),
        text.trimStart(),
        text.trimEnd(),
        text.trimCharactersAtStart (replacement),
        text.trimCharactersAtEnd (CharPointer_UTF8 ("\xef\xbf\xbd x")),
        text.replace (rawTail, CharPointer_UTF8 ("\xc3\xa9")),
        text.replace ("a", "", true),
        text.replaceCharacter (0xfffd, 'a'),
        text.replaceCharacters ("ab", CharPointer_UTF8 ("\xef\xbf\xbd\xc3\xa9")),
        text.replaceSection (1, 2, raw),
        text.removeCharacters (replacement),
        text.retainCharacters (CharPointer_UTF8 ("ab\xef\xbf\xbd")),
        text.toUpperCase(),
        text.toLowerCase(),
        text.paddedLeft (0xe9, length + 3),
        text.paddedRight (0x1f600, length + 2),
        text.quoted(),
        text.unquoted(),
        text.upToFirstOccurrenceOf (rawTail, true, false),
        text.fromLastOccurrenceOf (replacement, false, true),
        text.initialSectionNotContaining (replacement),
        text.initialSectionContainingOnly ("abc"),
        text + text,
        String::repeatedString (text, 3),
        String (text.getCharPointer(), static_cast<size_t> (length / 3)),
        juce::URL::addEscapeChars (text, true),
        juce::URL::removeEscapeChars (text),
        juce::File::createLegalFileName (text),
        juce::StringArray::fromTokens (raw, CharPointer_UTF8 (" /\xef\xbf\xbd"), "\"")
            .joinIntoString (CharPointer_UTF8 ("\xc3\xa9")),
        juce::StringArray::fromLines (raw).joinIntoString (raw),
        juce::JSON::toString (juce::var (text)),
        String::toHexString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())),
    };

    auto appended = text;
    appended += raw.text.getAddress();
    appended << text << 1.5 << raw;
    appended.append (text, 5);

    for (auto& result : results)
    {
        checkForwardWalks (result.getCharPointer());
        check (result.getNumBytesAsUTF8() == std::strlen (result.toRawUTF8()));
    }

    juce::ignoreUnused (text.indexOf (rawTail),
                        text.indexOf (1, replacement),
                        text.indexOfIgnoreCase (rawTail),
                        text.lastIndexOf (rawTail),
                        text.lastIndexOfIgnoreCase (replacement),
                        text.indexOfChar (0xfffd),
                        text.lastIndexOfChar (0xfffd),
                        text.indexOfAnyOf (raw),
                        text.indexOfWholeWord ("a"),
                        text.contains (raw),
                        text.startsWith (raw),
                        text.endsWith (raw),
                        text.endsWith (rawTail),
                        text.endsWithIgnoreCase (raw),
                        text.endsWithChar (0xfffd),
                        text.compare (raw.text.getAddress()),
                        text.compareNatural (raw),
                        text.equalsIgnoreCase (raw),
                        text.matchesWildcard (CharPointer_UTF8 ("*\xef\xbf\xbd?*"), true),
                        text.containsOnly (raw),
                        text.getTrailingIntValue(),
                        text.getDoubleValue(),
                        text.getHexValue64(),
                        text.hashCode64(),
                        text.getLastCharacter(),
                        text.isQuotedString(),
                        appended.length());

    if (juce::StateChunk::isSafeForXmlParser (text))
        if (auto xml = juce::XmlDocument::parse (text))
            juce::ignoreUnused (xml->toString());

    juce::var json;
    juce::ignoreUnused (juce::JSON::parse (text, json));

    juce::StringPool pool;
    juce::ignoreUnused (pool.getPooledString (raw.text.getAddress()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The bytes with a terminating null, in a buffer of exactly that size.
    const auto buffer = std::make_unique<char[]> (size + 1);
    std::memcpy (buffer.get(), data, size);
    buffer[size] = 0;

    const char* raw = buffer.get();
    const auto rawLength = std::strlen (raw);
    const StringRef rawText { CharPointer_UTF8 (raw) }, rawTail { CharPointer_UTF8 (raw + rawLength / 3) };

    checkForwardWalks (CharPointer_UTF8 (raw));

    const String made[] {
        String::fromUTF8 (raw),
        String::fromUTF8 (raw, static_cast<int> (size)),
        String (std::string (raw, size)),
        String (CharPointer_UTF8 (raw), size / 2),
        String (CharPointer_UTF8 (raw), CharPointer_UTF8 (raw + rawLength / 2)),
        String (rawText),
    };

    for (const auto& text : made)
    {
        checkWalks (text);
        checkSizes (text);
    }

    // The same bytes, so the same characters, whichever way the string was made of them.
    check (made[0] == made[1] && made[0] == made[2] && made[0] == made[5]);
    check (made[0].length() == static_cast<int> (CharPointer_UTF8 (raw).length()));

    useOperations (made[0], rawText, rawTail);

    // Small inputs only: the diff is quadratic.
    if (rawLength < 256)
        check (juce::TextDiff (made[0], made[3]).appliedTo (made[0]) == made[3]);

    return 0;
}
