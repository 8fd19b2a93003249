#pragma once

#include <midi/LiveListener.h>
#include <midi/MessageLog.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The Test view's list of the last messages the controller sent: time, bytes, button and
        words in columns, newest at the bottom and kept in view; Clear empties it, Copy puts it on
        the clipboard as text. A view over a MessageLog. */
    class MessageListComponent : public juce::Component,
                                 private juce::TableListBoxModel
    {
    public:
        MessageListComponent();
        ~MessageListComponent() override;

        /** A test begins: the list empties, and times count from now. */
        void start();

        /** What the listener handed on; real-time messages (clock, active sensing) are left out. */
        void add (const std::vector<LiveListener::Arrival>&);

        /** A message that came secondsSinceStart after the test began. */
        void add (const juce::MidiMessage&, const MessageMatcher::Match&, double secondsSinceStart);
        void clear();

        const MessageLog& getLog() const noexcept          { return log; }
        juce::TableListBox& getTable() noexcept            { return table; }
        juce::TextButton& getClearButton() noexcept        { return clearButton; }
        juce::TextButton& getCopyButton() noexcept         { return copyButton; }

        void resized() override;
        void paint (juce::Graphics&) override;

        static constexpr int preferredHeight = 170;

    private:
        MessageLog log;
        double startMs = 0;
        juce::TableListBox table { "Messages", this };
        juce::TextButton clearButton { "Clear" }, copyButton { "Copy" };

        int getNumRows() override;
        void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
        juce::String getCellTooltip (int row, int column) override;

        juce::String getCellText (int row, int column) const;
        void refresh();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageListComponent)
    };
}
