/*
 * Reads and writes the processor's state chunk: an eight-byte little-endian header of magic number
 * and text length, followed by a one-element XML text whose attributes carry the state. A save
 * reads the parameter values and the kept attribute map together under stateLock, formats them,
 * merges in freshly made descriptive attributes and writes the chunk. A restore checks the header,
 * the UTF-8 and the text, and reads the root element with RootReader. It keeps every named,
 * non-empty attribute as the new map, sets each parameter from the first attribute carrying its
 * ID, and always ends by raising parametersChanged.
 */
#include "base/StateChunk.h"

#include "base/AudioProcessorBrivant.h"
#include "base/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <sstream>

// The product's build number, saved as "pluginversion"; the build defines it for the shared code.
#ifndef BRIVANT_BUILD_NUMBER
#error "BRIVANT_BUILD_NUMBER is not defined"
#endif

namespace juce
{

namespace StateChunk
{
    namespace
    {
        constexpr uint32 magic = 0x21324356; // "VC2!"
        constexpr int headerSize = 8;

        /** Truncation toward zero that stays defined for NaN and rates beyond an int. */
        int truncateToInt (double x) noexcept
        {
            if (std::isnan (x))
                return 0;

            // The value is clamped to the int range before the cast, so that 44100.9 gives 44100
            // and 1e12 gives the largest int.
            return static_cast<int> (jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                             static_cast<double> (std::numeric_limits<int>::max()),
                                             x));
        }

        /** Whether the bytes up to the first zero byte (or the end) are well-formed UTF-8. */
        bool isWellFormedUtf8 (const uint8* bytes, size_t size) noexcept
        {
            // Reading stops at the first zero byte, which is the terminator a written chunk
            // carries after its text.
            for (size_t i = 0; i < size && bytes[i] != 0;)
            {
                const auto lead = bytes[i];

                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }

                size_t extra = 0;
                uint32 codePoint = 0, smallest = 0;

                if ((lead & 0xe0) == 0xc0)
                {
                    extra = 1;
                    codePoint = lead & 0x1fu;
                    smallest = 0x80;
                }
                else if ((lead & 0xf0) == 0xe0)
                {
                    extra = 2;
                    codePoint = lead & 0x0fu;
                    smallest = 0x800;
                }
                else if ((lead & 0xf8) == 0xf0)
                {
                    extra = 3;
                    codePoint = lead & 0x07u;
                    smallest = 0x10000;
                }
                else
                {
                    // A continuation byte, or a lead byte of five or more bytes, cannot start a
                    // character.
                    return false;
                }

                // The lead byte needs extra bytes after it: with size 5, i = 3 and extra = 2, only
                // one byte remains, so the text is rejected.
                if (size - i <= extra)
                    return false;

                for (size_t k = 1; k <= extra; ++k)
                {
                    if ((bytes[i + k] & 0xc0) != 0x80)
                        return false;

                    codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
                }

                // This rejects overlong forms (C0 80 decodes to 0, below 0x80), values past the
                // Unicode range and UTF-16 surrogates.
                if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                    return false;

                i += extra + 1;
            }

            return true;
        }

        //==============================================================================
        /** Reads the outer element of a document step by step as the framework's XmlDocument does
            (getDocumentElement (true)), with the same acceptance and the same attribute texts, but in
            time linear in the text: values are gathered in one buffer each, and names are not pooled.
            Document type declarations are not read: parse rejects any text that holds one. */
        class RootReader final
        {
        public:
            explicit RootReader (String::CharPointerType text) noexcept : input (text) {}

            std::optional<Element> read()
            {
                // An empty text, or an XML declaration with no closing "?>", yields no element.
                if (input.isEmpty() || ! readHeader())
                    return {};

                // A document type declaration right after the header ends reading with no element.
                if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
                    return {};

                auto element = readElement();

                if (errorOccurred)
                    return {};

                return element;
            }

        private:
            String::CharPointerType input;
            bool outOfData = false, errorOccurred = false;
            std::string buffer;

