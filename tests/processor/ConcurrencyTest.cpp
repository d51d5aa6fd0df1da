// A bounded stress of the threads a host runs at once: the audio thread processes blocks, the
// message thread runs the editor's timer, clicks and knob moves, and a host thread saves and restores
// state and automates parameters. Built with ThreadSanitizer in CI, where any data race fails it.

#include "editor/PellomarAudioProcessorEditor.h"
#include "processor/PellomarAudioProcessor.h"

#include "TestChunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Stress length in seconds, taken from the environment when set. std::atof gives 0.0 for text that
// is not a number; 0.5 s is used otherwise.
double stressSeconds()
{
    if (const auto* text = std::getenv ("BRIVANT_STRESS_SECONDS"))
        return std::atof (text);

    return 0.5;
}
} // namespace

// Three threads share one processor: a worker plays the audio thread, a second plays a host
// saving, automating and restoring state, and the test's own thread plays the message thread
// driving the editor.
TEST (Concurrency, AudioEditorAndStateThreadsTogether)
{
    PellomarAudioProcessor processor;
    // Fixes two inputs and two outputs at 48 kHz with 256-frame blocks before preparing, to match
    // the 2×256 buffer the audio thread processes.
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::unique_ptr<juce::AudioProcessorEditor> generic (processor.createEditor());
    // The concrete editor type is needed to reach its mode buttons, sliders and timer callback
    // below.
    auto* editor = dynamic_cast<PellomarAudioProcessorEditor*> (generic.get());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> stop { false };
    // Written by the worker threads and read on this thread after the joins, so each counter is
    // atomic.
    std::atomic<int64_t> blocks { 0 }, frames { 0 }, nonFinite { 0 }, restores { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            // Seeds 7, 11 and 13 fix each thread's sequence of values; only the interleaving
            // varies from run to run.
            juce::Random random (7);

            while (! stop.load())
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (channel, i, random.nextFloat() * 4.0f - 2.0f);

                processor.processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (channel, i)))
                            ++nonFinite;

                ++blocks;
                frames += buffer.getNumSamples();
            }
        });

    std::thread host (
        [&]
        {
            juce::Random random (11);
            const auto& parameters = processor.getParameters();

            while (! stop.load())
            {
                juce::MemoryBlock state;
                // Saves, then moves one random parameter, then restores the saved state. Each
                // parameter change therefore races with the saves and restores on other threads.
                processor.getStateInformation (state);

                // nextInt (n) lies in [0, n), so any of the processor's parameters can be picked.
                auto* parameter = parameters[random.nextInt (parameters.size())];
                parameter->setValueNotifyingHost (random.nextFloat());

                processor.setStateInformation (state.getData(), (int) state.getSize());
                ++restores;
            }
        });

    juce::Random random (13);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (stressSeconds());
    // Offscreen image the size of the editor, cleared to transparent, to paint into on this
    // thread.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    while (std::chrono::steady_clock::now() < end)
    {
        // One message-thread round: a timer tick, a click on one of the four mode buttons (nextInt
        // (4) is 0 to 3), and two slider moves. The moves notify synchronously, so their listeners
        // run here before painting.
        editor->timerCallback();
        editor->buttonClicked (editor->modeButtons[(size_t) random.nextInt (4)]);
        editor->clampLevelSlider.setValue (random.nextDouble(), juce::sendNotificationSync);
        editor->dcRemoverSlider.setValue (random.nextDouble(), juce::sendNotificationSync);

        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    // Workers exit after their current iteration. Both are joined before the editor is destroyed,
    // so no thread is still using it.
    stop = true;
    audio.join();
    host.join();
    generic.reset();

    // Both workers must have run at least once for the absence of races and non-finite samples to
    // mean anything.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (nonFinite.load(), 0);
}

namespace
{
/** A saved chunk's attributes in order, but for its time stamp; empty when it does not parse. */
std::vector<std::pair<juce::String, juce::String>> savedAttributes (const juce::MemoryBlock& chunk)
{
    // The chunk's XML attributes in order, except date_modified, which may differ between saves.
    // Anything that is not a parsable settings element gives an empty list.
    std::vector<std::pair<juce::String, juce::String>> attributes;
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));

    if (xml != nullptr && xml->hasTagName ("settings"))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            if (xml->getAttributeName (i) != "date_modified")
                attributes.emplace_back (xml->getAttributeName (i), xml->getAttributeValue (i));

    return attributes;
}
} // namespace

// Two restorer threads load states a and b by turns, while two saver threads check that each save
// equals the whole of one state. A save that mixes attributes of a and b counts as inconsistent.
TEST (Concurrency, StateSavesAndRestoresFromSeveralThreads)
{
    // Each state sets every parameter, so that a save after it does not depend on what came before.
    using TestChunks::chunkOf, TestChunks::settingsCarrying;
    // Every parameter differs between a and b except the unused To/From Mid-Side pair. A mixed
    // save therefore shows up in the parameter attributes.
    const auto a = chunkOf (settingsCarrying (
        "toms=\"1\" fromms=\"0\" todelta=\"0\" fromdelt=\"0\" clamplev=\"0.25\" highpass=\"0.1\"", 200, "first"));
    const auto b = chunkOf (settingsCarrying (
        "toms=\"0\" fromms=\"0\" todelta=\"0\" fromdelt=\"1\" clamplev=\"0.75\" highpass=\"0.9\"", 200, "second"));

    PellomarAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);

    const auto savedAfter = [&processor] (const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return savedAttributes (saved);
    };

    // The expectations are what the processor writes back after loading each chunk, not the chunks
    // themselves. A is loaded last, so the threads start from state a.
    const auto expectedB = savedAfter (b);
    const auto expectedA = savedAfter (a);
    // Over 200 attributes give a torn save many places to differ. The two states must also differ,
    // or no mix could be detected.
    ASSERT_GT (expectedA.size(), 200u);
    ASSERT_NE (expectedA, expectedB);

    std::atomic<bool> stop { false };
    std::atomic<int64_t> saves { 0 }, restores { 0 }, inconsistent { 0 };
    std::vector<std::thread> threads;

    // Two rounds, giving two restorers and two savers: four threads in all.
    for (int t = 0; t < 2; ++t)
    {
        threads.emplace_back (
            [&, t]
            {
                // Starting i at t makes thread 0 begin with a and thread 1 with b, so the two
                // restorers tend to write different states at once.
                for (auto i = t; ! stop.load(); ++i)
                {
                    const auto& chunk = i % 2 == 0 ? a : b;
                    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                    ++restores;
                }
            });

        threads.emplace_back (
            [&]
            {
                while (! stop.load())
                {
                    juce::MemoryBlock saved;
                    processor.getStateInformation (saved);
                    const auto attributes = savedAttributes (saved);

                    if (attributes != expectedA && attributes != expectedB)
                        ++inconsistent;

                    ++saves;
                }
            });
    }

    // This thread only waits. The four workers run free for the stress length.
    std::this_thread::sleep_for (std::chrono::duration<double> (stressSeconds()));
    stop = true;

    for (auto& thread : threads)
        thread.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (inconsistent.load(), 0);
}
