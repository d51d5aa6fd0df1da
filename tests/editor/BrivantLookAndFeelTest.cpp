/*
 * Tests the look-and-feel's fonts, button drawing and rotary knob drawing by checking either
 * pixels or recorded draw operations. Button tests draw the background and then the text onto a
 * cleared image through drawButton, and probe the face, shadow and text colours at fixed points
 * and in bounding boxes. Knob tests pass the same start angle of 1.2π and end angle of 2.8π to
 * drawRotarySlider through a recording renderer, then check each layer's colour, kind and bounds
 * by its index in the ordered operation list. withColour filters that list, and shadowOf reads a
 * shadow's radius and offset back from a mask's bounds. Each test builds its own look-and-feel and
 * sliders, so tests share only constants.
 */
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using editortest::argb;
using editortest::boundsOf;
using editortest::countPixels;
using editortest::hasColour;
using editortest::RecordingRenderer;

namespace
{
// Expected ARGB pixel values; clear is what an undrawn pixel of the cleared image reads as.
constexpr juce::uint32 clear = 0x00000000;
constexpr juce::uint32 shadow = 0xff000000;
// Face colours of an untoggled and a toggled button, which the tests expect whatever
// buttonColourId holds.
constexpr juce::uint32 faceOff = 0xff484848;
constexpr juce::uint32 faceOn = 0xff808080;
constexpr juce::uint32 textOff = 0xffb0b0b0;
constexpr juce::uint32 textOn = 0xffffffff;
// Text colour of a disabled button, toggled or not.
constexpr juce::uint32 textDisabled = 0xffa0a0a0;

// Flags for drawButton. A default instance is released and not hovered, and brace order matters: {
// true, false } is down, not highlighted.
struct ButtonLook
{
    bool down = false;
    bool highlighted = false;
};

/** Draws a button's background and text through the look-and-feel onto a transparent image. */
juce::Image drawButton (BrivantLookAndFeel& lf, juce::TextButton& button, ButtonLook look)
{
    // Each side is at least 1 pixel, so a zero-sized button still gives a valid image; the image
    // starts cleared, so undrawn pixels read as clear.
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, button.getWidth()),
                       juce::jmax (1, button.getHeight()),
                       true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    // Red is passed as the background colour so the tests can check that it never reaches the
    // image. Text is drawn after the background so the glyphs land on the face.
    lf.drawButtonBackground (g, button, juce::Colours::red, look.highlighted, look.down);
    lf.drawButtonText (g, button, look.highlighted, look.down);
    return image;
}

// Different bounds count as different; two images of equal bounds match only if every pixel is
// equal.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** A continuous 0..1 rotary slider, as the knobs are. */
struct KnobSlider
{
    // No text box is attached, so only the look-and-feel's knob drawing is exercised.
    juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };

    // An interval of 0 leaves the slider continuous; other intervals set the tick step tested in
    // TickStepFollowsTheSliderInterval.
    explicit KnobSlider (double interval = 0.0) { slider.setRange (0.0, 1.0, interval); }
};

constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

std::vector<RecordingRenderer::Operation>
    recordKnob (BrivantLookAndFeel& lf, juce::Slider& slider, juce::Rectangle<int> area, float position)
{
    // The image reaches 10 pixels right of and 30 below the area, so layers drawn past the area's
    // edges still fall inside it.
    juce::Image image (juce::Image::ARGB, area.getRight() + 10, area.getBottom() + 30, true, juce::SoftwareImageType());
    // Drawing goes through the recording renderer, whose operations keep each fill in order with
    // its kind, fill, bounds and path.
    RecordingRenderer renderer (image);
    juce::Graphics g (renderer);
    lf.drawRotarySlider (
        g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position, startAngle, endAngle, slider);
    return renderer.operations;
}

// Keeps the matching operations in their recorded order and returns an empty list when none match.
std::vector<RecordingRenderer::Operation>
    withColour (const std::vector<RecordingRenderer::Operation>& ops, RecordingRenderer::Kind kind, juce::uint32 colour)
{
    std::vector<RecordingRenderer::Operation> found;

    for (const auto& op : ops)
        if (op.kind == kind && hasColour (op, colour))
            found.push_back (op);

    return found;
}