            /** The framework's error flag: an error that lets reading carry on also clears it. */
            void setError (bool carryOn) noexcept { errorOccurred = ! carryOn; }

            static bool isIdentifierChar (juce_wchar c) noexcept
            {
                static const uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

                // Characters below 160 (five words of 32 bits) are looked up bit by bit in the
                // table; the others use the framework's letter-or-digit test plus the listed
                // punctuation.
                return static_cast<int> (c) < static_cast<int> (numElementsInArray (legalChars)) * 32
                           ? (legalChars[c >> 5] & (1u << (c & 31))) != 0
                           : (CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
            }

            static String::CharPointerType endOfToken (String::CharPointerType p) noexcept
            {
                while (isIdentifierChar (*p))
                    ++p;

                return p;
            }

            juce_wchar readNextChar() noexcept
            {
                const auto c = input.getAndAdvance();

                if (c == 0)
                {
                    outOfData = true;
                    // At the terminator the pointer is stepped back, so that every later read
                    // returns 0 again and keeps outOfData set.
                    --input;
                }

                return c;
            }

            /** Skips white space, comments and processing instructions. */
            void skipNextWhiteSpace()
            {
                for (;;)
                {
                    input.incrementToEndOfWhitespace();

                    if (input.isEmpty())
                    {
                        outOfData = true;
                        return;
                    }

                    if (*input != '<')
                        return;

                    // "<!--" opens a comment and "<?" an instruction; any other '<' starts markup
                    // and ends the skipping.
                    const auto isComment = input[1] == '!' && input[2] == '-' && input[3] == '-';
                    const auto isInstruction = input[1] == '?';

                    if (! (isComment || isInstruction))
                        return;

                    // When the closing text is missing, outOfData is set and skipping stops just
                    // after the opening.
                    if (! skipPast (isComment ? 4 : 2, isComment ? "-->" : "?>"))
                        return;
                }
            }

            /** Steps over an opening of openLength characters and on past the closing text; false, out of
                data, when the closing text is missing. */
            bool skipPast (int openLength, const char* closing)
            {
                input += openLength;
                // indexOf gives the offset in characters from the current position, or -1 when the
                // closing text is absent.
                const auto close = input.indexOf (CharPointer_ASCII (closing));

                if (close < 0)
                {
                    outOfData = true;
                    return false;
                }

                // For example, "<!-- a -->x" becomes " a -->x" after the 4-character opening,
                // close is 3, and the step of 3 + 3 lands on "x".
                input += close + static_cast<int> (std::strlen (closing));
                return true;
            }

            bool readHeader()
            {
                skipNextWhiteSpace();

                if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
                {
                    const auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));

                    // find returns a pointer at the terminator when "?>" is absent.
                    if (headerEnd.isEmpty())
                        return false;

                    input = headerEnd + 2;
                    skipNextWhiteSpace();
                }

                return true;
            }

            void append (String::CharPointerType start, String::CharPointerType end)
            {
                buffer.append (start.getAddress(), static_cast<size_t> (end.getAddress() - start.getAddress()));
            }

            /** The UTF-8 bytes that appending the character to a framework string adds: none for 0. */
            void append (juce_wchar c)
            {
                if (c == 0)
                    return;

                // Eight bytes leave room for any character, since a UTF-8 write takes at most
                // four.
                char bytes[8] = {};
                CharPointer_UTF8 end (bytes);
                end.write (c);
                buffer.append (bytes, static_cast<size_t> (end.getAddress() - bytes));
            }

