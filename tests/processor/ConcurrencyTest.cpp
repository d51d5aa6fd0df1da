// A bounded stress of the threads a host runs at once: the audio thread processes blocks, the
// message thread runs the editor's timer, clicks and knob moves, and a host thread saves and restores
// state and automates parameters. Built with ThreadSanitizer in CI, where any data race fails it.

#include "editor/PellomarAudioProcessorEditor.h"
#include "processor/PellomarAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
double stressSeconds()
{
    if (const auto* text = std::getenv ("BRIVANT_STRESS_SECONDS"))
        return std::atof (text);

    return 0.5;
}
} // namespace

TEST (Concurrency, AudioEditorAndStateThreadsTogether)
{
    PellomarAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::unique_ptr<juce::AudioProcessorEditor> generic (processor.createEditor());
    auto* editor = dynamic_cast<PellomarAudioProcessorEditor*> (generic.get());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int64_t> blocks { 0 }, frames { 0 }, nonFinite { 0 }, restores { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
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
                processor.getStateInformation (state);

                auto* parameter = parameters[random.nextInt (parameters.size())];
                parameter->setValueNotifyingHost (random.nextFloat());

                processor.setStateInformation (state.getData(), (int) state.getSize());
                ++restores;
            }
        });

    juce::Random random (13);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (stressSeconds());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    while (std::chrono::steady_clock::now() < end)
    {
        editor->timerCallback();
        editor->buttonClicked (editor->modeButtons[(size_t) random.nextInt (4)]);
        editor->clampLevelSlider.setValue (random.nextDouble(), juce::sendNotificationSync);
        editor->dcRemoverSlider.setValue (random.nextDouble(), juce::sendNotificationSync);

        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    stop = true;
    audio.join();
    host.join();
    generic.reset();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (nonFinite.load(), 0);
}
