/*
 * Draws JUCE's V4 look with a focus ring on buttons and combo boxes, progress text that changes
 * colour where the fill ends, and the panel's painted background and tip. The overrides call the
 * V4 version first and add their part on top, so the ring lies over the control. The text colour
 * comes from a chain: readableTextOn compares two contrastRatio results, which rest on
 * relativeLuminance. The look keeps no state of its own between calls.
 */
#include "EditorLookAndFeel.h"

#include <dialogs/FocusOnMap.h>

#include <cmath>

namespace zelmo
{
    namespace
    {
        // The WCAG relative luminance: 0 for black, 1 for white. Alpha is ignored, so callers
        // blend or drop transparency first.
        double relativeLuminance (juce::Colour c)
        {
            const auto linear = [] (juce::uint8 v)
            {
                const auto s = v / 255.0;
                // Undoes the sRGB transfer curve, since the weights below apply to linear light;
                // the curve is a straight line near black.
                return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
            };

            return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
        }
    }

    void EditorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

        if (button.hasKeyboardFocus (false))
            drawFocusRing (g, button.getLocalBounds());
    }

    void EditorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                          int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
    {
        LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);

        // True also counts focus held by a child, such as the box's text label; the button above
        // asks for its own focus only.
        if (box.hasKeyboardFocus (true))
            drawFocusRing (g, { width, height });
    }

    void EditorLookAndFeel::drawFocusRing (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        // The 2 px stroke is centred 1 px inside the edge and covers 0 to 2 px, so the control's
        // bounds don't clip it. The inner line sits at 2.5 px and covers 2 to 3, touching the
        // outer one without overlap.
        const auto outer = bounds.toFloat().reduced (1.0f);
        g.setColour (juce::Colour (focusRingColour));
        g.drawRoundedRectangle (outer, 4.0f, 2.0f);
        g.setColour (juce::Colour (focusRingInnerColour));
        g.drawRoundedRectangle (outer.reduced (1.5f), 3.0f, 1.0f);
    }

    juce::AlertWindow* EditorLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                             const juce::String& button1, const juce::String& button2,
                                                             const juce::String& button3, juce::MessageBoxIconType icon,
                                                             int numButtons, juce::Component* associatedComponent)
    {
        auto* alert = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon, numButtons, associatedComponent);
        FocusOnMap::followModal (*alert);
        return alert;
    }

    void EditorLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                             const juce::String& textToShow)
    {
        // The base class gets an empty text, so it draws the bar alone and the text isn't painted
        // twice.
        LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});

        if (textToShow.isEmpty())
            return;

        // The bar sits on its window's background: what shows is each fill over it.
        const auto window = bar.findColour (juce::ResizableWindow::backgroundColourId);
        const auto empty = window.overlaidWith (bar.findColour (juce::ProgressBar::backgroundColourId));
        const auto filled = window.overlaidWith (bar.findColour (juce::ProgressBar::foregroundColourId));
        // A bar 200 wide at 0.25 splits at 50. Progress outside 0 to 1 has no filled part to split
        // at, so the whole text takes the colour for the empty part.
        const auto split = progress >= 0.0 && progress <= 1.0 ? juce::roundToInt (width * progress) : 0;

        g.setFont ((float) height * 0.6f);

        for (const auto& [area, colour] : { std::pair { juce::Rectangle<int> (0, 0, split, height), readableTextOn (filled) },
                                            std::pair { juce::Rectangle<int> (split, 0, width - split, height), readableTextOn (empty) } })
        {
            // Restores the clip after each pass. Without it the second area would be intersected
            // with the first and nothing of it would show.
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (area);
            g.setColour (colour);
            // Both passes lay the text out over the full bar, so the two halves of a letter cut by
            // the split line up.
            g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
        }
    }

    juce::Colour EditorLookAndFeel::readableTextOn (juce::Colour background)
    {
        const auto opaque = background.withAlpha (1.0f);
        // A tie goes to black.
        return contrastRatio (juce::Colours::black, opaque) >= contrastRatio (juce::Colours::white, opaque)
                   ? juce::Colours::black : juce::Colours::white;
    }

    double EditorLookAndFeel::contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a), lb = relativeLuminance (b);
        // The lighter colour goes on top, so the order of the arguments doesn't matter. White on
        // black gives 1.05 / 0.05 = 21, equal colours give 1.
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    }

    void EditorLookAndFeel::drawPanelBackdrop (juce::Graphics& g, float w, float h)
    {
        g.fillAll (juce::Colour (0xffeeeeee));

        // The corner is fixed and only the size scales: a panel of 1000 by 500 gets a field of 370
        // by 75.
        const juce::Rectangle<float> selectorBackdrop (485.0f, 330.0f, 0.37f * w, 0.15f * h);
        g.setColour (juce::Colour (0xffd8d8d8));
        g.fillRoundedRectangle (selectorBackdrop, 5.0f);
        g.setColour (juce::Colour (0xffbbbbbb));
        g.drawRoundedRectangle (selectorBackdrop, 5.0f, 2.0f);

        // The 124 taken off the width is the left margin of 62 repeated on the right.
        const juce::Rectangle<float> controlBackdrop (62.0f, 80.0f, w - 124.0f, 230.0f);
        g.setColour (juce::Colour (0xffc8c8c8));
        g.fillRoundedRectangle (controlBackdrop, 15.0f);
        g.setColour (juce::Colour (0xffbbbbbb));
        g.drawRoundedRectangle (controlBackdrop, 15.0f, 2.0f);
    }

    void EditorLookAndFeel::drawAboutTip (juce::Graphics& g, juce::Point<float> mouse)
    {
        const auto x = mouse.x;
        // Half the tip's height of 20, so the tip is centred vertically on the mouse and starts at
        // its x.
        const auto y = mouse.y - 10.0f;
        g.setColour (juce::Colour (0xdfffffff));
        g.fillRoundedRectangle (x, y, 51.8f, 20.0f, 5.0f);
        g.setColour (juce::Colour (0xff000000));
        g.drawText ("About..", juce::Rectangle<int> ((int) x, (int) y, 51, 20), juce::Justification::centred, true);
    }
}
