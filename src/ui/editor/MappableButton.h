#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the controller's eight buttons on the panel. Bound to a "control" node of the
    current mapping; its text shows what the control sends, computed from liveConfig.
    Only the panel changes its toggle (selected) state. */
class MappableButton : public juce::TextButton
{
public:
    explicit MappableButton (const juce::String& name);
    ~MappableButton() override;

    /** Space presses a focused button, as Return does. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The text for the current assignment: a note name, CC23, PC.5, PB.1, or empty. */
    virtual juce::String getLabelText();

    /** Sets the button text to getLabelText. */
    virtual void refreshLabel();

    /** Binds to a "control" node: id, and Value links to its "type", "chan" and "value". */
    void bindToControl (juce::ValueTree control);

    int getControlId() const noexcept { return controlId; }

    /** Channel 1..16: liveConfig (ids 1..8 only) and the node's "chan". */
    void setChannel (int channel);

    /** Value 0..127: liveConfig (ids 1..8 only) and the node's "value". */
    void setValue (int value);

    /** What the selectors show: liveConfig for ids 1..8; the node's own properties for any
        other id, since such a control owns no liveConfig bytes. */
    int getAssignedChannel() const;
    int getAssignedValue() const;

private:
    int controlId = -1;
    juce::Value typeLink { juce::var (1) };
    juce::Value channelLink;
    juce::Value valueLink { juce::var (0) };
    bool bound = false;   // false while the links refer to no node (a control the mapping lacks)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappableButton)
};
