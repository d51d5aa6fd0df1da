/*
 * Tests the base processor's program list through a test processor that records every chunk
 * reaching the state restore, so each test can see whether a selection loaded anything. A
 * selection is recorded as the current program even when nothing loads. Per these tests, a load
 * happens only when the list holds more than one program, no parameter change is pending, the
 * index is in range, the preset text reads as attributes, and the program differs from the one
 * last loaded. A pending change is cleared by one processed frame, so the tests alternate
 * runOneFrame and setCurrentProgram. The product answers the same operations with one unnamed
 * program.
 */
#include "TestProcessors.h"
#include "processor/PellomarAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{

/** Keeps the base's program operations and records every chunk that reaches the state restore. */
class ProgramProcessor final : public BaseTestProcessor
{
public:
    // Two parameters, both starting at 0.5, let a restore show which attributes it applied: gain
    // moving while mix stays put proves a preset sets only the names it holds.
    ProgramProcessor()
    {
        // addParameter takes ownership of each parameter; gain and mix keep plain pointers for the
        // checks.
        addParameter (gain = new juce::AudioParameterFloat ({ "gain", 1 }, "Gain", { 0.0f, 1.0f }, 0.5f));
        addParameter (mix = new juce::AudioParameterFloat ({ "mix", 1 }, "Mix", { 0.0f, 1.0f }, 0.5f));
    }

    //==============================================================================

    //==============================================================================
    void setStateInformation (const void* data, int sizeInBytes) override
    {
        // Parsing the chunk before passing it on records what the preset text became; a null entry
        // would mean the chunk did not parse as XML.
        restored.push_back (getXmlFromBinary (data, sizeInBytes));
        AudioProcessorBrivant::setStateInformation (data, sizeInBytes);
    }

    /** Lets the audio thread take the pending change, as one processed frame does. */
    void runOneFrame()
    {
        // A one-frame block of silence is the shortest run through processBlock, which is where
        // the pending change is taken.
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.clear();
        juce::MidiBuffer midi;
        processBlock (buffer, midi);
    }

    using AudioProcessorBrivant::lastLoadedProgram;
    using AudioProcessorBrivant::presets;

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* mix = nullptr;
    // One parsed element per state restore, in call order, so its size counts the programs
    // actually loaded.
    std::vector<std::unique_ptr<juce::XmlElement>> restored;
};

} // namespace

//==============================================================================
TEST (ProgramList, FreshListHoldsOnlyDefaultAndLoadsNothing)
{
    ProgramProcessor processor;

    // With no presets assigned, the list holds only the default program.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.changeProgramName (0, "Renamed");
    // Renaming is ignored, so the default keeps its name.
    EXPECT_EQ (processor.getProgramName (0), "Default");

    // With a single program a selection is recorded, never loaded, pending change or not.
    processor.setCurrentProgram (3);
    // The index is echoed back even though only program 0 exists.
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    processor.runOneFrame();
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    EXPECT_TRUE (processor.restored.empty());
    // -1 means no program has been loaded yet.
    EXPECT_EQ (processor.lastLoadedProgram, -1);
}

TEST (ProgramList, SelectionLoadsOnlyWhenNoChangeIsPendingAndTheProgramDiffers)
{
    ProgramProcessor processor;
    // Each preset is a name and the attribute text of a settings element; the default's text is
    // empty.
    processor.presets = { { "Default", "" }, { "Quiet", "gain=\"0.2500\"" } };

    // Right after construction a change is pending: recorded, not loaded.
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_TRUE (processor.restored.empty());

    processor.runOneFrame();
    // Program 1 is already current, yet it loads now because nothing is pending and
    // lastLoadedProgram is still -1.
    processor.setCurrentProgram (1);

    ASSERT_EQ (processor.restored.size(), 1u);
    ASSERT_NE (processor.restored[0], nullptr);
    // The preset text was wrapped into a settings element, so the restored chunk holds exactly one
    // attribute.
    EXPECT_EQ (processor.restored[0]->getTagName(), "settings");
    ASSERT_EQ (processor.restored[0]->getNumAttributes(), 1);
    EXPECT_EQ (processor.restored[0]->getAttributeName (0), "gain");
    EXPECT_EQ (processor.restored[0]->getAttributeValue (0), "0.2500");

    // gain takes the preset value while mix, which the preset does not name, keeps 0.5.
    EXPECT_FLOAT_EQ (processor.gain->get(), 0.25f);
    EXPECT_FLOAT_EQ (processor.mix->get(), 0.5f);
    EXPECT_TRUE (processor.parametersChanged.load());
    // The restore marks a change and resets the frame count, which is what holds back the next
    // selection.
    EXPECT_EQ (processor.framesSinceChange.load(), 0);

    // The restore left a change pending: another program waits for the next frame.
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.restored.size(), 1u);

    processor.runOneFrame();
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.restored.size(), 1u) << "the program last loaded loads again";

    // A host-side edit of gain does not hold back the next selection: program 0 loads at once
    // below.
    processor.gain->setValueNotifyingHost (0.75f);
    processor.setCurrentProgram (0);
    // Program 0 differs from the one last loaded, so its empty settings element is restored.
    ASSERT_EQ (processor.restored.size(), 2u);
    ASSERT_NE (processor.restored[1], nullptr);
    EXPECT_EQ (processor.restored[1]->getNumAttributes(), 0);
    EXPECT_FLOAT_EQ (processor.gain->get(), 0.75f) << "an empty program names no parameter";
    EXPECT_TRUE (processor.parametersChanged.load());
    EXPECT_EQ (processor.lastLoadedProgram, 0);
}

