#include "JuceDialogs.h"

#include <optional>

namespace zelmo
{
    namespace
    {
        /** LaunchOptions' own window, with two differences. It asks mayClose before the close
            button or Escape hides it: hiding a modal window that deletes itself would delete its
            content under a step still running in a nested message loop. And it takes the native
            title bar before the content, so the content keeps its designed size (the other order
            leaves the room of JUCE's own title bar and border to the content). */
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
            }

            void closeButtonPressed() override
            {
                if (! mayClose || mayClose())
                    setVisible (false);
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
    }

    void JuceDialogs::installAsDefault()
    {
        static JuceDialogs juceDialogs;
        Dialogs::setDefault (&juceDialogs);
    }

    void JuceDialogs::showMessage (DialogIcon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& buttonText, bool async)
    {
        if (async)
            juce::AlertWindow::showMessageBoxAsync (toJuce (icon), title, text, buttonText);
        else
            juce::AlertWindow::showMessageBox (toJuce (icon), title, text, buttonText);
    }

    void JuceDialogs::showChoiceAsync (DialogIcon icon, const juce::String& title, const juce::String& text,
                                       const juce::String& firstText, const juce::String& secondText,
                                       std::function<void (bool)> done)
    {
        // With a callback the box is asynchronous: the first button gives 1, the second and Escape 0.
        juce::AlertWindow::showOkCancelBox (toJuce (icon), title, text, firstText, secondText, nullptr,
                                            juce::ModalCallbackFunction::create ([done] (int result)
                                            {
                                                if (done)
                                                    done (result == 1);
                                            }));
    }

    bool JuceDialogs::askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& text,
                                   const juce::String& okText, const juce::String& cancelText)
    {
        return juce::AlertWindow::showOkCancelBox (toJuce (icon), title, text, okText, cancelText, nullptr, nullptr);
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
        return runFileChooser (title, initial, patterns, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    }

    juce::File JuceDialogs::browseForFileToSave (const juce::String& title, const juce::File& initial,
                                                 const juce::String& patterns, bool warnAboutOverwriting)
    {
        return runFileChooser (title, initial, patterns,
                               juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | (warnAboutOverwriting ? juce::FileBrowserComponent::warnAboutOverwriting : 0));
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
        auto* window = createWindow (options).release();
        juce::Component::SafePointer<juce::Component> stillOpen (window);
        window->enterModalState (true, nullptr, true);   // deletes itself when dismissed, as LaunchOptions does
        const auto result = window->runModalLoop();

        // A quit ends the loop with the window still up: it goes now, while what it shows (a
        // chooser on the caller's stack, the wizard's link) still exists.
        if (stillOpen != nullptr)
            delete stillOpen.getComponent();

        return result;
    }

    void JuceDialogs::launchAsyncDialog (const DialogOptions& options)
    {
        createWindow (options).release()->enterModalState (true, nullptr, true);
    }
}
