/*
 * Shows incoming MIDI messages in a table with their time, bytes, button and wording, and lets the
 * user clear or copy them. The text comes from the message log, and the table asks this object for
 * each cell, so every change to the log is followed by refresh. The owner calls start before
 * passing on arrivals, because their times are counted from that moment.
 */
#include "MessageListComponent.h"

namespace zelmo
{
    namespace
    {
        // Counting starts at 1 because a JUCE table header doesn't accept 0 as a column id.
        enum Column { timeColumn = 1, bytesColumn, buttonColumn, wordsColumn };

        struct ColumnInfo
        {
            Column id;
            const char* name;
            int width;
        };

        constexpr ColumnInfo columns[] {
            { timeColumn,   "Time (s)", 80 },
            { bytesColumn,  "Bytes",   200 },
            { buttonColumn, "Button",   60 },
            { wordsColumn,  "Message", 360 },
        };
    }

    MessageListComponent::MessageListComponent()
    {
        setTitle ("Messages received while testing");

        // Columns can be narrowed to 40 px and have no upper limit. They can't be sorted, so rows
        // stay in the log's order.
        for (const auto& column : columns)
            table.getHeader().addColumn (column.name, column.id, column.width, 40, -1, juce::TableHeaderComponent::notSortable);

        table.setRowHeight (18);
        table.setTitle ("Messages received while testing");
        table.setDescription ("The last " + juce::String (MessageLog::capacity) + " messages from the controller, newest last");
        addAndMakeVisible (table);

        for (auto* button : { &clearButton, &copyButton })
            addAndMakeVisible (*button);

        clearButton.setTooltip ("Empty the list of messages");
        copyButton.setTooltip ("Copy the list as text, one message a line");
        clearButton.onClick = [this] { clear(); };
        copyButton.onClick = [this] { juce::SystemClipboard::copyTextToClipboard (log.toText()); };
    }

    MessageListComponent::~MessageListComponent()
    {
        // Detaches the table first, so it can't call back into this object while its members are
        // being destroyed.
        table.setModel (nullptr);
    }

    void MessageListComponent::start()
    {
        // The reference for every time shown. Arrival times must come from this same millisecond
        // counter, or the difference means nothing.
        startMs = juce::Time::getMillisecondCounterHiRes();
        clear();
    }

    void MessageListComponent::add (const std::vector<LiveListener::Arrival>& arrivals)
    {
        // Real-time messages are left out here, but the other overload logs whatever it is given.
        // An arrival at 12500 ms after a start at 10000 ms is logged as 2.5 s.
        for (const auto& arrival : arrivals)
            if (! MessageMatcher::isRealTime (arrival.message))
                log.add (arrival.message, arrival.match, (arrival.arrivedMs - startMs) / 1000.0);

        // Once for the whole batch, not once a message.
        refresh();
    }

    void MessageListComponent::add (const juce::MidiMessage& message, const MessageMatcher::Match& match, double seconds)
    {
        log.add (message, match, seconds);
        refresh();
    }

    void MessageListComponent::clear()
    {
        log.clear();
        refresh();
    }

    void MessageListComponent::refresh()
    {
        // This picks up a changed row count; the repaint covers rows whose text changed while the
        // count stayed the same.
        table.updateContent();
        table.repaint();

        // Scrolled only when the newest row is out of view: a scroll that changes nothing still
        // moves the view's components, and a click on the panel at that moment was lost (X11).
        const auto* viewport = table.getViewport();

        // With 20 rows of 18 px the content ends at 360: a view 300 high at position 0 scrolls, at
        // position 60 it doesn't. An empty log gives 0 and never passes the test, so row -1 is not
        // asked for.
        if (viewport != nullptr && log.size() * table.getRowHeight() > viewport->getViewPositionY() + viewport->getViewHeight())
            table.scrollToEnsureRowIsOnscreen (log.size() - 1);
    }

    int MessageListComponent::getNumRows()
    {
        return log.size();
    }

    juce::String MessageListComponent::getCellText (int row, int column) const
    {
        // Checked here because both painting and tooltips read the log through this method.
        if (row < 0 || row >= log.size())
            return {};

        const auto& entry = log[row];

        switch (column)
        {
            case timeColumn:   return MessageLog::formatSeconds (entry.seconds);
            case bytesColumn:  return entry.bytes;
            case buttonColumn: return entry.buttons;
            case wordsColumn:  return entry.words;
            default:           return {};
        }
    }

    void MessageListComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
    {
        // A selected row has its own colour; the others alternate, starting with the lighter grey
        // at row 0.
        g.fillAll (selected ? juce::Colour (0xffb8d0ea) : row % 2 == 0 ? juce::Colour (0xfff6f6f6) : juce::Colour (0xffe8e8e8));
    }

    void MessageListComponent::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
    {
        g.setColour (juce::Colour (0xff1a1a1a));
        g.setFont (juce::Font (13.0f));
        g.drawText (getCellText (row, column), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    }

    juce::String MessageListComponent::getCellTooltip (int row, int column)
    {
        // The tooltip holds the whole text, which the cell cuts short with an ellipsis when the
        // column is too narrow.
        return getCellText (row, column);
    }

    void MessageListComponent::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xffdcdcdc));
    }

    void MessageListComponent::resized()
    {
        auto area = getLocalBounds().reduced (8, 6);
        // The button column is cut off first, so the table gets whatever width is left.
        auto buttons = area.removeFromRight (80);
        area.removeFromRight (8);
        table.setBounds (area);
        clearButton.setBounds (buttons.removeFromTop (23));
        buttons.removeFromTop (8);
        copyButton.setBounds (buttons.removeFromTop (23));
    }
}
