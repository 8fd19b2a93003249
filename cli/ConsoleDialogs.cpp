/*
 * Answers the program's dialog calls without a window or any waiting. Messages go to stderr, and
 * whatever needs a person's answer gets the cancelled result at once.
 */
#include "ConsoleDialogs.h"

#include "Console.h"

namespace cli
{
    // Icon, title, button text and the async flag are dropped; the call returns as soon as the
    // text is written.
    void ConsoleDialogs::showMessage (DialogIcon, const juce::String&, const juce::String& text,
                                      const juce::String&, bool)
    {
        Console::err (text);
    }

    bool ConsoleDialogs::askOkCancel (DialogIcon, const juce::String&, const juce::String&,
                                      const juce::String&, const juce::String&)
    {
        return false;
    }

    juce::File ConsoleDialogs::browseForFileToOpen (const juce::String&, const juce::File&, const juce::String&)
    {
        // An empty File stands for a cancelled chooser, so callers must test for it before using
        // the path.
        return {};
    }

    juce::File ConsoleDialogs::browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool)
    {
        return {};
    }

    // The engine makes no components, so nothing reaches these with content to show or own.
    int ConsoleDialogs::runModalDialog (const DialogOptions&)
    {
        return 0;
    }

    void ConsoleDialogs::launchAsyncDialog (const DialogOptions&)
    {
    }
}
