/*
 * Checks with nm that the VST3 binary exports exactly its three entry points and the VST2 module
 * only VSTPluginMain.
 */
#include "host/PluginHosts.h"

#include <gtest/gtest.h>

TEST (ModuleExports, EachModuleExportsOnlyItsFormatsEntryPoints)
{
    using PluginHosts::getExportedSymbols;

    EXPECT_EQ (getExportedSymbols (PluginHosts::getVst3Binary()),
               (juce::StringArray { "GetPluginFactory", "ModuleEntry", "ModuleExit" }));

    EXPECT_EQ (getExportedSymbols (PluginHosts::getVst2Module()), juce::StringArray { "VSTPluginMain" });
}
