/*
 * Carries out the dialog calls with JUCE's alert windows, file choosers and dialog windows. Calls
 * that return an answer hold the caller in a modal loop until the user has decided; the async ones
 * return at once. Both dialog launchers fill their options through the same helper.
 */
#include "JuceDialogs.h"

void JuceDialogs::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                               const juce::String& buttonText, bool async)
{
    if (async)
        juce::AlertWindow::showMessageBoxAsync (icon, title, text, buttonText);
    else
        juce::AlertWindow::showMessageBox (icon, title, text, buttonText);
}

bool JuceDialogs::askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                               const juce::String& okText, const juce::String& cancelText)
{
    // With a null callback JUCE runs the box modally and returns the answer itself.
    return juce::AlertWindow::showOkCancelBox (icon, title, text, okText, cancelText, nullptr, nullptr);
}

juce::File JuceDialogs::browseForFileToOpen (const juce::String& title, const juce::File& initial, const juce::String& patterns)
{
    juce::FileChooser chooser (title, initial, patterns, true);
    // Cancelling gives an empty File, which callers must test for.
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}

juce::File JuceDialogs::browseForFileToSave (const juce::String& title, const juce::File& initial,
                                             const juce::String& patterns, bool warnAboutOverwriting)
{
    juce::FileChooser chooser (title, initial, patterns, true);
    return chooser.browseForFileToSave (warnAboutOverwriting) ? chooser.getResult() : juce::File();
}

void JuceDialogs::fillLaunchOptions (const DialogOptions& options, juce::DialogWindow::LaunchOptions& launch)
{
    launch.dialogTitle = options.title;
    // When contentOwned is set, the launch takes over the content and deletes it, so such options
    // serve one launch only.
    launch.content.set (options.content, options.contentOwned);
    launch.componentToCentreAround = options.centreAround;
    launch.escapeKeyTriggersCloseButton = options.escapeKeyCloses;
    launch.useNativeTitleBar = options.nativeTitleBar;
    launch.resizable = options.resizable;
    launch.useBottomRightCornerResizer = options.cornerResizer;

    // Unset keeps JUCE's default colour.
    if (options.background.has_value())
        launch.dialogBackgroundColour = *options.background;
}

int JuceDialogs::runModalDialog (const DialogOptions& options)
{
    juce::DialogWindow::LaunchOptions launch;
    fillLaunchOptions (options, launch);
    // The result is what the content passed to exitModalState, or 0 when the window was closed.
    return launch.runModal();
}

void JuceDialogs::launchAsyncDialog (const DialogOptions& options)
{
    juce::DialogWindow::LaunchOptions launch;
    fillLaunchOptions (options, launch);
    launch.launchAsync();
}