            std::optional<Element> readElement()
            {
                skipNextWhiteSpace();

                // outOfData here means the text ended before any element began.
                if (outOfData || *input != '<')
                    return {};

                ++input;
                auto tagEnd = endOfToken (input);

                if (tagEnd == input)
                {
                    // A gap is allowed between the '<' and the tag name.
                    skipNextWhiteSpace();
                    tagEnd = endOfToken (input);

                    if (tagEnd == input)
                    {
                        // setError (false) sets errorOccurred, so read() discards the element.
                        setError (false);
                        return {};
                    }
                }

                Element element { String (input, tagEnd), {} };
                input = tagEnd;

                for (;;)
                {
                    skipNextWhiteSpace();
                    const auto c = *input;

                    // "/>" and '>' both end the start tag; the content and child elements are
                    // never read, only the root's attributes.
                    if (c == '/' && input[1] == '>')
                    {
                        input += 2;
                        break;
                    }

                    if (c == '>')
                    {
                        ++input;
                        break;
                    }

                    // At the end of the text the error flag is left as it is, so an unterminated
                    // start tag still yields the attributes read so far.
                    if (! isIdentifierChar (c))
                    {
                        if (! outOfData)
                            setError (false);

                        break;
                    }

                    const auto nameStart = input;
                    input = endOfToken (input);
                    const auto nameEnd = input;
                    skipNextWhiteSpace();

                    // A name not followed by '=' returns the element, but the error set here makes
                    // read() discard it.
                    if (readNextChar() != '=')
                    {
                        setError (false);
                        return element;
                    }

                    skipNextWhiteSpace();

                    // An unquoted value ends the attribute list without an error, so the
                    // attributes read before it are kept.
                    if (*input != '"' && *input != '\'')
                        break;

                    // The buffer is shared by every value, so it is emptied before each one.
                    buffer.clear();
                    readQuotedString();
                    element.attributes.emplace_back (
                        String (nameStart, nameEnd),
                        String (CharPointer_UTF8 (buffer.data()), CharPointer_UTF8 (buffer.data() + buffer.size())));
                }

                return element;
            }

            void readQuotedString()
            {
                // The opening quote is remembered, so that only the same kind of quote closes the
                // value.
                const auto quote = readNextChar();

                while (! outOfData)
                {
                    const auto c = readNextChar();

                    if (c == quote)
                        break;

                    // The character is stepped back over, so that the entity reader or the run
                    // loop below starts at it.
                    --input;

                    if (c == '&')
                    {
                        readEntity();
                        continue;
                    }

                    // A stretch without '&' or quote is appended in one go, which keeps reading
                    // linear in the value's length.
                    for (const auto start = input;;)
                    {
                        const auto character = *input;

                        if (character == quote)
                        {
                            append (start, input);
                            ++input;
                            return;
                        }

                        if (character == '&')
                        {
                            append (start, input);
                            break;
                        }

                        // A value that reaches the terminator before its closing quote ends the
                        // document with an error.
                        if (character == 0)
                        {
                            setError (false);
                            outOfData = true;
                            break;
                        }

                        ++input;
                    }
                }
            }

