#include "base/StateChunk.h"

#include "base/AudioProcessorBrivant.h"
#include "base/Platform.h"

#include <cmath>
#include <cstdio>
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

            return static_cast<int> (jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                             static_cast<double> (std::numeric_limits<int>::max()),
                                             x));
        }

        /** Whether the bytes up to the first zero byte (or the end) are well-formed UTF-8. */
        bool isWellFormedUtf8 (const uint8* bytes, size_t size) noexcept
        {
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
                    return false;
                }

                if (size - i <= extra)
                    return false;

                for (size_t k = 1; k <= extra; ++k)
                {
                    if ((bytes[i + k] & 0xc0) != 0x80)
                        return false;

                    codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
                }

                if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                    return false;

                i += extra + 1;
            }

            return true;
        }

        /** Whether text ends inside a hexadecimal character reference, such as "&#x1F". */
        bool endsInHexReference (const String& text)
        {
            const auto tail = text.substring (text.lastIndexOfChar ('&') + 1);

            return text.containsChar ('&') && tail.length() <= 10 && (tail.startsWith ("#x") || tail.startsWith ("#X"))
                   && tail.substring (2).containsOnly ("0123456789abcdefABCDEF");
        }
    } // namespace

    int firstHostToken (int numTokens) noexcept { return jmax (1, jmin (numTokens / 2, numTokens - 1)); }

    String hostText (const String& hostPath)
    {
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
        std::snprintf (text, sizeof (text), "%.4f", value);
        return text;
    }

    std::unique_ptr<XmlElement> parse (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= headerSize || ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto length = static_cast<int> (ByteOrder::littleEndianInt (addBytesToPointer (data, 4)));

        if (length <= 0)
            return {};

        const auto* bytes = static_cast<const uint8*> (data) + headerSize;
        const auto numBytes = jmin (sizeInBytes - headerSize, length);

        // The framework's parser steps over malformed UTF-8 without looking, past the end of the text.
        if (! isWellFormedUtf8 (bytes, static_cast<size_t> (numBytes)))
            return {};

        const auto text = String::fromUTF8 (reinterpret_cast<const char*> (bytes), numBytes);

        // It also steps over the end of a text that ends inside a hexadecimal character reference, and its
        // entity expansion can recurse without end on a document type declaration. No chunk of ours
        // carries either.
        if (endsInHexReference (text) || text.contains ("<!DOCTYPE"))
            return {};

        // Only the root's tag and attributes count, so the parser stops after the root's start tag: its
        // reading of content recurses once per nesting level and loops without end on a processing
        // instruction followed by text.
        return XmlDocument (text).getDocumentElement (true);
    }
} // namespace StateChunk

//==============================================================================
void AudioProcessorBrivant::getStateInformation (MemoryBlock& destData)
{
    XmlElement element ("settings");

    setExtraAttribute ("plugin", getName());
    setExtraAttribute ("pluginversion", String (BRIVANT_BUILD_NUMBER));

    char timeText[30] = {};
    const auto now = std::time (nullptr);
    std::tm utc {};

    if (::gmtime_r (&now, &utc) != nullptr)
        std::strftime (timeText, sizeof (timeText), "%FT%TZ", &utc);

    setExtraAttribute ("date_modified", timeText);
    setExtraAttribute ("daw", StateChunk::hostText (Platform::getHostApplicationPath()));

    setExtraAttribute ("samplerate", String (StateChunk::truncateToInt (getSampleRate())));
    setExtraAttribute ("username", Platform::getUserName());

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            element.setAttribute (withId->paramID,
                                  StateChunk::formatValue (static_cast<double> (parameter->getValue())));
            extraAttributes.erase (withId->paramID);
        }
    }

    for (const auto& [key, value] : extraAttributes)
        element.setAttribute (key, value);

    copyXmlToBinary (element, destData);
}

void AudioProcessorBrivant::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto element = StateChunk::parse (data, sizeInBytes);
        element != nullptr && element->hasTagName ("settings"))
    {
        for (auto* parameter : getParameters())
        {
            if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            {
                const auto current = static_cast<double> (parameter->getValue());
                const auto v = element->getDoubleAttribute (withId->paramID, current);
                auto x = static_cast<double> (static_cast<float> (v));
                x = std::fmin (1.0, std::fmax (0.0, x));

                // + 0.0 turns a negative zero into a positive one, which saves as "0.0000".
                parameter->setValue (static_cast<float> (x + 0.0));
            }
        }

        extraAttributes.clear();

        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto name = element->getAttributeName (i);
            const auto value = element->getAttributeValue (i);

            if (name.isNotEmpty() && value.isNotEmpty())
                setExtraAttribute (name, value);
        }
    }

    raiseParametersChanged();
}

void AudioProcessorBrivant::setExtraAttribute (String key, String value) { extraAttributes[key] = value; }

std::vector<std::string> AudioProcessorBrivant::splitPath (const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream stream (text);

    for (std::string token; std::getline (stream, token, '/');)
        tokens.push_back (token);

    return tokens;
}

} // namespace juce
