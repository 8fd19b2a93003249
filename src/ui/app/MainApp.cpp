#include "MainApp.h"

#include "DesktopScale.h"
#include "MainWindow.h"
#include "QuitRequest.h"

#include <core/Veltro.h>
#include <dialogs/Dialogs.h>
#include <dialogs/JuceDialogs.h>
#include <model/ValueLabels.h>

#include <ZelmoVersion.h>

#if JUCE_LINUX
 #include "XErrorReport.h"

 #include <dlfcn.h>
#endif

namespace zelmo
{
    MainApp::MainApp() = default;

    MainApp::~MainApp()
    {
        mainWindow.reset();
    }

    const juce::String MainApp::getApplicationName()    { return "V-Larno Zelmo"; }
    const juce::String MainApp::getApplicationVersion() { return juce::String ("V") + ZelmoVersion::number; }

    bool MainApp::moreThanOneInstanceAllowed()
    {
       #if JUCE_LINUX
        return true;    // main() took a lock of this user's (InstanceHandover); JUCE's is the machine's
       #else
        return false;
       #endif
    }

    void MainApp::initialise (const juce::String&)
    {
        initialised = true;

       #if JUCE_LINUX
        // JUCE loads libX11 itself and unloads it at exit; the caches libX11 keeps for the whole
        // process (locale, resource database) are then unreachable, and a leak checker reports
        // them as ours. Kept loaded to the end, they stay what they are: in use until exit.
        dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
       #endif

        if (auto* handover = InstanceHandover::getClaimed())
            handover->listen ([this] (const juce::String& commandLine)
            {
                // One that is closing leaves it untaken: the new start waits for the lock and
                // opens its own window.
                if (QuitRequest::isNoted())
                    return false;

                anotherInstanceStarted (commandLine);
                return true;
            });

        quitSignals = std::make_unique<QuitSignals>();

        JuceDialogs::installAsDefault();
        DesktopScale::apply();   // before any window exists

       #if JUCE_LINUX && JUCE_DEBUG
        // JUCE has opened the display by now (the scale asks it): its handler prints every
        // BadAtom of a server without a window manager, ours counts them.
        XErrorReport::install();
       #endif
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        prepareServices();
        // The user's edits of the last run come back; the command line never reads them.
        juce::String lostSettings;

        if (auto* veltro = Veltro::getInstance())
            lostSettings = veltro->restoreSettings().describe();

        mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion());

        // Once, over the open window: what did not come back, and where the file as it was is kept.
        if (lostSettings.isNotEmpty())
            juce::MessageManager::callAsync ([lostSettings]
            {
                Dialogs::get().showMessage (DialogIcon::WarningIcon, "Saved Settings", lostSettings, {}, true);
            });

        mainWindowOpened (*mainWindow);
    }

    void MainApp::shutdown()
    {
        // JUCE's single-instance lock stopped a second start before initialise (not on Linux).
        if (! initialised)
            return;

        if (auto* handover = InstanceHandover::getClaimed())
            handover->stop();

        closeDialogs();
        mainWindow.reset();
        Veltro::deleteInstance();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        quitSignals.reset();

       #if JUCE_LINUX && JUCE_DEBUG
        XErrorReport::reportAtExit();
       #endif
    }

    void MainApp::closeDialogs()
    {
        // A quit can come with dialogs open: the upgrade wizard after Activate holds the
        // controller's upgrade ports. They go first, while what they use still exists; left to
        // JUCE, they would be deleted after the app, Veltro and (in the demo) the MIDI service.
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (i < desktop.getNumComponents())
                if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                    delete dialog;   // with its content; its modal state ends with it
    }

    void MainApp::anotherInstanceStarted (const juce::String&)
    {
        if (mainWindow != nullptr)
        {
            mainWindow->setMinimised (false);
            mainWindow->toFront (true);
        }
    }

    void MainApp::systemRequestedQuit()
    {
        QuitRequest::note();
        quit();
    }
}