            void readEntity()
            {
                // Steps over the '&'.
                ++input;

                struct NamedEntity
                {
                    const char* name;
                    int length;
                    char character;
                };

                static constexpr NamedEntity namedEntities[] {
                    { "amp;", 4, '&' }, { "quot;", 5, '"' }, { "apos;", 5, '\'' }, { "lt;", 3, '<' }, { "gt;", 3, '>' },
                };

                for (const auto& entity : namedEntities)
                {
                    // The comparison ignores case, so "&AMP;" reads as '&' too.
                    if (input.compareIgnoreCaseUpTo (CharPointer_ASCII (entity.name), entity.length) == 0)
                    {
                        input += entity.length;
                        buffer += entity.character;
                        return;
                    }
                }

                if (*input == '#')
                {
                    int64_t charCode = 0;
                    ++input;

                    if (*input == 'x' || *input == 'X')
                    {
                        ++input;
                        int numChars = 0;

                        while (input[0] != ';')
                        {
                            const auto hexValue = CharacterFunctions::getHexDigitValue (input[0]);

                            if (hexValue < 0 || ++numChars > 8)
                            {
                                setError (true);
                                break;
                            }

                            // For example, "&#x41;" gathers 0x41 and appends 'A'.
                            charCode = (charCode << 4) | hexValue;
                            ++input;
                        }

                        // Steps over the character the loop stopped at, which is the ';' in a
                        // well-formed reference.
                        ++input;
                    }
                    else if (input[0] >= '0' && input[0] <= '9')
                    {
                        int numChars = 0;

                        for (;;)
                        {
                            const auto firstChar = input[0];

                            // The terminator inside a decimal reference clears the error flag and
                            // appends nothing.
                            if (firstChar == 0)
                            {
                                setError (true);
                                return;
                            }

                            if (firstChar == ';')
                                break;

                            // Twelve digits keep the code within int64_t; for example, "&#65;"
                            // gives 65.
                            if (++numChars > 12)
                            {
                                setError (true);
                                break;
                            }

                            charCode = charCode * 10 + (static_cast<int> (firstChar) - '0');
                            ++input;
                        }

                        ++input;
                    }
                    else
                    {
                        // "&#" followed by neither 'x' nor a digit keeps the '&' literally and
                        // leaves the rest to be read as plain text.
                        setError (true);
                        buffer += '&';
                        return;
                    }

                    // A code of 0 appends nothing.
                    append (static_cast<juce_wchar> (charCode));
                }
                else
                {
                    const auto nameStart = input;
                    const auto closingSemiColon = input.indexOf (static_cast<juce_wchar> (';'));

                    // With no ';' anywhere after it, the '&' is kept literally and outOfData ends
                    // the quoted value.
                    if (closingSemiColon < 0)
                    {
                        outOfData = true;
                        buffer += '&';
                    }
                    else
                    {
                        // Without a document type declaration every other entity reads as its own name.
                        input += closingSemiColon + 1;
                        // For example, "&foo;" appends "foo".
                        append (nameStart, input - 1);
                        setError (true);
                    }
                }
            }

