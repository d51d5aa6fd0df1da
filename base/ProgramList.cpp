#include "base/AudioProcessorBrivant.h"

namespace juce
{

// Minimal program list until the full one lands.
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

void AudioProcessorBrivant::setCurrentProgram (int index) { currentProgram = index; }

const String AudioProcessorBrivant::getProgramName (int index)
{
    ensurePresets();
    return isPositiveAndBelow (index, presets.size()) ? presets[static_cast<size_t> (index)].first : String();
}

void AudioProcessorBrivant::changeProgramName (int, const String&) { ensurePresets(); }

} // namespace juce
