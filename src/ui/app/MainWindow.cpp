/*
 * Builds the editor's main window and routes both the close button and Escape to the application's
 * quit request, which notes the quit before the window is torn down.
 */
#include "MainWindow.h"

#include "DesktopScale.h"

#include <editor/ContentComponent.h>

namespace zelmo
{
    MainApp::MainWindow::MainWindow (const juce::String& title)
        : DocumentWindow (title, juce::Colour (0xffeeeeee), minimiseButton | closeButton, true)
    {
        setUsingNativeTitleBar (true);
        // The window deletes this content and takes its size from it, so the size is set before
        // the window is placed and shown.
        setContentOwned (new ContentComponent(), true);
        DesktopScale::placeOnScreen (*this);   // whole, whatever the scale and the screen
        setVisible (true);
        setResizable (false, false);
    }

    void MainApp::MainWindow::closeButtonPressed()
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }

    bool MainApp::MainWindow::keyPressed (const juce::KeyPress& key)
    {
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();   // the close button's path
            return true;
        }

        return DocumentWindow::keyPressed (key);
    }
}