/** Radius and offset of a drop shadow, read back from its mask and the shape it was made for. */
struct ShadowGeometry
{
    int radius;
    juce::Point<int> offset;
};

// Assumes the mask covers the shape's whole-pixel box grown by radius + 1 on each side. Then
// radius = (mask width − shape width) / 2 − 1, and offset = mask origin + (radius + 1) − shape
// origin. For example, a shape 10 wide at x 5 with a mask 14 wide at x 3 gives radius (14 − 10) /
// 2 − 1 = 1 and x offset 3 + 2 − 5 = 0.
ShadowGeometry shadowOf (const RecordingRenderer::Operation& mask, juce::Rectangle<float> shapeBounds)
{
    // Rounds the shape outward to whole pixels before it is compared with the mask.
    const auto shape = shapeBounds.getSmallestIntegerContainer();
    const auto area = mask.bounds.toNearestInt();
    const auto radius = (area.getWidth() - shape.getWidth()) / 2 - 1;
    return { radius, area.getPosition() + juce::Point<int> (radius + 1, radius + 1) - shape.getPosition() };
}

// Checks each coordinate separately, so a failure names the one that is off.
void expectRectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 0.01f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance);
}
} // namespace

//==============================================================================
TEST (BrivantLookAndFeel, FontsAndValueBoxColour)
{
    BrivantLookAndFeel lf;
    juce::TextButton button;

    EXPECT_EQ (lf.baseFontHeight, 18.0f);
    // The value-box text colour is set by the look-and-feel itself, with no colour set on any
    // slider.
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xffa0a0a0u);

    // Button height does not change the font: buttons 20, 35 and 100 tall all get the base height
    // of 18.
    for (const auto height : { 20, 35, 100 })
    {
        const auto font = lf.getTextButtonFont (button, height);
        EXPECT_EQ (font.getHeight(), 18.0f) << height;
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain) << height;
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << height;
    }

    juce::Label label;
    // The label's face and boldness are kept, but its own height of 20 gives way to 0.8 of the
    // base, 14.4.
    label.setFont (juce::Font (juce::FontOptions ("Liberation Serif", 20.0f, juce::Font::bold)));
    const auto labelFont = lf.getLabelFont (label);
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 18.0f * 0.8f);
    EXPECT_TRUE (labelFont.isBold());
    EXPECT_EQ (labelFont.getTypefaceName(), "Liberation Serif");
}

TEST (BrivantLookAndFeel, DefaultFaceAlwaysResolvesToATypeface)
{
    // lf is never referenced again; the test checks fonts and a label created after it is
    // constructed.
    const BrivantLookAndFeel lf;

    // Every text that names no face is drawn in "Microsoft Sans Serif" where it is installed, and in
    // the framework's own default face where it is not: never in no face at all.
    const juce::Font font (juce::FontOptions (14.0f));
    ASSERT_NE (font.getTypefacePtr(), nullptr);

    // The face name is checked only where the system lists it; elsewhere the non-null typeface
    // above is all that is required.
    if (juce::Font::findAllTypefaceNames().contains ("Microsoft Sans Serif"))
    {
        EXPECT_EQ (font.getTypefacePtr()->getName(), "Microsoft Sans Serif");
    }

    // The face also serves windows that this look-and-feel does not govern.
    juce::Label plain ({}, "Brivant");
    plain.setBounds (0, 0, 100, 20);
    plain.setColour (juce::Label::textColourId, juce::Colours::white);
    // The label is left on its default look and drawn white on black, so any white pixel shows
    // that glyphs were drawn in some face.
    const auto image = editortest::render (plain, juce::Colours::black);
    EXPECT_GT (countPixels (image, image.getBounds(), 0xffffffff), 0);
}