            JUCE_DECLARE_NON_COPYABLE (RootReader)
        };

        //==============================================================================
        /** Whether the framework's XML writer writes the character as it stands. */
        bool isPlainXmlChar (uint32 c) noexcept
        {
            // Letters, digits and the listed punctuation are written as they are; every other
            // character goes through the switch below.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || (c != 0 && c < 128
                       && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", static_cast<int> (c)) != nullptr);
        }

        /** An attribute value as the framework's XML writer escapes it. */
        void writeEscaped (OutputStream& out, const String& text)
        {
            for (auto t = text.getCharPointer();;)
            {
                const auto character = static_cast<uint32> (t.getAndAdvance());

                if (character == 0)
                    break;

                if (isPlainXmlChar (character))
                {
                    out.writeByte (static_cast<char> (character));
                    continue;
                }

                switch (character)
                {
                    case '&':
                        out << "&amp;";
                        break;
                    case '"':
                        out << "&quot;";
                        break;
                    case '>':
                        out << "&gt;";
                        break;
                    case '<':
                        out << "&lt;";
                        break;
                    default:
                        // Every other character is written as a decimal reference: 'é' becomes
                        // "&#233;" and a newline "&#10;".
                        out << "&#" << static_cast<int> (character) << ';';
                        break;
                }
            }
        }
    } // namespace

    // For example, "/usr/local/bin/host" splits into 5 tokens, the first one empty, so tokens 2 to
    // 4 are used and give "local/bin/host". Counts 0 and 1 give an empty text.
    int firstHostToken (int numTokens) noexcept { return jmax (1, jmin (numTokens / 2, numTokens - 1)); }

    String hostText (const String& hostPath)
    {
        // Backslashes become slashes first, so that paths written with either separator split the
        // same way.
        const auto tokens = AudioProcessorBrivant::splitPath (hostPath.replace ("\\", "/").toStdString());
        const auto n = static_cast<int> (tokens.size());

        String text, separator;

        for (auto i = firstHostToken (n); i < n; ++i)
        {
            text += separator + String::fromUTF8 (tokens[static_cast<size_t> (i)].c_str());
            separator = "/";
        }

        return text;
    }

    String formatValue (double value)
    {
        char text[30] = {};
        const Platform::ScopedCNumericLocale cLocale;
        // Four decimals under the "C" numeric locale: 0.5 gives "0.5000" and one third gives
        // "0.3333".
        std::snprintf (text, sizeof (text), "%.4f", value);
        return text;
    }

    bool isSafeForXmlParser (const String& text)
    {
        // The parser gives up on a reference at its ninth digit, so only a shorter one can meet the end.
        const auto tail = text.substring (text.lastIndexOfChar ('&') + 1);
        // For example, a text ending in "&#x1F" is refused, while a tail of "#x" and nine or more
        // digits is let through.
        const auto endsInHexReference = text.containsChar ('&') && tail.length() <= 10
                                        && (tail.startsWith ("#x") || tail.startsWith ("#X"))
                                        && tail.substring (2).containsOnly ("0123456789abcdefABCDEF");

        // Any text containing "<!DOCTYPE" is refused as well.
        return ! endsInHexReference && ! text.contains ("<!DOCTYPE");
    }

    std::optional<String> textOf (const void* data, int sizeInBytes)
    {
        // A chunk of eight bytes or fewer has no room for text after the header.
        if (data == nullptr || sizeInBytes <= headerSize || ByteOrder::littleEndianInt (data) != magic)
            return {};

        // The stored length is cast to int, so a length field beyond the int range turns negative
        // and is refused below.
        const auto length = static_cast<int> (ByteOrder::littleEndianInt (addBytesToPointer (data, 4)));

        if (length <= 0)
            return {};

        const auto* bytes = static_cast<const uint8*> (data) + headerSize;
        // Only bytes that are both present and declared are read: a 100-byte chunk declaring 200
        // bytes gives 92.
        const auto numBytes = jmin (sizeInBytes - headerSize, length);

        // Our chunks are plain ASCII (other characters are written as references); a text that is not
        // well-formed UTF-8 is no chunk of ours.
        if (! isWellFormedUtf8 (bytes, static_cast<size_t> (numBytes)))
            return {};

        auto text = String::fromUTF8 (reinterpret_cast<const char*> (bytes), numBytes);

        // No chunk of ours carries what the parser cannot read safely.
        if (! isSafeForXmlParser (text))
            return {};

        return text;
    }

    std::optional<Element> readRoot (const String& text) { return RootReader (text.getCharPointer()).read(); }

    std::optional<Element> parse (const void* data, int sizeInBytes)
    {
        if (const auto text = textOf (data, sizeInBytes))
            return readRoot (*text);

        return {};
    }

    void write (const Attributes& attributes, MemoryBlock& destData, const String& tagName)
    {
        {
            MemoryOutputStream out (destData, false);
            // OutputStream writes the int little-endian, which matches what textOf reads.
            out.writeInt (static_cast<int> (magic));
            // A placeholder for the length, which is filled in once the whole text has been
            // written.
            out.writeInt (0);
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" << tagName;

            for (const auto& [name, value] : attributes)
            {
                out.writeByte (' ');
                // Names are written without escaping; only the values go through writeEscaped.
                out << name;
                out.write ("=\"", 2);
                writeEscaped (out, value);
                out.writeByte ('"');
            }

            out.write ("/>", 2);
            // A trailing zero byte ends the text; it counts in the block's size but not in the
            // stored length.
            out.writeByte (0);
        }

        // The stream has been destroyed by now, which trims destData to the bytes written. For
        // example, 8 header bytes, 120 text bytes and the zero give a length field of 120.
        static_cast<uint32*> (destData.getData())[1] =
            ByteOrder::swapIfBigEndian (static_cast<uint32> (destData.getSize() - headerSize - 1));
    }
} // namespace StateChunk

