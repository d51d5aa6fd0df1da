#include "host/PluginHosts.h"

#include <gtest/gtest.h>

using PluginHosts::Vst2Host;

TEST (Vst2Effect, HostWithoutVersionGetsNoEffect)
{
    const Vst2Host host (PluginHosts::getVst2Module(), 0);
    EXPECT_EQ (host.getEffect(), nullptr);
}

TEST (Vst2Effect, RecordDescribesTheProcessor)
{
    const Vst2Host host;
    const auto* effect = host.getEffect();
    ASSERT_NE (effect, nullptr);

    EXPECT_EQ (effect->magic, kEffectMagic);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_EQ (effect->numParams, 6);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsNoSoundInStop);
    EXPECT_EQ (effect->flags, 0x231);
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_EQ (effect->uniqueID, CCONST ('P', 'l', 'l', 'm'));
    EXPECT_EQ (effect->version, 0x10000);

    EXPECT_EQ (effect->process, nullptr);
    EXPECT_NE (effect->processReplacing, nullptr);
    EXPECT_NE (effect->processDoubleReplacing, nullptr);
}

TEST (Vst2Effect, DispatcherAnswersWithTheIdentity)
{
    Vst2Host host;
    ASSERT_NE (host.getEffect(), nullptr);
    host.prepare (48000.0, 512);

    EXPECT_EQ (host.getText (effGetEffectName), "Brivant Pellomar");
    EXPECT_EQ (host.getText (effGetProductString), "Brivant Pellomar");
    EXPECT_EQ (host.getText (effGetVendorString), "Brivant");
    EXPECT_EQ (host.dispatch (effGetVendorVersion), 0x10000);
    EXPECT_EQ (host.dispatch (effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ (host.dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (host.dispatch (effGetTailSize), 0);
}

TEST (Vst2Effect, CanDoAnswers)
{
    Vst2Host host;
    ASSERT_NE (host.getEffect(), nullptr);

    const std::pair<const char*, VstIntPtr> cases[] {
        { "receiveVstEvents", -1 },
        { "receiveVstMidiEvent", -1 },
        { "receiveVstMidiEvents", -1 },
        { "sendVstEvents", -1 },
        { "sendVstMidiEvent", -1 },
        { "sendVstMidiEvents", -1 },
        { "MPE", 0 },
        { "noSuchFeature", 0 },
    };

    for (const auto& [text, answer] : cases)
        EXPECT_EQ (host.canDo (text), answer) << text;
}
