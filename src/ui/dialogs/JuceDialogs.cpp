#include "JuceDialogs.h"

#include "FocusOnMap.h"

#include <optional>

namespace zelmo
{
    namespace
    {
        /** LaunchOptions' own window, with three differences. It asks mayClose before the close
            button or Escape hides it: hiding a modal window that deletes itself would delete its
            content under a step still running in a nested message loop. And it takes the native
            title bar before the content, so the content keeps its designed size (the other order
            leaves the room of JUCE's own title bar and border to the content). And it hands the key focus
            to its content, at the latest with the first key. */
        class SeamDialogWindow final : public juce::DialogWindow
        {
        public:
            SeamDialogWindow (const Dialogs::DialogOptions& options, juce::DialogWindow::LaunchOptions& launch)
                : juce::DialogWindow (launch.dialogTitle, launch.dialogBackgroundColour, launch.escapeKeyTriggersCloseButton, true,
                                      launch.componentToCentreAround != nullptr
                                          ? juce::Component::getApproximateScaleFactorForComponent (launch.componentToCentreAround)
                                          : 1.0f),
                  mayClose (options.mayClose)
            {
                setUsingNativeTitleBar (launch.useNativeTitleBar);

                if (launch.content.willDeleteObject())
                    setContentOwned (launch.content.release(), true);
                else
                    setContentNonOwned (launch.content.release(), true);

                centreAroundComponent (launch.componentToCentreAround, getWidth(), getHeight());
                setResizable (launch.resizable, launch.useBottomRightCornerResizer);
                FocusOnMap::followModal (*this);
            }

            void closeButtonPressed() override
            {
                if (! mayClose || mayClose())
                    setVisible (false);
            }

            void focusGained (FocusChangeType) override
            {
                // The window itself took the focus (it opened, or a click hit no control): the
                // content takes it over, so that keys work at once and Tab has a place to start.
                if (auto* content = getContentComponent(); content != nullptr && hasKeyboardFocus (false)
                                                            && ! isCurrentlyBlockedByAnotherModalComponent())
                    content->grabKeyboardFocus();
            }

            bool keyPressed (const juce::KeyPress& key) override
            {
                // The content's grab in focusGained fails when the window loses the X focus for a
                // moment just then (a window manager passing it around as windows map), and when the
                // focus comes back JUCE sends no second focusGained: the window itself is left with
                // the keys, and Return or Space would do nothing. A key proves the focus is here now.
                if (auto* content = getContentComponent(); content != nullptr && hasKeyboardFocus (false))
                {
                    content->grabKeyboardFocus();

                    if (auto* peer = getPeer(); peer != nullptr && ! hasKeyboardFocus (false) && hasKeyboardFocus (true))
                        return peer->handleKeyPress (key);
                }

                return juce::DialogWindow::keyPressed (key);
            }

            bool escapeKeyPressed() override
            {
                if (mayClose && ! mayClose())
                    return true;   // swallowed: the dialog stays

                return juce::DialogWindow::escapeKeyPressed();
            }

        private:
            std::function<bool()> mayClose;
        };
    }

    namespace
    {
        juce::MessageBoxIconType toJuce (DialogIcon icon)
        {
            return static_cast<juce::MessageBoxIconType> (static_cast<int> (icon));
        }

        /** Gives the key focus back to where it was when a dialog opened. Without a window manager
            X hands the focus of a closed window to the screen's root, and then no key reaches the
            program at all until a click. */
        class FocusReturn
        {
        public:
            FocusReturn() : previous (juce::Component::getCurrentlyFocusedComponent()) {}

            void operator() () const
            {
                auto* component = previous.getComponent();

                if (component == nullptr || ! component->isShowing() || component->isCurrentlyBlockedByAnotherModalComponent())
                    return;

                if (auto* peer = component->getPeer())
                    peer->grabFocus();

                component->grabKeyboardFocus();
            }

            /** For the asynchronous forms: runs when the dialog is dismissed. */
            juce::ModalComponentManager::Callback* whenDismissed (std::function<void (int)> then = {}) const
            {
                return juce::ModalCallbackFunction::create ([back = *this, then] (int result)
                {
                    back();

                    if (then)
                        then (result);
                });
            }

        private:
            juce::Component::SafePointer<juce::Component> previous;
        };
    }

    void JuceDialogs::installAsDefault()
    {
        static JuceDialogs juceDialogs;
        Dialogs::setDefault (&juceDialogs);
    }

    void JuceDialogs::showMessage (DialogIcon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& buttonText, bool async)
    {
        const FocusReturn focusReturn;

        if (async)
        {
            juce::AlertWindow::showMessageBoxAsync (toJuce (icon), title, text, buttonText, nullptr, focusReturn.whenDismissed());
        }
        else
        {
            juce::AlertWindow::showMessageBox (toJuce (icon), title, text, buttonText);
            focusReturn();
        }
    }

    namespace
    {
        /** An alert whose detail sits under its text in a smaller font. */
        class DetailedAlert final : public juce::AlertWindow
        {
        public:
            DetailedAlert (DialogIcon icon, const juce::String& title, const juce::String& text, const juce::String& detail)
                : juce::AlertWindow (title, text, toJuce (icon))
            {
                const juce::Font font (13.0f);
                juce::AttributedString attributed (detail);
                attributed.setFont (font);
                juce::TextLayout layout;
                layout.createLayout (attributed, (float) detailWidth);

                detailLabel.setText (detail, juce::dontSendNotification);
                detailLabel.setFont (font);
                detailLabel.setJustificationType (juce::Justification::topLeft);
                detailLabel.setMinimumHorizontalScale (0.7f);
                detailLabel.setColour (juce::Label::textColourId, findColour (juce::AlertWindow::textColourId));
                detailLabel.setSize (detailWidth, (int) std::ceil (layout.getHeight()) + 8);
                addCustomComponent (&detailLabel);

                addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
                FocusOnMap::followModal (*this);
            }

