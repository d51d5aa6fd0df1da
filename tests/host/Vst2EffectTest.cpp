/*
 * Tests the VST2 binding of the processor through PluginHosts::Vst2Host. The checks cover the host
 * version, the fields of the effect record, the dispatcher's identity and canDo answers, and host
 * bypass. Each test builds its own host, and tests that call the effect first assert that an
 * effect record exists. The bypass test runs a second host beside the bypassed one, feeds both the
 * same seeded blocks and compares their output sample by sample.
 */
#include "host/PluginHosts.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <string>

using PluginHosts::Vst2Host;

TEST (Vst2Effect, HostWithoutVersionGetsNoEffect)
{
    // Built with 0 as its second argument, the host is expected to get no effect record at all.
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
    // The same flags are checked both as constants and as a number, so a change to either one
    // fails here.
    EXPECT_EQ (effect->flags, 0x231);
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_EQ (effect->uniqueID, CCONST ('P', 'l', 'l', 'm'));
    EXPECT_EQ (effect->version, 0x10000);

    // Only the replacing entry points are provided; the accumulating process pointer stays null.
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

    // These follow the VST2 canDo convention: -1 means cannot, 0 means no answer, and 1 means can.
    // Every event feature is refused outright, while "MPE" and unknown strings get no answer.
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

TEST (Vst2Effect, HostBypassPassesAudioThroughAndResumes)
{
    // Hosts send effSetBypass as opcode 44 to an effect that can do "bypass".
    constexpr int setBypassOpcode = 44;
    constexpr int blockSize = 256;

    // Each seed gives an identical block: seeded noise on channel 0 and a fixed sine on channel 1.
    // Two hosts given the same seed therefore see equal input.
    const auto makeBlock = [] (juce::int64 seed)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        TestSignals::copyInto (block, 0, TestSignals::noise (blockSize, seed, 0.8f));
        TestSignals::copyInto (block, 1, TestSignals::sine (blockSize, 0.013, 0.7f));
        return block;
    };

    // No switch on, then each of the four alone.
    for (int mode = -1; mode < 4; ++mode)
    {
        SCOPED_TRACE ("switch " + std::to_string (mode));

        // The bypassed host and one that never saw the bypassed block.
        Vst2Host bypassed, reference;
        ASSERT_NE (bypassed.getEffect(), nullptr);
        ASSERT_NE (reference.getEffect(), nullptr);
        // The host only sends the bypass opcode to an effect that answers 1 here.
        EXPECT_EQ (bypassed.canDo ("bypass"), 1);

        // Both hosts get the same switch and the same preparation, so their output matches until
        // the bypass. Mode -1 leaves every switch off.
        for (auto* host : { &bypassed, &reference })
        {
            if (mode >= 0)
                host->setParameter (mode, 1.0f);

            host->prepare (48000.0, blockSize);
        }

        // The first block goes through both hosts, so they hold the same processing state before
        // the bypass.
        auto first = makeBlock (1), firstReference = makeBlock (1);
        bypassed.process (first);
        reference.process (firstReference);

        // A value of 1 in the third argument turns bypass on; 0 turns it off again below.
        bypassed.dispatch (setBypassOpcode, 0, 1);
        const auto input = makeBlock (2);
        auto during = input;
        bypassed.process (during);

        // A bypassed block must come back bit for bit as it went in.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (during.getSample (channel, i), input.getSample (channel, i))
                    << "bypassed: channel " << channel << " frame " << i;

        bypassed.dispatch (setBypassOpcode, 0, 0);
        auto after = makeBlock (3), afterReference = makeBlock (3);
        bypassed.process (after);
        reference.process (afterReference);

        // The reference host never processed block 2. Equal output therefore shows that the
        // bypassed block left no trace in what the effect produces after it resumes.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (after.getSample (channel, i), afterReference.getSample (channel, i))
                    << "resumed: channel " << channel << " frame " << i;
    }
}