//==============================================================================
void AudioProcessorBrivant::getStateInformation (MemoryBlock& destData)
{
    // The parameters and the kept attributes of one state, taken together; the rest of the save works
    // on this copy and changes no member.
    std::vector<std::pair<String, float>> parameterValues;
    // Holding the pointer keeps the map alive even if a restore swaps in a new one while the save
    // is still writing.
    std::shared_ptr<const CarriedAttributes> carried;

    {
        const std::lock_guard<std::mutex> lock (stateLock);

        // Only parameters that have an ID are saved.
        for (auto* parameter : getParameters())
            if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
                parameterValues.emplace_back (withId->paramID, parameter->getValue());

        carried = extraAttributes;
    }

    // An ID that two parameters share is written once, at its first place, with the later value.
    StateChunk::Attributes attributes;

    for (const auto& [id, value] : parameterValues)
    {
        const auto text = StateChunk::formatValue (static_cast<double> (value));
        // For example, IDs a, b, a with values 0.1, 0.2, 0.3 save a="0.3000" first and then
        // b="0.2000".
        const auto same = std::find_if (
            attributes.begin(), attributes.end(), [&id = id] (const auto& attribute) { return attribute.first == id; });

        if (same != attributes.end())
            same->second = text;
        else
            attributes.emplace_back (id, text);
    }

    char timeText[30] = {};
    const auto now = std::time (nullptr);
    std::tm utc {};

    // If gmtime_r fails, the time text stays empty. Otherwise it reads year-month-day, 'T',
    // hours:minutes:seconds and 'Z', in UTC.
    if (::gmtime_r (&now, &utc) != nullptr)
        std::strftime (timeText, sizeof (timeText), "%FT%TZ", &utc);

    // A std::map, so the descriptive attributes come out sorted by name for the merge below.
    const CarriedAttributes descriptive {
        { "plugin", getName() },
        { "pluginversion", String (BRIVANT_BUILD_NUMBER) },
        { "date_modified", timeText },
        { "daw", StateChunk::hostText (Platform::getHostApplicationPath()) },
        { "samplerate", String (StateChunk::truncateToInt (getSampleRate())) },
        { "username", Platform::getUserName() },
    };

    // Only the first numParameters entries are parameter IDs; the ones the merge appends later are
    // not checked.
    const auto numParameters = attributes.size();
    const auto isParameterId = [&] (const String& name)
    {
        return std::any_of (attributes.begin(),
                            attributes.begin() + static_cast<std::ptrdiff_t> (numParameters),
                            [&] (const auto& attribute) { return attribute.first == name; });
    };

    // The kept attributes with the descriptive ones set afresh, in name order, parameter IDs left out:
    // one pass over the two sorted maps, with no copy of the kept map and no search in it, so that a
    // save stays linear in the number of kept attributes.
    auto kept = carried->begin();
    auto fresh = descriptive.begin();

    while (kept != carried->end() || fresh != descriptive.end())
    {
        // For example, with kept {"a", "plugin"} and fresh {"plugin", "samplerate"}: "a" comes
        // from kept, then the fresh "plugin" is written and the kept one skipped, then
        // "samplerate".
        const auto takeKept = fresh == descriptive.end() || (kept != carried->end() && kept->first < fresh->first);
        const auto& entry = takeKept ? *kept : *fresh;

        // Names that are parameter IDs are dropped, so a kept attribute never doubles a parameter
        // already written.
        if (! isParameterId (entry.first))
            attributes.emplace_back (entry.first, entry.second);

        if (takeKept)
        {
            ++kept;
        }
        else
        {
            // When the names are equal, the fresh value wins and the kept entry of the same name
            // is passed over.
            if (kept != carried->end() && ! (fresh->first < kept->first))
                ++kept;

            ++fresh;
        }
    }

    StateChunk::write (attributes, destData);
}

