/*
 * Runs every Google Test inside a JUCE GUI initialiser, then checks for leaks.
 */
#include "LeakCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;

    {
        // Scoped so that JUCE shuts down before the leak check runs.
        const juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }

    checkLeaksBeforeExit();
    return result;
}
