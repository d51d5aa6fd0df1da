/*
 * A LookAndFeel_V4 subclass that draws text buttons as flat faces over an offset shadow, sizes the
 * button and label fonts from baseFontHeight, and builds rotary knobs from layered primitives.
 * drawRotarySlider derives every size from one radius (0.4 of the smaller side) and a unit of 0.04
 * radius. It paints in a fixed order, since later layers cover earlier ones: two tick passes
 * through drawTicks, then the ring, the body shadow, highlight and lowlight ellipses, the gradient
 * body and the rotated pointer. The constructor may change the default look-and-feel's sans-serif
 * face, which is global state shared by every component.
 */
#include "editor/BrivantLookAndFeel.h"

#include <algorithm>

namespace
{
const char* const editorFaceName = "Microsoft Sans Serif";

constexpr juce::uint32 buttonShadowColour = 0xff000000;
constexpr juce::uint32 buttonFaceColour = 0xff484848;
constexpr juce::uint32 buttonFaceOnColour = 0xff808080;
constexpr juce::uint32 buttonTextColour = 0xffb0b0b0;
constexpr juce::uint32 buttonTextOnColour = 0xffffffff;
constexpr juce::uint32 buttonTextDisabledColour = 0xffa0a0a0;
constexpr juce::uint32 valueBoxTextColour = 0xffa0a0a0;

constexpr juce::uint32 tickGlowColour = 0x40ffffff;
constexpr juce::uint32 litTickColour = 0xff000000;
constexpr juce::uint32 darkTickColour = 0x50000000;
constexpr juce::uint32 ringColour = 0xff000000;
constexpr juce::uint32 ringShadowColour = 0x50000000;
constexpr juce::uint32 bodyShadowColour = 0xff000000;
constexpr juce::uint32 highlightColour = 0xffffffff;
constexpr juce::uint32 lowlightColour = 0xff000000;
constexpr juce::uint32 bodyCentreColour = 0xffa0a0a0;
constexpr juce::uint32 bodyEdgeColour = 0xff707070;
constexpr juce::uint32 pointerColour = 0xfff0f0f0;
constexpr juce::uint32 pointerShadowColour = 0xff000000;

/** Shadow radii are whole units, at least 1. */
int shadowRadius (double size) noexcept { return std::max (1, static_cast<int> (size)); }

// The shape is rotated about the origin and then moved, so callers build each shape around (0, 0)
// and it turns about the knob centre.
juce::AffineTransform rotationAbout (float angle, double centreX, double centreY) noexcept
{
    return juce::AffineTransform::rotation (angle).translated (static_cast<float> (centreX),
                                                               static_cast<float> (centreY));
}
} // namespace

//==============================================================================
BrivantLookAndFeel::BrivantLookAndFeel()
{
    baseFontHeight = 18.0f;
    // A textBoxTextColourId set on a slider itself takes precedence over this one, as
    // ParameterSlider does.
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (valueBoxTextColour));

    // Where the face is not installed the framework resolves the name to no typeface at all and
    // draws no text, so the module then keeps the framework's own default face.
    if (juce::Font::findAllTypefaceNames().contains (editorFaceName))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (editorFaceName);
}

BrivantLookAndFeel::~BrivantLookAndFeel() = default;

//==============================================================================
void BrivantLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool,
                                               bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // Clamping the shadow offset to the size keeps the rectangles from getting negative widths;
    // for a 1-pixel-wide button mx is 1 and the shadow is 0 wide.
    const auto mx = std::min (w, 2);
    const auto my = std::min (h, 2);

    g.setColour (juce::Colour (buttonShadowColour));
    g.fillRect (mx, my, w - mx, h - my);

    // The face is drawn up and left of the shadow, so 2 pixels of shadow show when up and 1 when
    // down. For w = 100 the face spans 0 to 98 when up and 1 to 99 when down, over a shadow
    // spanning 2 to 100.
    const auto d = shouldDrawButtonAsDown ? -1 : -2;

    // Only the toggle state picks the face colour; the passed colour and the highlight flag are
    // ignored.
    g.setColour (juce::Colour (button.getToggleState() ? buttonFaceOnColour : buttonFaceColour));
    g.fillRect (mx + d, my + d, w - mx, h - my);
}

juce::Font BrivantLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The height is fixed by baseFontHeight and does not follow the button height.
    return juce::Font (juce::FontOptions (baseFontHeight));
}

void BrivantLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    const auto font = getTextButtonFont (button, h);
    g.setFont (font);

    if (! button.isEnabled())
        g.setColour (juce::Colour (buttonTextDisabledColour));
    else
        g.setColour (juce::Colour (button.getToggleState() ? buttonTextOnColour : buttonTextColour));

    // For h = 30, 0.3 of the height rounds to 9 and is capped at 4; for h = 10 it is 3.
    const auto yIndent = std::min (4, juce::roundToInt (static_cast<float> (h) * 0.3f));
    const auto cornerSize = std::min (h, w) / 2;
    // With baseFontHeight 18 this gives round(10.8) = 11, which caps both side indents.
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // For w = 100, h = 30 and no connected edges: cornerSize is 15, so 2 + 15 / 2 = 9, below 11,
    // and textWidth is 100 - 9 - 9 = 82.
    const auto leftIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = w - leftIndent - rightIndent;
    const auto offset = shouldDrawButtonAsDown ? 3 : 1;

    // A button too narrow for any text gets none; otherwise the text is centred in a box h - 2 *
    // yIndent - 4 high (18 for h = 30), on up to two lines.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(),
                          juce::Rectangle<int> (leftIndent + offset, yIndent + offset, textWidth, h - yIndent * 2 - 4),
                          juce::Justification::centred,
                          2,
                          0.0f);
}

//==============================================================================
juce::Font BrivantLookAndFeel::getLabelFont (juce::Label& label)
{
    auto font = label.getFont();
    // Keeps the label's own font and changes only its height, to 0.8 * 18 = 14.4.
    font.setHeight (baseFontHeight * 0.8f);
    return font;
}