void AudioProcessorBrivant::setStateInformation (const void* data, int sizeInBytes)
{
    // The tag comparison ignores case. A chunk that is refused, or has another tag, leaves the
    // parameters and the map unchanged, but parametersChanged is still raised at the end.
    if (const auto element = StateChunk::parse (data, sizeInBytes);
        element.has_value() && element->tagName.equalsIgnoreCase ("settings"))
    {
        // Every attribute with a name and a value is kept; of a repeated name, the last such one. Sorted
        // first, the map is built from its end with no search, which keeps a large chunk's restore close
        // to linear. Names are read from well-formed UTF-8 as they stand, so their bytes sort as the map's
        // order sorts them.
        std::vector<const StateChunk::Attributes::value_type*> kept;

        // Attributes with an empty name or an empty value are not kept.
        for (const auto& attribute : element->attributes)
            if (attribute.first.isNotEmpty() && attribute.second.isNotEmpty())
                kept.push_back (&attribute);

        // stable_sort keeps equal names in document order, so inserting at the map's end makes the
        // last of a repeated name win: zoom="1" followed by zoom="2" keeps "2".
        std::stable_sort (kept.begin(),
                          kept.end(),
                          [] (const auto* x, const auto* y)
                          { return std::strcmp (x->first.toRawUTF8(), y->first.toRawUTF8()) < 0; });

        auto carried = std::make_shared<CarriedAttributes>();

        // The end hint suits keys that arrive in ascending order, and insert_or_assign replaces
        // the value of a key already present.
        for (const auto* attribute : kept)
            carried->insert_or_assign (carried->end(), attribute->first, attribute->second);

        // A parameter reads the first attribute of its ID.
        std::vector<std::pair<AudioProcessorParameter*, const String*>> restored;

        for (auto* parameter : getParameters())
        {
            if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            {
                // The first attribute with the ID is used even when its value is empty, and an
                // empty value reads as 0.
                const auto found = std::find_if (element->attributes.begin(),
                                                 element->attributes.end(),
                                                 [withId] (const auto& a) { return a.first == withId->paramID; });

                restored.emplace_back (parameter, found != element->attributes.end() ? &found->second : nullptr);
            }
        }

        std::shared_ptr<const CarriedAttributes> previous;

        {
            const std::lock_guard<std::mutex> lock (stateLock);

            for (const auto& [parameter, text] : restored)
            {
                // A parameter whose ID is absent keeps its current value.
                const auto current = static_cast<double> (parameter->getValue());
                const auto v = text != nullptr ? text->getDoubleValue() : current;
                auto x = static_cast<double> (static_cast<float> (v));
                // The value is rounded to float precision, then clamped: "1.5" gives 1, "-2" gives
                // 0, and text that is not a number reads as 0.
                x = std::fmin (1.0, std::fmax (0.0, x));

                // + 0.0 turns a negative zero into a positive one, which saves as "0.0000".
                parameter->setValue (static_cast<float> (x + 0.0));
            }

            // The parameters and the new map change under one lock, so a save sees either all of
            // this restore or none of it.
            previous = std::exchange (extraAttributes, std::move (carried));
        }

        // The replaced map is released here, outside the lock.
    }

    // Raised whether or not the chunk was accepted, so the audio thread recomputes its
    // coefficients before its next frame.
    raiseParametersChanged();
}

void AudioProcessorBrivant::setExtraAttribute (String key, String value)
{
    // Released after the lock, like a restore's replaced map.
    std::shared_ptr<const CarriedAttributes> previous;

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        // The whole map is copied, so each call costs time in proportion to the map's size, and a
        // save still holding the old map keeps writing that one.
        auto next = std::make_shared<CarriedAttributes> (*extraAttributes);
        (*next)[key] = value;
        // The old map leaves through previous and is released when that goes out of scope, after
        // the lock.
        previous = std::exchange (extraAttributes, std::move (next));
    }
}

std::vector<std::string> AudioProcessorBrivant::splitPath (const std::string& text)
{
    // For example, "/a//b/" gives "", "a", "", "b"; the trailing slash adds no empty token.
    std::vector<std::string> tokens;
    std::istringstream stream (text);

    for (std::string token; std::getline (stream, token, '/');)
        tokens.push_back (token);

    return tokens;
}

} // namespace juce
