#include "ConsoleDialogs.h"

#include "Console.h"

namespace cli
{
    void ConsoleDialogs::showMessage (juce::MessageBoxIconType, const juce::String&, const juce::String& text,
                                      const juce::String&, bool)
    {
        Console::err (text);
    }

    bool ConsoleDialogs::askOkCancel (juce::MessageBoxIconType, const juce::String&, const juce::String&,
                                      const juce::String&, const juce::String&)
    {
        return false;
    }

    juce::File ConsoleDialogs::browseForFileToOpen (const juce::String&, const juce::File&, const juce::String&)
    {
        return {};
    }

    juce::File ConsoleDialogs::browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool)
    {
        return {};
    }

    int ConsoleDialogs::runModalDialog (const DialogOptions& options)
    {
        if (options.contentOwned)
            delete options.content;

        return 0;
    }

    void ConsoleDialogs::launchAsyncDialog (const DialogOptions& options)
    {
        if (options.contentOwned)
            delete options.content;
    }
}
