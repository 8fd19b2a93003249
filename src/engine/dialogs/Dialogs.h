#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace juce
{
    class Component;
}

namespace zelmo
{
    /** The icon of a message box; the same choices, in the same order, as the framework's. */
    enum class DialogIcon
    {
        NoIcon,
        QuestionIcon,
        WarningIcon,
        InfoIcon
    };

    /** Everything that asks the user something or tells them something in a window of its own:
        alerts, file choosers and modal choosers. Free of GUI code, so the engine and the command
        line can speak through it; the UI library registers JUCE's dialogs as the default, the
        command line answers on the console, tests install a scripted one. */
    class Dialogs
    {
    public:
        /** How a component is shown as a dialog; mirrors DialogWindow::LaunchOptions. */
        struct DialogOptions
        {
            juce::String title;
            juce::Component* content = nullptr;
            bool contentOwned = false;
            juce::Component* centreAround = nullptr;
            bool escapeKeyCloses = true;
            bool nativeTitleBar = true;
            bool resizable = false;
            bool cornerResizer = false;
            std::optional<juce::uint32> background;   // ARGB

            /** Asked before the close button or Escape closes the dialog; false keeps it open
                (a step of its content is still running). Unset: it always closes. */
            std::function<bool()> mayClose;

            /** A fixed-size dialog that Escape closes, over centreAround (null: the screen's middle). */
            static DialogOptions fixedSize (const juce::String& title, juce::Component* content, bool contentOwned,
                                            juce::Component* centreAround, bool nativeTitleBar = true)
            {
                DialogOptions options;
                options.title = title;
                options.content = content;
                options.contentOwned = contentOwned;
                options.centreAround = centreAround;
                options.nativeTitleBar = nativeTitleBar;
                return options;
            }
        };

        virtual ~Dialogs() = default;

        /** A message box with one button (empty text: the framework's default). Async returns at once. */
        virtual void showMessage (DialogIcon, const juce::String& title, const juce::String& text,
                                  const juce::String& buttonText, bool async) = 0;

        /** A message box with one "OK" button whose text says what happened in words for the user,
            and under it, smaller, the technical detail. The default shows the detail as the text's
            second line. */
        virtual void showMessageWithDetail (DialogIcon, const juce::String& title, const juce::String& text,
                                            const juce::String& detail, bool async);

        /** A message box with two buttons that returns at once; done gets true for the first button,
            false for the second (or Escape). The default shows a one-button message with the first
            text and never calls done. */
        virtual void showChoiceAsync (DialogIcon, const juce::String& title, const juce::String& text,
                                      const juce::String& firstText, const juce::String& secondText,
                                      std::function<void (bool first)> done);

        /** A modal OK/Cancel box; true for OK. */
        virtual bool askOkCancel (DialogIcon, const juce::String& title, const juce::String& text,
                                  const juce::String& okText, const juce::String& cancelText) = 0;

        /** A modal box with three buttons: 1 for the first, 2 for the second, 0 for the third
            (or Escape). The default asks askOkCancel with the first and the third. */
        virtual int askThreeWay (DialogIcon, const juce::String& title, const juce::String& text,
                                 const juce::String& firstText, const juce::String& secondText,
                                 const juce::String& thirdText);

        /** The native open dialog; a default File when cancelled. */
        virtual juce::File browseForFileToOpen (const juce::String& title, const juce::File& initial,
                                                const juce::String& patterns) = 0;

        /** The native save dialog; a default File when cancelled. */
        virtual juce::File browseForFileToSave (const juce::String& title, const juce::File& initial,
                                                const juce::String& patterns, bool warnAboutOverwriting) = 0;

        /** Runs the content in a modal DialogWindow and returns its modal result. */
        virtual int runModalDialog (const DialogOptions&) = 0;

        /** Launches the content in a modal DialogWindow that deletes itself when dismissed. */
        virtual void launchAsyncDialog (const DialogOptions&) = 0;

        /** The installed implementation, else the default; with neither, one that shows nothing
            and answers as a cancelled dialog does. */
        static Dialogs& get();

        /** Installs an implementation (not owned); null restores the default. */
        static void install (Dialogs*);

        /** The implementation used when none is installed (not owned): the UI's real dialogs. */
        static void setDefault (Dialogs*);
    };
}
