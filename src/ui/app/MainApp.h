#pragma once

#include "InstanceHandover.h"
#include "QuitSignals.h"

#include <editor/EditorLookAndFeel.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The application: single instance, one fixed-size main window, Veltro created at
        start and deleted last so that the settings are written. */
    class MainApp : public juce::JUCEApplication
    {
    public:
        MainApp();
        ~MainApp() override;

        const juce::String getApplicationName() override;
        const juce::String getApplicationVersion() override;
        bool moreThanOneInstanceAllowed() override;

        void initialise (const juce::String& commandLine) override;
        void shutdown() override;
        void anotherInstanceStarted (const juce::String& commandLine) override;
        void systemRequestedQuit() override;

        class MainWindow;

    protected:
        /** Runs before Veltro is created: the demo installs its simulated MIDI service here. */
        virtual void prepareServices() {}

        /** Runs once the main window is on the screen: the demo places its own window beside it. */
        virtual void mainWindowOpened (juce::DocumentWindow&) {}

    private:
        /** Deletes every dialog window still open (the wizard and its choosers, the About box). */
        static void closeDialogs();

        EditorLookAndFeel lookAndFeel;   // every window's, dialogs included; outlives them
        std::unique_ptr<MainWindow> mainWindow;
        std::unique_ptr<QuitSignals> quitSignals;
        bool initialised = false;

        JUCE_DECLARE_NON_COPYABLE (MainApp)
    };
}
