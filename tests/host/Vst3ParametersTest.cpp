/*
 * Checks that the VST3 build exposes the plugin's six parameters in order, followed by the
 * binding's own bypass parameter. Each parameter must sit under the ID that the binding derives by
 * hashing its string ID. The local hash helper repeats that derivation, so each expected ID is
 * computed rather than listed.
 */
#include "host/PluginHosts.h"

#include <gtest/gtest.h>

namespace
{
/** The VST3 parameter ID that the host binding derives from a parameter ID. */
juce::uint32 hashedParameterId (const char* id)
{
    // Base-31 rolling hash over the bytes, wrapping in 32 bits; the final mask keeps the low 31
    // bits.
    juce::uint32 hash = 0;

    for (auto* c = id; *c != 0; ++c)
        hash = 31u * hash + static_cast<unsigned char> (*c);

    return hash & 0x7FFFFFFFu;
}

juce::uint32 vst3IdOf (const juce::AudioProcessorParameter& parameter)
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    // A hosted parameter carries its number as text. Any other parameter yields 0 instead of being
    // dereferenced.
    return hosted != nullptr ? static_cast<juce::uint32> (hosted->getParameterID().getLargeIntValue()) : 0;
}
} // namespace

TEST (Vst3Parameters, SixParametersInOrderThenTheBindingsBypass)
{
    auto instance = PluginHosts::createVst3Instance();
    ASSERT_NE (instance, nullptr);

    const std::pair<const char*, const char*> expected[] {
        { "toms", "To Mid-Side" },           { "fromms", "From Mid-Side" },      { "todelta", "To Sample Delta" },
        { "fromdelt", "From Sample Delta" }, { "clamplev", "Soft-clamp Level" }, { "highpass", "DC Remover" },
    };

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 7);

    for (int index = 0; index < 6; ++index)
    {
        const auto& [id, name] = expected[index];
        SCOPED_TRACE (id);
        EXPECT_EQ (parameters[index]->getName (100), name);
        EXPECT_EQ (vst3IdOf (*parameters[index]), hashedParameterId (id));
    }

    // Pins the hash itself, so the helper cannot drift along with the binding: 't' is 116, then
    // 116·31+111 = 3707, 3707·31+109 = 115026 and 115026·31+115 = 3565921, which is 0x366961.
    EXPECT_EQ (hashedParameterId ("toms"), 0x00366961u);

    EXPECT_EQ (parameters[6]->getName (100), "Bypass");
    EXPECT_EQ (vst3IdOf (*parameters[6]), 0x62797073u);
    // The bypass must be both the last parameter and the one the instance reports as its bypass.
    EXPECT_EQ (instance->getBypassParameter(), parameters[6]);
    EXPECT_EQ (parameters[6]->getDefaultValue(), 0.0f);
}
