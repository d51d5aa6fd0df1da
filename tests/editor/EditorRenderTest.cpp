/*
 * Renders the whole editor for a fresh processor and checks the picture pixel by pixel.
 * renderEditor sets the four mode switches and both knob parameters through setSilently, then
 * builds the editor, calls timerCallback once and renders it; every call starts from a new
 * processor. The tests probe fixed coordinates, bounding boxes of coloured pixels, and points
 * along rays from the shared knob centres, so the editor's layout, background colour and pointer
 * colour must keep the values the constants give.
 */
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using editortest::argb;
using editortest::boundsOf;
using editortest::countPixels;
using editortest::pixelOnRay;
using editortest::setSilently;
using editortest::strongestInk;

namespace
{
constexpr juce::uint32 background = 0xff102818;
constexpr juce::uint32 pointerColour = 0xfff0f0f0;

// The knob centres in editor coordinates, from which every ray sample is taken.
const juce::Point<double> knobCentres[] = { { 215.0, 126.0 }, { 310.0, 126.0 } };

/** The editor for a processor with the given switches and knob positions, after one tick. */
juce::Image renderEditor (std::array<bool, 4> switches, float knobPosition = 0.5f)
{
    PellomarAudioProcessor processor;

    // Each switch is set to 1 or 0, and both knobs get the same position.
    for (size_t i = 0; i < 4; ++i)
        setSilently (*processor.modeSwitches[i], switches[i] ? 1.0f : 0.0f);

    setSilently (*processor.clampLevel, knobPosition);
    setSilently (*processor.dcRemover, knobPosition);

    PellomarAudioProcessorEditor editor (processor);
    editor.timerCallback();
    return editortest::render (editor);
}

bool isCloseTo (juce::Colour c, juce::uint32 expected, int tolerance)
{
    const juce::Colour e (expected);
    return std::abs (c.getRed() - e.getRed()) <= tolerance && std::abs (c.getGreen() - e.getGreen()) <= tolerance
           && std::abs (c.getBlue() - e.getBlue()) <= tolerance;
}

/** Dark runs along a circle about a knob centre, one per tick of its scale. */
int countTicks (const juce::Image& image, juce::Point<double> centre, double radius)
{
    int runs = 0;
    bool previous = false;

    for (int k = 0; k < 1440; ++k)
    {
        const auto p = pixelOnRay (centre, k * juce::MathConstants<double>::twoPi / 1440.0, radius);
        // A pixel counts as dark when its green is below 20; the background's green is 0x28 = 40.
        const auto dark = image.getPixelAt (p.x, p.y).getGreen() < 20;
        runs += dark && ! previous ? 1 : 0;
        previous = dark;
    }

    return runs;
}
} // namespace

//==============================================================================
TEST (EditorRender, BackgroundHeaderAndTexts)
{
    const auto image = renderEditor ({});

    EXPECT_EQ (image.getWidth(), 370);
    EXPECT_EQ (image.getHeight(), 270);

    // (0, 25) is the first row below the header band.
    for (const auto& p : { juce::Point<int> (5, 60),
                           juce::Point<int> (365, 265),
                           juce::Point<int> (200, 240),
                           juce::Point<int> (0, 25) })
        EXPECT_EQ (argb (image, p.x, p.y), background) << p.toString();

    // Header band (0, 0, 370, 25).
    for (const auto& p :
         { juce::Point<int> (0, 0), juce::Point<int> (369, 24), juce::Point<int> (3, 12), juce::Point<int> (369, 0) })
        EXPECT_EQ (argb (image, p.x, p.y), 0xff000000u) << p.toString();

    // The title: all that is not black in the band, centred on x 188.5.
    const auto title = boundsOf (image, { 0, 0, 370, 25 }, [] (juce::Colour c) { return c.getARGB() != 0xff000000; });
    EXPECT_TRUE (juce::Rectangle<int> (7, 6, 363, 14).expanded (1).contains (title)) << title.toString();
    EXPECT_NEAR (title.toFloat().getCentreX(), 188.5f, 2.0f);
    EXPECT_GT (title.getWidth(), 60);
    EXPECT_GT (countPixels (image, title, 0xffd0d0d0), 0);

    // The version line under the band, centred on x 188.5 too.
    const auto version =
        boundsOf (image, { 0, 25, 370, 40 }, [] (juce::Colour c) { return c.getARGB() != background; });
    EXPECT_TRUE (juce::Rectangle<int> (7, 27, 363, 14).expanded (1).contains (version)) << version.toString();
    EXPECT_NEAR (version.toFloat().getCentreX(), 188.5f, 2.0f);
    EXPECT_GT (version.getWidth(), 120);
    EXPECT_TRUE (isCloseTo (strongestInk (image, version, juce::Colour (background)), 0xff709078, 6))
        << strongestInk (image, version, juce::Colour (background)).toDisplayString (true);

    // The captions: white, in (160, 70, 110, 16) and (255, 70, 110, 16).
    const auto isWhite = [] (juce::Colour c) { return c.getARGB() == 0xffffffff; };
    const auto captions = boundsOf (image, { 155, 55, 215, 40 }, isWhite);
    EXPECT_TRUE (juce::Rectangle<int> (160, 70, 205, 16).contains (captions)) << captions.toString();
    EXPECT_FALSE (boundsOf (image, { 160, 70, 90, 16 }, isWhite).isEmpty());
    EXPECT_FALSE (boundsOf (image, { 280, 70, 85, 16 }, isWhite).isEmpty());

    // The knobs' value boxes: 0xff909090 text under each knob, at half strength while the knobs are
    // disabled.
    const auto enabled = renderEditor ({ false, false, false, true });

    for (const auto& box : { juce::Rectangle<int> (165, 160, 100, 20), juce::Rectangle<int> (260, 160, 100, 20) })
    {
        const auto dimmed = strongestInk (image, box, juce::Colour (background));
        const auto full = strongestInk (enabled, box, juce::Colour (background));
        EXPECT_TRUE (isCloseTo (full, 0xff909090, 6)) << full.toDisplayString (true);
        // Half strength means halfway between the background and the full text colour.
        EXPECT_TRUE (isCloseTo (
            dimmed, juce::Colour (background).interpolatedWith (juce::Colour (0xff909090), 0.5f).getARGB(), 6))
            << dimmed.toDisplayString (true);
    }
}

