#include "Dialogs.h"

namespace zelmo
{
    namespace
    {
        /** Without a UI there is nobody to ask: every question is declined, nothing is shown. */
        class DeclinedDialogs final : public Dialogs
        {
        public:
            void showMessage (DialogIcon, const juce::String&, const juce::String&, const juce::String&, bool) override {}
            bool askOkCancel (DialogIcon, const juce::String&, const juce::String&, const juce::String&,
                              const juce::String&) override { return false; }
            juce::File browseForFileToOpen (const juce::String&, const juce::File&, const juce::String&) override { return {}; }
            juce::File browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool) override { return {}; }
            int runModalDialog (const DialogOptions&) override { return 0; }
            void launchAsyncDialog (const DialogOptions&) override {}
        };

        Dialogs* installedDialogs = nullptr;   // message thread only
        Dialogs* defaultDialogs = nullptr;
    }

    void Dialogs::showMessageWithDetail (DialogIcon icon, const juce::String& title, const juce::String& text,
                                         const juce::String& detail, bool async)
    {
        showMessage (icon, title, detail.isEmpty() ? text : text + "\n" + detail, {}, async);
    }

    void Dialogs::showChoiceAsync (DialogIcon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& firstText, const juce::String&, std::function<void (bool)>)
    {
        // The final true asks for the asynchronous form, which keeps this call from blocking as a
        // modal box would.
        showMessage (icon, title, text, firstText, true);
    }

    int Dialogs::askThreeWay (DialogIcon icon, const juce::String& title, const juce::String& text,
                              const juce::String& firstText, const juce::String&, const juce::String& thirdText)
    {
        return askOkCancel (icon, title, text, firstText, thirdText) ? 1 : 0;
    }

    Dialogs& Dialogs::get()
    {
        if (installedDialogs != nullptr)
            return *installedDialogs;

        if (defaultDialogs != nullptr)
            return *defaultDialogs;

        // Built on first use and kept until exit, so a reference handed out earlier stays valid
        // after a later install.
        static DeclinedDialogs declined;
        return declined;
    }

    void Dialogs::install (Dialogs* dialogs)
    {
        installedDialogs = dialogs;
    }

    void Dialogs::setDefault (Dialogs* dialogs)
    {
        defaultDialogs = dialogs;
    }
}