//==============================================================================
TEST (BrivantLookAndFeel, ModeButtonShadowFaceAndTextAreas)
{
    BrivantLookAndFeel lf;
    juce::TextButton button ("To Sample Delta");
    button.setBounds (0, 0, 140, 35);

    const auto released = drawButton (lf, button, {});
    // Down and not highlighted.
    const auto pressed = drawButton (lf, button, { true, false });

    // Released: face (0, 0, 138, 33), shadow (2, 2, 138, 33) behind it.
    EXPECT_EQ (argb (released, 0, 0), faceOff);
    EXPECT_EQ (argb (released, 137, 0), faceOff);
    EXPECT_EQ (argb (released, 0, 32), faceOff);
    EXPECT_EQ (argb (released, 138, 33), shadow);
    EXPECT_EQ (argb (released, 139, 34), shadow);
    EXPECT_EQ (argb (released, 139, 2), shadow);
    EXPECT_EQ (argb (released, 139, 1), clear);
    EXPECT_EQ (argb (released, 1, 34), clear);

    // Pressed: the face moves one unit toward the shadow.
    EXPECT_EQ (argb (pressed, 0, 0), clear);
    EXPECT_EQ (argb (pressed, 1, 1), faceOff);
    EXPECT_EQ (argb (pressed, 138, 33), faceOff);
    EXPECT_EQ (argb (pressed, 139, 34), shadow);
    EXPECT_EQ (argb (pressed, 0, 34), clear);

    // Text lies in (11, 5, 120, 23) released and (13, 7, 120, 23) pressed: the same glyphs, 2 units on.
    const auto isText = [] (juce::Colour c)
    { return c.getARGB() != faceOff && c.getARGB() != shadow && ! c.isTransparent(); };
    const auto releasedText = boundsOf (released, { 0, 0, 138, 33 }, isText);
    const auto pressedText = boundsOf (pressed, { 1, 1, 138, 33 }, isText);

    ASSERT_FALSE (releasedText.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (11, 5, 120, 23).expanded (1).contains (releasedText)) << releasedText.toString();
    // The text moves 2 units, twice the face's move of 1.
    EXPECT_EQ (pressedText, releasedText + juce::Point<int> (2, 2));
    // Besides its position, the text's strongest colour must be exactly the off text colour.
    EXPECT_EQ (editortest::strongestInk (released, releasedText, juce::Colour (faceOff)).getARGB(), textOff);

    // The window x 10..131, y 4..28 shifted by (2, 2) stays inside the pressed face, so the whole
    // rendered text must be the same pixels translated, not just the same bounds.
    for (int y = 4; y < 29; ++y)
        for (int x = 10; x < 132; ++x)
            ASSERT_EQ (released.getPixelAt (x, y), pressed.getPixelAt (x + 2, y + 2)) << x << ", " << y;
}

TEST (BrivantLookAndFeel, ButtonColoursFollowToggleAndEnabledStateOnly)
{
    struct Case
    {
        const char* name;
        bool toggled;
        bool enabled;
        bool highlighted;
        juce::uint32 face;
        juce::uint32 text;
    };

    // Rows give the expected face and text colour. Hovering changes neither, and disabled text
    // overrides the toggle's text colour but not its face.
    const Case cases[] = {
        { "off", false, true, false, faceOff, textOff },
        { "on", true, true, false, faceOn, textOn },
        { "off, mouse over", false, true, true, faceOff, textOff },
        { "on, mouse over", true, true, true, faceOn, textOn },
        { "disabled, off", false, false, false, faceOff, textDisabled },
        { "disabled, on: disabled text wins, face follows the toggle", true, false, false, faceOn, textDisabled },
    };

    BrivantLookAndFeel lf;

    for (const auto& c : cases)
    {
        juce::TextButton button ("From Mid-Side");
        button.setBounds (0, 0, 140, 35);
        // Every colour id is red, so the look-and-feel's use of any of them would leave red
        // pixels, which the count below forbids.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
        button.setToggleable (true);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        const auto image = drawButton (lf, button, { false, c.highlighted });
        EXPECT_EQ (argb (image, 0, 0), c.face) << c.name;
        EXPECT_EQ (argb (image, 139, 34), shadow) << c.name;
        EXPECT_EQ (editortest::strongestInk (image, { 11, 5, 120, 23 }, juce::Colour (c.face)).getARGB(), c.text)
            << c.name;
        EXPECT_EQ (countPixels (image, image.getBounds(), 0xffff0000), 0) << c.name;

        // A hovered button must render pixel for pixel like the same button not hovered.
        if (c.highlighted)
        {
            EXPECT_TRUE (sameImages (image, drawButton (lf, button, {}))) << c.name;
        }
    }

    // A disabled parent disables the text too.
    juce::Component parent;
    juce::TextButton child ("To Mid-Side");
    child.setBounds (0, 0, 140, 35);
    parent.addAndMakeVisible (child);
    parent.setEnabled (false);
    EXPECT_EQ (
        editortest::strongestInk (drawButton (lf, child, {}), { 11, 5, 120, 23 }, juce::Colour (faceOff)).getARGB(),
        textDisabled);
}