//==============================================================================
void BrivantLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float sliderPosProportional,
                                           float rotaryStartAngle,
                                           float rotaryEndAngle,
                                           juce::Slider& slider)
{
    // For a 100 by 100 area: radius 40, inset 8, unit 1.6 and tick length 4.
    const auto radius = std::min (static_cast<double> (height) * 0.4, static_cast<double> (width) * 0.4);
    const auto inset = 0.2 * radius;
    const auto unit = 0.04 * radius;
    const auto centreX = static_cast<double> (width) * 0.5 + static_cast<double> (x);
    // The knob centre sits 6 pixels below the middle of the area.
    const auto centreY = static_cast<double> (height) * 0.5 + static_cast<double> (y) + 6.0;
    const auto sweep = rotaryEndAngle - rotaryStartAngle;
    const auto angle = sweep * sliderPosProportional + rotaryStartAngle;
    // The length passes through float, so it has float precision.
    const auto tickLength = static_cast<double> (static_cast<float> (0.1 * radius));

    // The lit ticks (0.707 unit wide, with a glow) go down first and the dark ticks (0.4 unit) are
    // drawn over them at the same angles.
    drawTicks (g, slider, rotaryStartAngle, rotaryEndAngle, radius, unit, centreX, centreY, tickLength, true);
    drawTicks (g, slider, rotaryStartAngle, rotaryEndAngle, radius, unit, centreX, centreY, tickLength, false);

    // Ring
    {
        juce::Path ring;
        // The ring has radius 1.02 * radius and is stroked 0.5 unit wide.
        ring.addEllipse (static_cast<float> (centreX - 1.02 * radius),
                         static_cast<float> (centreY - 1.02 * radius),
                         static_cast<float> (2.04 * radius),
                         static_cast<float> (2.04 * radius));

        g.setColour (juce::Colour (ringColour));
        g.strokePath (ring,
                      juce::PathStrokeType (
                          static_cast<float> (0.5 * unit), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        // The ring's shadow is offset one unit upward.
        juce::DropShadow (juce::Colour (ringShadowColour), shadowRadius (0.5 * unit), { 0, -static_cast<int> (unit) })
            .drawForPath (g, ring);
    }

    // Body shadow
    {
        // Only this ellipse's shadow is drawn here, offset one unit down; the body itself is
        // filled later at the same radius, 0.8 * radius.
        juce::Path body;
        body.addEllipse (static_cast<float> (centreX - 0.8 * radius),
                         static_cast<float> (centreY - 0.8 * radius),
                         static_cast<float> (1.6 * radius),
                         static_cast<float> (1.6 * radius));

        juce::DropShadow (juce::Colour (bodyShadowColour), shadowRadius (unit), { 0, static_cast<int> (unit) })
            .drawForPath (g, body);
    }

    const auto bodyX = (centreX - radius) + inset;
    const auto bodyY = (centreY - radius) + inset;
    // The body box is 2 * (radius - inset) = 1.6 * radius across, the same ellipse as the body
    // shadow.
    const auto bodySize = 2.0 * radius - 2.0 * inset;

    const auto bodyBox = [&] (double top)
    {
        return juce::Rectangle<float> (static_cast<float> (bodyX),
                                       static_cast<float> (top),
                                       static_cast<float> (bodySize),
                                       static_cast<float> (bodySize));
    };

    // Highlight and lowlight
    g.setColour (juce::Colour (highlightColour));
    // The body drawn later at bodyY covers most of these two ellipses. Only thin crescents remain:
    // light at the top (1 pixel up) and dark at the bottom (1 pixel down).
    g.fillEllipse (bodyBox (bodyY - 1.0));
    g.setColour (juce::Colour (lowlightColour));
    g.fillEllipse (bodyBox (bodyY + 1.0));

    // Body
    g.setGradientFill (juce::ColourGradient (juce::Colour (bodyCentreColour),
                                             static_cast<float> (centreX),
                                             static_cast<float> (centreY - 0.6 * radius),
                                             juce::Colour (bodyEdgeColour),
                                             static_cast<float> (centreX),
                                             static_cast<float> (centreY + radius + 0.1),
                                             true));
    // The last argument makes the gradient radial: it is centred 0.6 radius above the knob centre
    // and reaches the edge colour just past radius below it.
    g.fillEllipse (bodyBox (bodyY));

    // Pointer
    {
        juce::Path pointer;
        // The pointer is built upright at the origin and 3 units wide, starting 2 units inside the
        // body edge and 0.4 radius long. For radius 40 it spans y from -28.8 to -12.8 before the
        // rotation to angle.
        pointer.addRectangle (static_cast<float> (-1.5 * unit),
                              static_cast<float> (2.0 * unit - (radius - inset)),
                              static_cast<float> (3.0 * unit),
                              static_cast<float> (0.4 * radius));
        pointer.applyTransform (rotationAbout (angle, centreX, centreY));

        // The shadow goes down before the fill, so the pointer sits on top of it.
        juce::DropShadow (juce::Colour (pointerShadowColour), shadowRadius (0.5 * unit), { 0, static_cast<int> (unit) })
            .drawForPath (g, pointer);

        g.setColour (juce::Colour (pointerColour));
        g.fillPath (pointer);
    }
}

// The tick spacing is the slider's interval as a fraction of its range. A continuous slider
// (interval 0), or a fraction below 0.019 or above 0.79, falls back to 0.1, giving 11 ticks. For
// an interval of 0.25 over a range of 0 to 1 there are 5 ticks, at 0, 0.25, 0.5, 0.75 and 1.
void BrivantLookAndFeel::drawTicks (juce::Graphics& g,
                                    juce::Slider& slider,
                                    float rotaryStartAngle,
                                    float rotaryEndAngle,
                                    double radius,
                                    double unit,
                                    double centreX,
                                    double centreY,
                                    double tickLength,
                                    bool lit)
{
    auto step = static_cast<float> (slider.getInterval() / (slider.getMaximum() - slider.getMinimum()));

    if (step < 0.019f || step > 0.79f)
        step = 0.1f;

    const auto width = static_cast<float> (static_cast<double> (lit ? 0.707f : 0.4f) * unit);
    const auto sweep = rotaryEndAngle - rotaryStartAngle;

    // The glow radius is a tenth of a unit but at least 1, and the glow sits a quarter unit lower.
    const juce::DropShadow glow (juce::Colour (tickGlowColour),
                                 shadowRadius (unit * static_cast<double> (0.1f)),
                                 { 0, static_cast<int> (unit * 0.25) });

    auto s = 0.0f;

    // The do-while always draws at least the tick at the start angle.
    do
    {
        juce::Path tick;
        // The tick lies just left of the radial line and runs inward from radius - unit for
        // tickLength; for radius 40 that is y from -38.4 to -34.4.
        tick.addRectangle (-width, static_cast<float> (-(radius - unit)), width, static_cast<float> (tickLength));
        tick.applyTransform (rotationAbout (sweep * s + rotaryStartAngle, centreX, centreY));

        if (lit)
        {
            glow.drawForPath (g, tick);
            g.setColour (juce::Colour (litTickColour));
        }
        else
        {
            g.setColour (juce::Colour (darkTickColour));
        }

        g.fillPath (tick);
        // Summed float steps drift (ten steps of 0.1 reach about 1.0000001), so the loop runs
        // while s is at most 1.01 and the tick at the end angle is still drawn.
        s = s + step;
    } while (s <= 1.01f);
}
