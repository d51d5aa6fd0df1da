#include "base/AudioProcessorBrivant.h"

#include <sstream>

namespace juce
{

// Minimal state until the full chunk format lands.
void AudioProcessorBrivant::getStateInformation (MemoryBlock& destData)
{
    XmlElement element ("settings");

    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (p))
            element.setAttribute (withId->paramID, String (p->getValue(), 4));

    copyXmlToBinary (element, destData);
}

void AudioProcessorBrivant::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto element = getXmlFromBinary (data, sizeInBytes); element != nullptr && element->hasTagName ("settings"))
        for (auto* p : getParameters())
            if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (p))
                p->setValue (static_cast<float> (jlimit (0.0, 1.0, element->getDoubleAttribute (withId->paramID, p->getValue()))));

    raiseParametersChanged();
}

void AudioProcessorBrivant::setExtraAttribute (String key, String value)
{
    extraAttributes[key] = value;
}

std::vector<std::string> AudioProcessorBrivant::splitPath (const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream stream (text);

    for (std::string token; std::getline (stream, token, '/');)
        tokens.push_back (token);

    return tokens;
}

} // namespace juce