TEST (BrivantLookAndFeel, TinyButtonsAndConnectedEdges)
{
    BrivantLookAndFeel lf;
    const auto isDrawn = [] (juce::Colour c) { return ! c.isTransparent(); };

    // The face and shadow are each 2 pixels smaller than the button, so 2 pixels on either side,
    // or a 1 × 1 button, leaves nothing drawn at all.
    for (const auto& size : { juce::Point<int> (2, 35), juce::Point<int> (140, 2), juce::Point<int> (1, 1) })
    {
        juce::TextButton button ("X");
        button.setSize (size.x, size.y);
        const auto image = drawButton (lf, button, {});
        EXPECT_TRUE (boundsOf (image, image.getBounds(), isDrawn).isEmpty()) << size.toString();
    }

    // At 3 wide the face is 1 pixel at x 0, and the shadow, moved by 2, covers only x 2, so x 1
    // stays clear.
    juce::TextButton narrow;
    narrow.setSize (3, 35);
    const auto image = drawButton (lf, narrow, {});
    EXPECT_EQ (argb (image, 0, 10), faceOff);
    EXPECT_EQ (argb (image, 1, 10), clear);
    EXPECT_EQ (argb (image, 2, 10), shadow);

    // Connected on the left, the left indent shrinks from 10 to 6, so squeezed text starts further left.
    juce::TextButton wide (juce::String::repeatedString ("M", 40));
    wide.setBounds (0, 0, 140, 35);
    const auto isText = [] (juce::Colour c)
    { return c.getARGB() != faceOff && c.getARGB() != shadow && ! c.isTransparent(); };
    const auto plainText = boundsOf (drawButton (lf, wide, {}), { 0, 0, 138, 33 }, isText);
    wide.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto connectedText = boundsOf (drawButton (lf, wide, {}), { 0, 0, 138, 33 }, isText);

    // The text is expected to start at x 11 when unconnected and at x 7 when connected, each with
    // one pixel of antialiasing slack.
    EXPECT_GE (plainText.getX(), 11 - 1);
    EXPECT_GE (connectedText.getX(), 7 - 1);
    EXPECT_LT (connectedText.getX(), plainText.getX());
}

