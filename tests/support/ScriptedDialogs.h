#pragma once

#include <dialogs/Dialogs.h>

#if JUCE_MODULE_AVAILABLE_juce_gui_basics
 #include <juce_gui_basics/juce_gui_basics.h>
#endif

#include <deque>
#include <functional>
#include <vector>

namespace zelmo
{
    /** A Dialogs that answers from a script and records everything it was asked to show.
        Installed for its lifetime. Unscripted questions are cancelled (OK/Cancel: OK). */
    class ScriptedDialogs : public Dialogs
    {
    public:
        enum class Kind { message, okCancel, openFile, saveFile, modal, asyncModal, choice };

        struct Shown
        {
            Kind kind;
            DialogIcon icon = DialogIcon::NoIcon;
            juce::String title, text, buttonText;
            bool async = false;
            juce::String patterns;
            juce::File initial;   // where a file chooser opens
        };

        using ModalScript = std::function<int (const DialogOptions&)>;

        ScriptedDialogs();
        ~ScriptedDialogs() override;

        std::vector<Shown> shown;
        std::deque<bool> okCancelAnswers;   // also a three-way question's, unless threeWayAnswers has one (true: 1, false: 0)
        std::deque<int> threeWayAnswers;    // 1, 2 or 0, as askThreeWay returns them
        juce::StringArray lastThreeWayButtons;
        std::deque<bool> choiceAnswers;   // true: the first button; unscripted: the first button
        std::deque<juce::File> openAnswers, saveAnswers;
        std::deque<ModalScript> modalScripts;

       #if JUCE_MODULE_AVAILABLE_juce_gui_basics   // the engine's tests have no components
        /** Contents of the asynchronous dialogs launched so far, kept for inspection. */
        std::vector<std::unique_ptr<juce::Component>> asyncContents;
       #endif

        /** Called for every message box as it is shown (for example to act in the middle of a run). */
        std::function<void (const Shown&)> onMessage;

        /** The messages shown so far, in order. */
        std::vector<Shown> messages() const;
        const Shown* lastMessage() const;

       #if JUCE_MODULE_AVAILABLE_juce_gui_basics
        /** Shows the real DialogWindow and runs act on its content once the modal loop turns. */
        static int runRealDialog (const DialogOptions&, std::function<void (juce::Component& content)> act);
       #endif

        void showMessage (DialogIcon, const juce::String& title, const juce::String& text,
                          const juce::String& buttonText, bool async) override;
        void showChoiceAsync (DialogIcon, const juce::String& title, const juce::String& text,
                              const juce::String& firstText, const juce::String& secondText,
                              std::function<void (bool)> done) override;
        bool askOkCancel (DialogIcon, const juce::String& title, const juce::String& text,
                          const juce::String& okText, const juce::String& cancelText) override;
        /** Recorded as a question (Kind::okCancel) with its first button as buttonText. */
        int askThreeWay (DialogIcon, const juce::String& title, const juce::String& text, const juce::String& firstText,
                         const juce::String& secondText, const juce::String& thirdText) override;
        juce::File browseForFileToOpen (const juce::String& title, const juce::File& initial,
                                        const juce::String& patterns) override;
        juce::File browseForFileToSave (const juce::String& title, const juce::File& initial,
                                        const juce::String& patterns, bool warnAboutOverwriting) override;
        int runModalDialog (const DialogOptions&) override;
        void launchAsyncDialog (const DialogOptions&) override;
    };
}
