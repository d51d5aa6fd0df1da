#pragma once

/** Build constants of the plug-in's identity, shared by the processor and the editor. */
namespace PluginIdentity
{
/** The display name: host lists, the processor's name and the state's "plugin" attribute. */
extern const char* const name;

/** The maker's web address: VST3 factory information and the editor's version line. */
extern const char* const webAddress;

/** The build number (defined by the build), shown in the editor and saved as "pluginversion". */
constexpr int buildNumber = BRIVANT_BUILD_NUMBER;
} // namespace PluginIdentity