//==============================================================================
TEST (BrivantLookAndFeel, KnobLayersInOrderWithTheirGeometry)
{
    BrivantLookAndFeel lf;
    KnobSlider knob;
    // A 110 × 80 area gives R = 0.4 × 80 = 32, from the shorter side, and centre (55, 40 + 6) =
    // (55, 46).
    const auto ops = recordKnob (lf, knob.slider, { 0, 0, 110, 80 }, 0.5f);

    // 11 lit ticks, each a glow then a black bar; 11 dark bars; ring and its shadow; body shadow;
    // highlight, lowlight, body; pointer shadow and pointer.
    using Kind = RecordingRenderer::Kind;
    // 11 × 2 + 11 + 8 = 41 operations.
    ASSERT_EQ (ops.size(), 41u);

    // Lit ticks interleave a glow mask and a bar at indices 0..21, and the dark bars follow at
    // 22..32.
    for (size_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ (ops[2 * i].kind, Kind::mask) << i;
        EXPECT_TRUE (hasColour (ops[2 * i], 0x40ffffff)) << i;
        EXPECT_EQ (ops[2 * i + 1].kind, Kind::path) << i;
        EXPECT_TRUE (hasColour (ops[2 * i + 1], 0xff000000)) << i;
        EXPECT_EQ (ops[22 + i].kind, Kind::path) << i;
        EXPECT_TRUE (hasColour (ops[22 + i], 0x50000000)) << i;
    }

    const auto& ring = ops[33];
    const auto& ringShadow = ops[34];
    const auto& bodyShadow = ops[35];
    const auto& highlight = ops[36];
    const auto& lowlight = ops[37];
    const auto& body = ops[38];
    const auto& pointerShadow = ops[39];
    const auto& pointer = ops[40];

    // R 32, T 1.28, centre (55, 46).
    EXPECT_TRUE (hasColour (ring, 0xff000000));
    // The ring circle is 2.04 R = 65.28 wide about (55, 46), so its origin is 55 − 32.64 = 22.36,
    // with 0.32 added on each side by its stroke.
    expectRectNear (ring.bounds, { 22.36f - 0.32f, 13.36f - 0.32f, 65.28f + 0.64f, 65.28f + 0.64f });

    EXPECT_TRUE (hasColour (ringShadow, 0x50000000));
    // The ring shadow's bounds are whole numbers, so they are compared exactly.
    EXPECT_EQ (ringShadow.bounds, juce::Rectangle<float> (20, 10, 70, 70));

    EXPECT_TRUE (hasColour (bodyShadow, 0xff000000));
    // The body box (29.4, 20.4, 51.2) rounds out to (29, 20, 52). A 56-wide mask at (27, 19)
    // therefore means radius (56 − 52) / 2 − 1 = 1 and offset (27 + 2 − 29, 19 + 2 − 20) = (0, 1).
    EXPECT_EQ (bodyShadow.bounds, juce::Rectangle<float> (27, 19, 56, 56));

    EXPECT_TRUE (hasColour (highlight, 0xffffffff));
    // The highlight and lowlight are the body circle of radius 0.8 R = 25.6, shifted 1 up and 1
    // down.
    expectRectNear (highlight.bounds, { 29.4f, 19.4f, 51.2f, 51.2f });
    EXPECT_TRUE (hasColour (lowlight, 0xff000000));
    expectRectNear (lowlight.bounds, { 29.4f, 21.4f, 51.2f, 51.2f });

    ASSERT_TRUE (body.fill.isGradient());
    const auto& gradient = *body.fill.gradient;
    EXPECT_TRUE (gradient.isRadial);
    EXPECT_EQ (gradient.getNumColours(), 2);
    EXPECT_EQ (gradient.getColour (0).getARGB(), 0xffa0a0a0u);
    EXPECT_EQ (gradient.getColour (1).getARGB(), 0xff707070u);
    // The gradient's first point is at (55, 46 − 0.6 R) = (55, 26.8).
    EXPECT_NEAR (gradient.point1.x, 55.0f, 1e-4f);
    EXPECT_NEAR (gradient.point1.y, 26.8f, 1e-4f);
    EXPECT_NEAR (gradient.point2.y, 78.1f, 1e-4f);
    expectRectNear (body.bounds, { 29.4f, 20.4f, 51.2f, 51.2f });

    // Position 0.5 is 12 o'clock: the bar (-1.92, -23.04, 3.84, 12.8) about the centre.
    EXPECT_TRUE (hasColour (pointer, 0xfff0f0f0));
    // The bar is 0.12 R = 3.84 wide and runs from 0.72 R = 23.04 to 0.32 R = 10.24 above the
    // centre.
    expectRectNear (pointer.bounds, { 55.0f - 1.92f, 46.0f - 23.04f, 3.84f, 12.8f }, 0.02f);
    EXPECT_TRUE (hasColour (pointerShadow, 0xff000000));

    // At R 32 the pointer's shadow blurs by 1 pixel and sits 1 pixel lower.
    const auto pointerShadowGeometry = shadowOf (pointerShadow, pointer.bounds);
    EXPECT_EQ (pointerShadowGeometry.radius, 1);
    EXPECT_EQ (pointerShadowGeometry.offset, juce::Point<int> (0, 1));
}