// Indices outside the list and attribute texts that are not XML attributes restore nothing, and
// leave the program last loaded as it was.
TEST (ProgramList, BadSelectionsRestoreNothing)
{
    ProgramProcessor processor;
    // Programs 3 to 12 hold attribute texts the restore must reject; program 2 spreads its
    // attributes with spaces, tabs and single quotes.
    processor.presets = { { "Default", "" },
                          { "Quiet", "gain=\"0.2500\"" },
                          { "Spaced", "  gain = '0.1250'\tmix=\"0.7500\"  " },
                          { "Unterminated", "gain=\"0.1000" },
                          { "Unquoted", "gain=0.1000" },
                          { "Nameless", "=\"0.1000\"" },
                          { "Valueless", "gain=\"0.1000\" mix" },
                          { "Open", "gain=\"0.1000\" >" },
                          { "Stray", "gain=\"0.1000\" <" },
                          { "Twice", "gain=\"0.1000\" gain=\"0.2000\"" },
                          { "Joined", "gain=\"0.1000\"mix=\"0.2000\"" },
                          { "Closed", "gain=\"0.1000\"/><extra mix=\"0.2000\"" },
                          { "LessThan", "gain=\"0.1<0\"" } };
    // Loading program 1 first sets a known baseline (gain 0.25, last loaded 1) for the rejected
    // selections to leave alone.
    processor.runOneFrame();
    processor.setCurrentProgram (1);
    ASSERT_EQ (processor.restored.size(), 1u);
    // Clearing the pending change makes sure each rejection below comes from the index or the
    // text, not from a pending change.
    processor.runOneFrame();

    const auto numPrograms = static_cast<int> (processor.presets.size());

    // No frame runs between these selections, yet parametersChanged stays false, so a rejected
    // selection leaves no change pending.
    for (const auto index : { 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, numPrograms, 1000 })
    {
        processor.setCurrentProgram (index);

        EXPECT_EQ (processor.getCurrentProgram(), index);
        EXPECT_EQ (processor.restored.size(), 1u) << "program " << index;
        EXPECT_FALSE (processor.parametersChanged.load()) << "program " << index;
        EXPECT_FLOAT_EQ (processor.gain->get(), 0.25f) << "program " << index;
        EXPECT_EQ (processor.lastLoadedProgram, 1) << "program " << index;
    }

    // Names outside the list come back empty rather than failing.
    for (const auto index : { -1, numPrograms, 1000 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << "program " << index;

    // Single quotes and white space around the names are attributes all the same.
    processor.setCurrentProgram (2);
    // Program 2 loads without a frame in between, since the rejected selections left nothing
    // pending.
    EXPECT_EQ (processor.restored.size(), 2u);
    EXPECT_EQ (processor.lastLoadedProgram, 2);
    EXPECT_FLOAT_EQ (processor.gain->get(), 0.125f);
    EXPECT_FLOAT_EQ (processor.mix->get(), 0.75f);
}

// The product answers the five operations itself: one unnamed program, selections and names ignored.
TEST (ProgramList, ProductKeepsItsSingleProgram)
{
    // The product's own overrides are under test here, not the base behaviour above.
    PellomarAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), juce::String());

    processor.setCurrentProgram (2);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
}
