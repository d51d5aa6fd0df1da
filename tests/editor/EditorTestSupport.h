#pragma once

#include "editor/PellomarAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace editortest
{
//==============================================================================
/** Paints a component and its children with the software renderer, over a background. */
inline juce::Image render (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, component.getWidth()),
                       juce::jmax (1, component.getHeight()),
                       true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

inline juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

/** The smallest rectangle holding every pixel of area that passes the test; empty if none does. */
inline juce::Rectangle<int>
    boundsOf (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    juce::Rectangle<int> found;
    bool any = false;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }

    return found;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;

    return count;
}

/** The pixel of an area that differs most from a background colour: the ink of thin text. */
inline juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    juce::Colour strongest = background;
    int largest = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto difference = std::abs (c.getRed() - background.getRed())
                                    + std::abs (c.getGreen() - background.getGreen())
                                    + std::abs (c.getBlue() - background.getBlue());

            if (difference > largest)
            {
                largest = difference;
                strongest = c;
            }
        }

    return strongest;
}

/** The pixel on the ray from a centre at a distance, for an angle measured clockwise from 12 o'clock. */
inline juce::Point<int> pixelOnRay (juce::Point<double> centre, double angle, double distance)
{
    return { static_cast<int> (std::floor (centre.x + distance * std::sin (angle))),
             static_cast<int> (std::floor (centre.y - distance * std::cos (angle))) };
}

//==============================================================================
/** A mouse event of the main mouse source on a component; no window or display is needed. */
inline juce::MouseEvent mouseEvent (juce::Component& component,
                                    juce::Point<float> position,
                                    juce::ModifierKeys mods,
                                    juce::Point<float> downPosition,
                                    int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             downPosition,
                             now,
                             numberOfClicks,
                             position != downPosition);
}

/** A left click in the middle of a button, as the mouse delivers it. */
inline void click (juce::Button& button)
{
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    auto& component = static_cast<juce::Component&> (button);
    component.mouseDown (mouseEvent (button, centre, left, centre));
    component.mouseUp (mouseEvent (button, centre, left, centre));
}

/** Sets a parameter as a host's automation does, without telling anyone. */
inline void setSilently (juce::AudioProcessorParameter& parameter, float value) { parameter.setValue (value); }

//==============================================================================
/** What the host binding hears from the processor: value changes and change gestures. */
class HostLog final : public juce::AudioProcessorListener
{
public:
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            writes.emplace_back (index, value);
            ++messageThreadWrites;
        }
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    void clear()
    {
        writes.clear();
        messageThreadWrites = 0;
        gestures = 0;
    }

    /** Writes made on the message thread, in order: parameter index and value. */
    std::vector<std::pair<int, float>> writes;
    std::atomic<int> messageThreadWrites { 0 };
    std::atomic<int> gestures { 0 };

private:
    juce::AudioProcessor& processor;
};

//==============================================================================
/** The software renderer, with a record of the fills and shadow masks drawn through it. */
class RecordingRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    enum class Kind
    {
        path,
        rect,
        mask
    };

    struct Operation
    {
        Kind kind;
        juce::FillType fill;
        juce::Path path; // path: the path as filled (transform applied)
        juce::Rectangle<float> bounds; // path bounds, filled rectangle, or the mask's area
        int maskWidth = 0;
        int maskHeight = 0;
    };

    explicit RecordingRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void setFill (const juce::FillType& fill) override
    {
        currentFill = fill;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        auto drawn = path;
        drawn.applyTransform (transform);
        operations.push_back ({ Kind::path, currentFill, drawn, drawn.getBounds(), 0, 0 });
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
    }

    void fillRect (const juce::Rectangle<int>& area, bool replace) override
    {
        if (! insideMask)
            operations.push_back ({ Kind::rect, currentFill, {}, area.toFloat(), 0, 0 });

        juce::LowLevelGraphicsSoftwareRenderer::fillRect (area, replace);
    }

    void clipToImageAlpha (const juce::Image& mask, const juce::AffineTransform& transform) override
    {
        const auto area = mask.getBounds().toFloat().transformedBy (transform);
        operations.push_back ({ Kind::mask, currentFill, {}, area, mask.getWidth(), mask.getHeight() });
        insideMask = true;
        juce::LowLevelGraphicsSoftwareRenderer::clipToImageAlpha (mask, transform);
    }

    void restoreState() override
    {
        insideMask = false;
        juce::LowLevelGraphicsSoftwareRenderer::restoreState();
    }

    std::vector<Operation> operations;

private:
    juce::FillType currentFill;
    bool insideMask = false;
};

inline bool hasColour (const RecordingRenderer::Operation& op, juce::uint32 colour)
{
    return op.fill.isColour() && op.fill.colour.getARGB() == colour;
}
} // namespace editortest
