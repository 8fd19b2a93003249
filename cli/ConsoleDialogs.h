#pragma once

#include <dialogs/Dialogs.h>

namespace cli
{
    /** The dialog seam for a console program: alerts become lines on stderr, questions are
        answered "no" and choosers "cancelled". The tool never opens a window. */
    class ConsoleDialogs final : public Dialogs
    {
    public:
        void showMessage (DialogIcon, const juce::String& title, const juce::String& text,
                          const juce::String& buttonText, bool async) override;
        bool askOkCancel (DialogIcon, const juce::String& title, const juce::String& text,
                          const juce::String& okText, const juce::String& cancelText) override;
        juce::File browseForFileToOpen (const juce::String& title, const juce::File& initial,
                                        const juce::String& patterns) override;
        juce::File browseForFileToSave (const juce::String& title, const juce::File& initial,
                                        const juce::String& patterns, bool warnAboutOverwriting) override;
        int runModalDialog (const DialogOptions&) override;
        void launchAsyncDialog (const DialogOptions&) override;
    };
}
