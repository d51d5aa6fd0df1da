/*
 * Three benchmarks time software painting of the plugin editor: the whole editor into a 370 by 270
 * image, and one knob alone, either at a fixed value or with its value moved on every iteration.
 * Each benchmark builds an OpenEditor, which starts the GUI framework before it creates the
 * processor and the editor. paintInto then paints into a software image, and reading one pixel
 * back keeps the work from being optimised away.
 */
#include "editor/PellomarAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
/** The framework's GUI state for the lifetime of a benchmark. */
struct GuiScope
{
    juce::ScopedJuceInitialiser_GUI gui;
};

/** An open editor with "From Sample Delta" on, so both knobs are enabled. */
struct OpenEditor
{
    // Declared first, so the framework is initialised before the processor and editor exist and is
    // shut down only after both are destroyed.
    GuiScope scope;
    PellomarAudioProcessor processor;
    std::unique_ptr<PellomarAudioProcessorEditor> editor;

    OpenEditor()
    {
        processor.fromSampleDelta->setValueNotifyingHost (1.0f);
        editor = std::make_unique<PellomarAudioProcessorEditor> (processor);
        editor->updateFromParameters();
    }
};

void paintInto (juce::Image& image, juce::Component& component)
{
    juce::Graphics g (image);
    // Passing false means the component's own alpha is applied, as it would be on screen.
    component.paintEntireComponent (g, false);
}

void BM_EditorFullPaint (benchmark::State& state)
{
    OpenEditor open;
    // The last argument clears the image once when it is made; this benchmark never clears it
    // again between paints.
    juce::Image image (juce::Image::ARGB, 370, 270, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        paintInto (image, *open.editor);
        benchmark::DoNotOptimize (image.getPixelAt (200, 120));
    }
}

void BM_KnobPaint (benchmark::State& state)
{
    OpenEditor open;
    auto& knob = open.editor->clampLevelSlider;
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        // Each knob paint starts on transparent pixels, as the first one did.
        image.clear (image.getBounds());
        paintInto (image, knob);
        benchmark::DoNotOptimize (image.getPixelAt (55, 46));
    }
}

/** A knob whose value changes between paints, as while it is dragged. */
void BM_KnobPaintWhileTurning (benchmark::State& state)
{
    OpenEditor open;
    auto& knob = open.editor->clampLevelSlider;
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true, juce::SoftwareImageType());
    auto value = 0.0;

    for (auto _ : state)
    {
        // Steps of 0.001 that wrap to 0 once the value reaches 1, so one sweep takes about a
        // thousand iterations.
        value = value >= 1.0 ? 0.0 : value + 0.001;
        // dontSendNotification runs no listener callbacks, so mainly the painting is timed.
        knob.setValue (value, juce::dontSendNotification);
        image.clear (image.getBounds());
        paintInto (image, knob);
        benchmark::DoNotOptimize (image.getPixelAt (55, 46));
    }
}
} // namespace

BENCHMARK (BM_EditorFullPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_KnobPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_KnobPaintWhileTurning)->Unit (benchmark::kMicrosecond);