TEST (BrivantLookAndFeel, TicksSitBesideTheirRadialLines)
{
    BrivantLookAndFeel lf;
    KnobSlider knob;
    const auto ops = recordKnob (lf, knob.slider, { 0, 0, 110, 80 }, 0.0f);
    // At position 0 the black list may hold other black paths besides the lit bars, so only a
    // lower bound is checked; there must be exactly 11 dark bars.
    const auto lit = withColour (ops, RecordingRenderer::Kind::path, 0xff000000);
    const auto dark = withColour (ops, RecordingRenderer::Kind::path, 0x50000000);

    ASSERT_GE (lit.size(), 11u);
    ASSERT_EQ (dark.size(), 11u);

    // s advances by 0.1 in float, which gives accumulated values such as 1.0000001 for the
    // eleventh tick rather than exact tenths.
    auto s = 0.0f;

    for (size_t i = 0; i < 11; ++i, s = s + 0.1f)
    {
        const auto angle = (endAngle - startAngle) * s + startAngle;
        // Undoing the rotation about centre (55, 46) puts each tick in a frame where its radial
        // line is the negative y axis.
        const auto toLocal = juce::AffineTransform::rotation (angle).translated (55.0f, 46.0f).inverted();

        auto litTick = lit[i].path;
        litTick.applyTransform (toLocal);
        // The lit bar ends on the line, with x from −0.905 to 0, and spans 30.72 = 0.96 R down by
        // 3.2 = 0.1 R. The dark bar has the same span but is only 0.512 wide.
        expectRectNear (litTick.getBounds(), { -0.90496f, -30.72f, 0.90496f, 3.2f }, 1e-3f);

        auto darkTick = dark[i].path;
        darkTick.applyTransform (toLocal);
        expectRectNear (darkTick.getBounds(), { -0.512f, -30.72f, 0.512f, 3.2f }, 1e-3f);
    }

    // Position 0 puts the pointer on the first tick's line, position 1 on the last one's.
    for (const auto& [position, angle] : { std::pair (0.0f, startAngle), std::pair (1.0f, endAngle) })
    {
        const auto pointer = withColour (
            recordKnob (lf, knob.slider, { 0, 0, 110, 80 }, position), RecordingRenderer::Kind::path, 0xfff0f0f0);
        ASSERT_EQ (pointer.size(), 1u);
        auto bar = pointer[0].path;
        bar.applyTransform (juce::AffineTransform::rotation (angle).translated (55.0f, 46.0f).inverted());
        // At both ends of the sweep the pointer is the same bar as at 12 o'clock, seen in that
        // angle's local frame.
        expectRectNear (bar.getBounds(), { -1.92f, -23.04f, 3.84f, 12.8f }, 1e-3f);
    }
}

TEST (BrivantLookAndFeel, TickStepFollowsTheSliderInterval)
{
    struct Case
    {
        double interval;
        size_t ticks;
        float lastStep;
    };

    // The last tick's s, accumulated in single precision.
    const Case cases[] = {
        { 0.0, 11, 1.0000001f }, { 0.5, 3, 1.0f },   { 0.25, 5, 1.0f },          { 0.02, 51, 0.9999996f },
        { 0.019, 54, 1.007f },   { 0.79, 2, 0.79f }, { 0.0189, 11, 1.0000001f }, { 0.7901, 11, 1.0000001f },
    };

    BrivantLookAndFeel lf;

    for (const auto& c : cases)
    {
        KnobSlider knob (c.interval);
        const auto dark = withColour (
            recordKnob (lf, knob.slider, { 0, 0, 110, 80 }, 0.0f), RecordingRenderer::Kind::path, 0x50000000);
        ASSERT_EQ (dark.size(), c.ticks) << c.interval;

        // The last dark bar must sit on the radial line for its own s, even when s overshoots 1,
        // as with 1.007 for an interval of 0.019.
        const auto lastAngle = (endAngle - startAngle) * c.lastStep + startAngle;
        auto last = dark.back().path;
        last.applyTransform (juce::AffineTransform::rotation (lastAngle).translated (55.0f, 46.0f).inverted());
        expectRectNear (last.getBounds(), { -0.512f, -30.72f, 0.512f, 3.2f }, 2e-3f);
    }
}

