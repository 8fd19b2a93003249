/*
 * Computes content bounds for two windows from sizes alone, without touching a window. It tries
 * side by side first, then stacked, and turns to the compact device size only when the full one is
 * too high to stack.
 */
#include "DemoLayout.h"

namespace zelmo
{
    DemoLayout DemoLayout::arrange (juce::Rectangle<int> area, juce::Point<int> deviceSize,
                                    juce::Point<int> compactDeviceSize, juce::Point<int> editorSize)
    {
        const auto left = area.getX() + gap;
        const auto top = area.getY() + gap + titleBarRoom;
        DemoLayout layout;

        // Three gaps across: left, between and right. Only the higher window counts for the
        // height.
        if (deviceSize.x + editorSize.x + 3 * gap <= area.getWidth()
             && juce::jmax (deviceSize.y, editorSize.y) + titleBarRoom + 2 * gap <= area.getHeight())
        {
            layout.device = { left, top, deviceSize.x, deviceSize.y };
            layout.editor = { layout.device.getRight() + gap, top, editorSize.x, editorSize.y };
            return layout;
        }

        const auto stackedHeight = [&] (juce::Point<int> device) { return device.y + editorSize.y + 2 * titleBarRoom + 3 * gap; };

        // A device 300 high over an editor 438 high needs 300 + 438 + 64 + 30 = 832.
        layout.compact = stackedHeight (deviceSize) > area.getHeight();
        const auto device = layout.compact ? compactDeviceSize : deviceSize;
        layout.device = { left, top, device.x, device.y };

        // Below the device window, centred; on a screen too low even for that, as low as it goes.
        const auto editorTop = juce::jmin (layout.device.getBottom() + gap + titleBarRoom, area.getBottom() - editorSize.y);
        const auto editorLeft = area.getX() + juce::jmax (0, (area.getWidth() - editorSize.x) / 2);
        // The outer jmax wins on a very low area: the editor's title bar stays in view and its
        // lower edge runs past the bottom.
        layout.editor = { editorLeft, juce::jmax (area.getY() + titleBarRoom, editorTop), editorSize.x, editorSize.y };
        return layout;
    }
}
