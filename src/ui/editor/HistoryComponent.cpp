/*
 * Shows the sent revisions as rows of a list and ends the surrounding dialog with the one to
 * restore. The list asks this object, its model, for the row count and text, both taken from rows.
 * The Restore button, Return and a double click meet in restore, which records the row and closes
 * with 1; Close ends with 0 and leaves the chosen row at -1.
 */
#include "HistoryComponent.h"

namespace zelmo
{
    HistoryComponent::HistoryComponent (const juce::StringArray& revisions) : rows (revisions)
    {
        addAndMakeVisible (list);
        list.setTitle ("What was sent, newest first");
        list.setRowHeight (24);
        // Makes the list read its row count now; selectRow below ignores rows beyond the count it
        // knows.
        list.updateContent();

        for (auto* button : { &restoreButton, &closeButton })
        {
            addAndMakeVisible (*button);
            button->setTitle (button->getButtonText());
        }

        restoreButton.setTooltip ("Take the chosen revision back into the editor (Ctrl+Z undoes it)");
        restoreButton.setEnabled (false);
        restoreButton.onClick = [this] { restore (list.getSelectedRow()); };
        closeButton.onClick = [this] { close (0); };

        emptyLabel.setText ("Nothing has been sent yet.", juce::dontSendNotification);
        emptyLabel.setJustificationType (juce::Justification::centred);
        addChildComponent (emptyLabel);
        emptyLabel.setVisible (rows.isEmpty());

        // Selecting the first row calls selectedRowsChanged, which enables Restore, so this has to
        // come after the button was disabled.
        if (! rows.isEmpty())
            list.selectRow (0);

        setSize (520, 320);
    }

    HistoryComponent::~HistoryComponent() = default;

    void HistoryComponent::resized()
    {
        auto area = getLocalBounds().reduced (12);
        auto buttons = area.removeFromBottom (26);
        // The buttons are taken from the right: at 520 wide, Close covers 414 to 508 and Restore
        // 308 to 402.
        closeButton.setBounds (buttons.removeFromRight (94));
        buttons.removeFromRight (12);
        restoreButton.setBounds (buttons.removeFromRight (94));
        area.removeFromBottom (12);
        list.setBounds (area);
        emptyLabel.setBounds (area);
    }

    int HistoryComponent::getNumRows()
    {
        return rows.size();
    }

    void HistoryComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        if (selected)
            g.fillAll (findColour (juce::TextEditor::highlightColourId));

        g.setColour (findColour (juce::ListBox::textColourId));
        g.setFont (15.0f);
        g.drawText (rows[row], 6, 0, width - 12, height, juce::Justification::centredLeft, true);
    }

    juce::String HistoryComponent::getNameForRow (int row)
    {
        return rows[row];
    }

    void HistoryComponent::selectedRowsChanged (int lastRowSelected)
    {
        // The row is -1 once the selection is cleared.
        restoreButton.setEnabled (lastRowSelected >= 0);
    }

    void HistoryComponent::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
    {
        restore (row);
    }

    void HistoryComponent::returnKeyPressed (int lastRowSelected)
    {
        restore (lastRowSelected);
    }

    void HistoryComponent::restore (int row)
    {
        // The list gives -1 when no row is selected, so that case ends here and the dialog stays
        // open.
        if (row < 0 || row >= rows.size())
            return;

        // Stored before closing, so the row is already there when the modal run's result is
        // handled.
        chosenRow = row;
        close (1);
    }

    void HistoryComponent::close (int result)
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState (result);
    }
}
