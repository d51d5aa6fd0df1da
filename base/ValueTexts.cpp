#include "base/AudioParameterFloatBrivant.h"

namespace juce
{

// Placeholder texts until the per-kind formats land.
std::string AudioParameterFloatBrivant::valueToText (float normalised) const
{
    return String (getRealValue (normalised), 2).toStdString() + " " + unit.toStdString();
}

std::string formatDuration (double seconds)
{
    return String (seconds).toStdString() + " sec";
}

} // namespace juce