TEST (EditorRender, ModeButtonsShowTheirSwitches)
{
    const std::array<bool, 4> switches { true, false, false, true };
    const auto image = renderEditor (switches);

    for (size_t i = 0; i < 4; ++i)
    {
        // Mode buttons sit at x 15, 50 apart, starting at y 70, each 140 × 35 with its face 138 ×
        // 33.
        const auto top = 70 + 50 * static_cast<int> (i);
        const auto face = switches[i] ? 0xff808080u : 0xff484848u;
        const auto text = switches[i] ? 0xffffffffu : 0xffb0b0b0u;

        EXPECT_EQ (argb (image, 15, top), face) << i;
        EXPECT_EQ (argb (image, 15 + 137, top + 32), face) << i;
        EXPECT_EQ (argb (image, 15 + 139, top + 34), 0xff000000u) << i;
        // The two corners outside both the face and the shadow show the editor background.
        EXPECT_EQ (argb (image, 15 + 139, top + 1), background) << i;
        EXPECT_EQ (argb (image, 15 + 1, top + 34), background) << i;
        EXPECT_EQ (strongestInk (image, { 15 + 11, top + 5, 120, 23 }, juce::Colour (face)).getARGB(), text) << i;

        const auto glyphs =
            boundsOf (image, { 15, top, 138, 33 }, [face] (juce::Colour c) { return c.getARGB() != face; });
        EXPECT_TRUE (juce::Rectangle<int> (15 + 11, top + 5, 120, 23).expanded (1).contains (glyphs)) << i;
    }
}

TEST (EditorRender, KnobsPointAtTheirPositions)
{
    constexpr auto startAngle = juce::MathConstants<double>::pi * 1.2;
    constexpr auto sweep = juce::MathConstants<double>::pi * 1.6;
    constexpr auto quarter = juce::MathConstants<double>::halfPi;

    for (const auto position : { 0.0f, 0.5f, 1.0f })
    {
        const auto image = renderEditor ({ false, false, false, true }, position);
        const auto angle = startAngle + sweep * position;

        for (const auto& centre : knobCentres)
        {
            const auto at = [&] (double a, double d)
            {
                const auto p = pixelOnRay (centre, a, d);
                return image.getPixelAt (p.x, p.y);
            };

            // The bar runs from 0.32 R to 0.72 R (10.24 to 23.04) along its radial line, and nowhere else.
            for (double d = 11.5; d <= 21.5; d += 1.0)
            {
                EXPECT_EQ (at (angle, d).getARGB(), pointerColour) << position << " at " << d;
                EXPECT_NE (at (angle + juce::MathConstants<double>::pi, d).getARGB(), pointerColour) << position;
                EXPECT_NE (at (angle + quarter, d).getARGB(), pointerColour) << position;
                EXPECT_NE (at (angle - quarter, d).getARGB(), pointerColour) << position;
            }

            // Distances 7 and 26 fall before 10.24 and past 23.04, outside the bar.
            EXPECT_NE (at (angle, 7.0).getARGB(), pointerColour) << position;
            EXPECT_NE (at (angle, 26.0).getARGB(), pointerColour) << position;

            // The body's shading about the centre: 0xffa0a0a0 to 0xff707070 by radius.
            const auto middle = image.getPixelAt (static_cast<int> (centre.x), static_cast<int> (centre.y) + 4);
            EXPECT_TRUE (isCloseTo (middle, 0xff8a8a8a, 8)) << middle.toDisplayString (true);

            // The ring at 1.02 R, with plain background beyond its shadow.
            for (const auto compass : { 0.0, quarter, 2.0 * quarter, 3.0 * quarter })
            {
                // The ring is at 1.02 × 32 = 32.64, so 32.5 lies on it, while 38.5 lies past its
                // shadow.
                EXPECT_LT (at (compass, 32.5).getGreen(), 20) << compass;
                EXPECT_EQ (at (compass, 38.5).getARGB(), background) << compass;
            }

            // Both radii cross the tick bars, which span 30.72 down to 27.52, so each must find
            // all 11 ticks whatever the position.
            EXPECT_EQ (countTicks (image, centre, 29.6), 11) << position;
            EXPECT_EQ (countTicks (image, centre, 29.1), 11) << position;
        }

        // x 262, midway between the two knobs, shows plain background.
        EXPECT_EQ (argb (image, 262, 126), background);
    }
}
