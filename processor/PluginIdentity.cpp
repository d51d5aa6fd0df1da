/*
 * Gives the two identity strings their values from the framework's plug-in build macros.
 */
#include "processor/PluginIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace PluginIdentity
{
const char* const name = JucePlugin_Name;
const char* const webAddress = JucePlugin_ManufacturerWebsite;
} // namespace PluginIdentity
