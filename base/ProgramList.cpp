#include "base/AudioProcessorBrivant.h"

namespace juce
{

namespace
{
    bool isXmlSpace (juce_wchar c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool isXmlNameChar (juce_wchar c) noexcept
    {
        return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == ':' || c == '-' || c == '.';
    }

    // True when text is a run of name="value" (or name='value') pairs apart by white space, each name
    // once, as they may stand inside a start tag. The framework's parser stops quietly at some faults
    // (an unquoted value), so a program is checked here before it is parsed.
    bool isAttributeList (const String& text)
    {
        StringArray names;
        auto p = text.getCharPointer();

        for (;;)
        {
            const auto start = p;

            while (isXmlSpace (*p))
                ++p;

            if (p.isEmpty())
                return true;

            if ((! names.isEmpty() && p == start) || ! (CharacterFunctions::isLetter (*p) || *p == '_' || *p == ':'))
                return false;

            const auto nameStart = p;

            while (isXmlNameChar (*p))
                ++p;

            const auto name = String (nameStart, p);

            if (names.contains (name))
                return false;

            names.add (name);

            while (isXmlSpace (*p))
                ++p;

            if (*p != '=')
                return false;

            ++p;

            while (isXmlSpace (*p))
                ++p;

            const auto quote = *p;

            if (quote != '"' && quote != '\'')
                return false;

            for (++p; *p != quote; ++p)
                if (p.isEmpty() || *p == '<')
                    return false;

            ++p;
        }
    }
} // namespace

//==============================================================================
void AudioProcessorBrivant::ensurePresets()
{
    if (presets.empty())
        presets.emplace_back ("Default", String());
}

int AudioProcessorBrivant::getNumPrograms()
{
    ensurePresets();
    return jmax (1, static_cast<int> (presets.size()));
}

int AudioProcessorBrivant::getCurrentProgram() { return currentProgram; }

void AudioProcessorBrivant::setCurrentProgram (int index)
{
    currentProgram = index;

    // A change still waiting for the audio thread wins over a program.
    if (parametersChanged.load (std::memory_order_acquire))
        return;

    if (getNumPrograms() <= 1)
        return;

    if (currentProgram == lastLoadedProgram)
        return;

    // The index is recorded above but only a listed program is loaded.
    if (! isPositiveAndBelow (index, presets.size()))
        return;

    const auto& attributes = presets[static_cast<size_t> (index)].second;
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings " + attributes + " />";

    // Attribute text that does not parse restores nothing and leaves the last loaded program as it was.
    const auto element = isAttributeList (attributes) ? XmlDocument (text).getDocumentElement() : nullptr;

    if (element == nullptr)
        return;

    lastLoadedProgram = currentProgram;
    copyXmlToBinary (*element, presetChunk);
    setStateInformation (presetChunk.getData(), static_cast<int> (presetChunk.getSize()));
}

const String AudioProcessorBrivant::getProgramName (int index)
{
    ensurePresets();
    return isPositiveAndBelow (index, presets.size()) ? presets[static_cast<size_t> (index)].first : String();
}

void AudioProcessorBrivant::changeProgramName (int, const String&) { ensurePresets(); }

} // namespace juce