TEST (BrivantLookAndFeel, ShadowsGrowInWholeUnits)
{
    struct Case
    {
        int size;
        int ringRadius, ringOffset, bodyRadius, bodyOffset, pointerRadius, pointerOffset, glowRadius, glowOffset;
    };

    // T = 0.016 × size: 0.8, 1.28, 4.8 and 16.
    const Case cases[] = {
        { 50, 1, 0, 1, 0, 1, 0, 1, 0 },
        { 80, 1, -1, 1, 1, 1, 1, 1, 0 },
        { 300, 2, -4, 4, 4, 2, 4, 1, 1 },
        { 1000, 8, -16, 16, 16, 8, 16, 1, 4 },
    };

    BrivantLookAndFeel lf;
    KnobSlider knob;

    for (const auto& c : cases)
    {
        // Position 0.3 still gives the 41-operation layout, so fixed indices pick out each layer.
        const auto ops = recordKnob (lf, knob.slider, { 0, 0, c.size, c.size }, 0.3f);
        ASSERT_EQ (ops.size(), 41u) << c.size;

        // Rebuilds the knob geometry for a square area: R = 0.4 × side, the centre 6 below the
        // middle, the ring circle 1.02 R and the body 0.8 R.
        const auto r = c.size * 0.4;
        const auto cx = c.size * 0.5;
        const auto cy = c.size * 0.5 + 6.0;
        const juce::Rectangle<double> ringBox (cx - 1.02 * r, cy - 1.02 * r, 2.04 * r, 2.04 * r);
        const juce::Rectangle<double> bodyBox (cx - 0.8 * r, cy - 0.8 * r, 1.6 * r, 1.6 * r);

        const auto ring = shadowOf (ops[34], ringBox.toFloat());
        const auto body = shadowOf (ops[35], bodyBox.toFloat());
        // The pointer and the first glow are measured against the recorded shapes they shadow:
        // ops[40] is the pointer bar, and ops[1] is the first lit tick bar.
        const auto pointer = shadowOf (ops[39], ops[40].bounds);
        const auto glow = shadowOf (ops[0], ops[1].bounds);

        EXPECT_EQ (ring.radius, c.ringRadius) << c.size;
        EXPECT_EQ (ring.offset, juce::Point<int> (0, c.ringOffset)) << c.size;
        EXPECT_EQ (body.radius, c.bodyRadius) << c.size;
        EXPECT_EQ (body.offset, juce::Point<int> (0, c.bodyOffset)) << c.size;
        EXPECT_EQ (pointer.radius, c.pointerRadius) << c.size;
        EXPECT_EQ (pointer.offset, juce::Point<int> (0, c.pointerOffset)) << c.size;
        EXPECT_EQ (glow.radius, c.glowRadius) << c.size;
        EXPECT_EQ (glow.offset, juce::Point<int> (0, c.glowOffset)) << c.size;
    }
}

TEST (BrivantLookAndFeel, KnobRadiusComesFromTheShorterSide)
{
    struct Case
    {
        juce::Rectangle<int> area;
        juce::Rectangle<float> body;
    };

    // R is 0.4 × 80 = 32 in every case, so the body stays 51.2 wide and only its centre moves. For
    // example, the area (10, 20, 110, 80) gives a centre of (10 + 55, 20 + 40 + 6) = (65, 66).
    const Case cases[] = {
        { { 0, 0, 200, 80 }, { 100.0f - 25.6f, 46.0f - 25.6f, 51.2f, 51.2f } },
        { { 0, 0, 80, 200 }, { 40.0f - 25.6f, 106.0f - 25.6f, 51.2f, 51.2f } },
        { { 10, 20, 110, 80 }, { 65.0f - 25.6f, 66.0f - 25.6f, 51.2f, 51.2f } },
    };

    BrivantLookAndFeel lf;
    KnobSlider knob;

    for (const auto& c : cases)
    {
        const auto ops = recordKnob (lf, knob.slider, c.area, 0.5f);
        ASSERT_EQ (ops.size(), 41u);
        expectRectNear (ops[38].bounds, c.body);
    }
}

TEST (BrivantLookAndFeel, KnobIgnoresEnabledState)
{
    BrivantLookAndFeel lf;
    KnobSlider knob;

    const auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 110, 100, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // With an opaque fill, any change in layer alpha would change the blended pixels.
        g.fillAll (juce::Colour (0xff102818));
        lf.drawRotarySlider (g, 0, 0, 110, 80, 0.37f, startAngle, endAngle, knob.slider);
        return image;
    };

    const auto enabled = draw();
    knob.slider.setEnabled (false);
    // Disabling the slider must leave every pixel the same.
    EXPECT_TRUE (sameImages (enabled, draw()));
}