        private:
            static constexpr int detailWidth = 400;
            juce::Label detailLabel;
        };
    }

    void JuceDialogs::showMessageWithDetail (DialogIcon icon, const juce::String& title, const juce::String& text,
                                             const juce::String& detail, bool async)
    {
        const FocusReturn focusReturn;
        auto alert = std::make_unique<DetailedAlert> (icon, title, text, detail);

        if (async)
        {
            alert.release()->enterModalState (true, focusReturn.whenDismissed(), true);
        }
        else
        {
            alert->runModalLoop();
            alert.reset();
            focusReturn();
        }
    }

    void JuceDialogs::showChoiceAsync (DialogIcon icon, const juce::String& title, const juce::String& text,
                                       const juce::String& firstText, const juce::String& secondText,
                                       std::function<void (bool)> done)
    {
        // With a callback the box is asynchronous: the first button gives 1, the second and Escape 0.
        const FocusReturn focusReturn;
        juce::AlertWindow::showOkCancelBox (toJuce (icon), title, text, firstText, secondText, nullptr,
                                            focusReturn.whenDismissed ([done] (int result)
                                            {
                                                if (done)
                                                    done (result == 1);
                                            }));
    }

    bool JuceDialogs::askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& okText, const juce::String& cancelText)
    {
        const FocusReturn focusReturn;
        const auto ok = juce::AlertWindow::showOkCancelBox (toJuce (icon), title, text, okText, cancelText, nullptr, nullptr);
        focusReturn();
        return ok;
    }

    int JuceDialogs::askThreeWay (DialogIcon icon, const juce::String& title, const juce::String& text, const juce::String& firstText,
                                  const juce::String& secondText, const juce::String& thirdText)
    {
        return juce::AlertWindow::showYesNoCancelBox (toJuce (icon), title, text, firstText, secondText, thirdText, nullptr, nullptr);
    }

    namespace
    {
        juce::File runFileChooser (const juce::String& title, const juce::File& initial, const juce::String& patterns, int flags)
        {
            juce::FileChooser chooser (title, initial, patterns, true);

           #if JUCE_LINUX
            // JUCE's modal form waits for a native chooser (zenity, kdialog) to be closed by
            // the user even once the app is asked to quit. The asynchronous form under a loop of
            // our own is as modal to the user, and a quit ends the loop: the chooser goes with
            // this frame, and JUCE ends its process.
            std::optional<juce::File> answer;
            chooser.launchAsync (flags, [&answer] (const juce::FileChooser& c) { answer = c.getResult(); });

            while (! answer.has_value())
                if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (20))
                    return {};

            return *answer;
           #else
            const auto chosen = (flags & juce::FileBrowserComponent::saveMode) != 0
                                    ? chooser.browseForFileToSave ((flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0)
                                    : chooser.browseForFileToOpen();
            return chosen ? chooser.getResult() : juce::File();
           #endif
        }
    }

    juce::File JuceDialogs::browseForFileToOpen (const juce::String& title, const juce::File& initial, const juce::String& patterns)
    {
        const FocusReturn focusReturn;
        const auto chosen = runFileChooser (title, initial, patterns, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
        focusReturn();
        return chosen;
    }

    juce::File JuceDialogs::browseForFileToSave (const juce::String& title, const juce::File& initial,
                                                 const juce::String& patterns, bool warnAboutOverwriting)
    {
        const FocusReturn focusReturn;
        const auto chosen = runFileChooser (title, initial, patterns,
                               juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | (warnAboutOverwriting ? juce::FileBrowserComponent::warnAboutOverwriting : 0));
        focusReturn();
        return chosen;
    }

    void JuceDialogs::fillLaunchOptions (const DialogOptions& options, juce::DialogWindow::LaunchOptions& launch)
    {
        launch.dialogTitle = options.title;
        launch.content.set (options.content, options.contentOwned);
        launch.componentToCentreAround = options.centreAround;
        launch.escapeKeyTriggersCloseButton = options.escapeKeyCloses;
        launch.useNativeTitleBar = options.nativeTitleBar;
        launch.resizable = options.resizable;
        launch.useBottomRightCornerResizer = options.cornerResizer;

        if (options.background.has_value())
            launch.dialogBackgroundColour = juce::Colour (*options.background);
    }

    std::unique_ptr<juce::DialogWindow> JuceDialogs::createWindow (const DialogOptions& options)
    {
        juce::DialogWindow::LaunchOptions launch;
        fillLaunchOptions (options, launch);

        return std::make_unique<SeamDialogWindow> (options, launch);
    }

    int JuceDialogs::runModalDialog (const DialogOptions& options)
    {
        const FocusReturn focusReturn;
        auto* window = createWindow (options).release();
        juce::Component::SafePointer<juce::Component> stillOpen (window);
        window->enterModalState (true, nullptr, true);   // deletes itself when dismissed, as LaunchOptions does
        const auto result = window->runModalLoop();

        // A quit ends the loop with the window still up: it goes now, while what it shows (a
        // chooser on the caller's stack, the wizard's link) still exists.
        if (stillOpen != nullptr)
            delete stillOpen.getComponent();

        focusReturn();
        return result;
    }

    void JuceDialogs::launchAsyncDialog (const DialogOptions& options)
    {
        createWindow (options).release()->enterModalState (true, FocusReturn().whenDismissed(), true);
    }
}
