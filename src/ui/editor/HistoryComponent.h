#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The content of the editor's "History" dialog: what was sent, newest first, one line a
        revision, and the revision the user chose to restore. */
    class HistoryComponent : public juce::Component,
                             private juce::ListBoxModel
    {
    public:
        /** The revisions in words, newest first (SendHistory::describe). */
        explicit HistoryComponent (const juce::StringArray& revisions);
        ~HistoryComponent() override;

        /** The row "Restore" (or Return, or a double click) closed the dialog with; -1 if none. */
        int getChosenRow() const noexcept              { return chosenRow; }

        juce::ListBox& getList() noexcept              { return list; }
        juce::TextButton& getRestoreButton() noexcept  { return restoreButton; }
        juce::TextButton& getCloseButton() noexcept    { return closeButton; }

        void resized() override;

    private:
        juce::StringArray rows;
        juce::ListBox list { "History", this };
        juce::TextButton restoreButton { "Restore" }, closeButton { "Close" };
        juce::Label emptyLabel;
        int chosenRow = -1;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        juce::String getNameForRow (int row) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;

        void restore (int row);
        void close (int result);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryComponent)
    };
}
