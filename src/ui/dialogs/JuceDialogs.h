#pragma once

#include <dialogs/Dialogs.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The real dialogs: AlertWindow, FileChooser and DialogWindow. */
    class JuceDialogs : public Dialogs
    {
    public:
        /** Makes the real dialogs the ones Dialogs::get() returns when none is installed. */
        static void installAsDefault();

        void showMessage (DialogIcon, const juce::String& title, const juce::String& text,
                          const juce::String& buttonText, bool async) override;
        void showMessageWithDetail (DialogIcon, const juce::String& title, const juce::String& text,
                                    const juce::String& detail, bool async) override;
        void showChoiceAsync (DialogIcon, const juce::String& title, const juce::String& text,
                              const juce::String& firstText, const juce::String& secondText,
                              std::function<void (bool)> done) override;
        int askThreeWay (DialogIcon, const juce::String& title, const juce::String& text, const juce::String& firstText,
                         const juce::String& secondText, const juce::String& thirdText) override;
        bool askOkCancel (DialogIcon, const juce::String& title, const juce::String& text,
                          const juce::String& okText, const juce::String& cancelText) override;
        juce::File browseForFileToOpen (const juce::String& title, const juce::File& initial,
                                        const juce::String& patterns) override;
        juce::File browseForFileToSave (const juce::String& title, const juce::File& initial,
                                        const juce::String& patterns, bool warnAboutOverwriting) override;
        int runModalDialog (const DialogOptions&) override;
        void launchAsyncDialog (const DialogOptions&) override;

        /** Fills launch options with what a DialogOptions stands for. */
        static void fillLaunchOptions (const DialogOptions&, juce::DialogWindow::LaunchOptions&);

        /** The window that shows a DialogOptions, not yet modal: the content at its own size,
            closing only when mayClose allows. */
        static std::unique_ptr<juce::DialogWindow> createWindow (const DialogOptions&);
    };
}
