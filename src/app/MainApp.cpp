#include "MainApp.h"

#include "DesktopScale.h"
#include "MainWindow.h"

#include <core/Veltro.h>
#include <dialogs/JuceDialogs.h>
#include <model/ValueLabels.h>

MainApp::MainApp() = default;

MainApp::~MainApp()
{
    mainWindow.reset();
}

const juce::String MainApp::getApplicationName()    { return "V-Larno Zelmo"; }
const juce::String MainApp::getApplicationVersion() { return juce::String ("V") + "1.03"; }
bool MainApp::moreThanOneInstanceAllowed()          { return false; }

void MainApp::initialise (const juce::String&)
{
    initialised = true;
    handover.listen ([this] (const juce::String& commandLine) { anotherInstanceStarted (commandLine); });

    JuceDialogs::installAsDefault();
    ValueLabels::fillProgramChangeLabels();
    DesktopScale::apply();   // before any window exists
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    prepareServices();
    // The user's edits of the last run come back; the command line never reads them.
    if (auto* veltro = Veltro::getInstance())
        veltro->restoreSettings();

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion());
}

void MainApp::shutdown()
{
    // JUCE's single-instance lock stopped a second start before initialise: hand our
    // command line to the running instance, which JUCE does not tell on every platform.
    if (! initialised)
    {
        InstanceHandover::sendToRunningInstance (getCommandLineParameters());
        return;
    }

    handover.stop();
    mainWindow.reset();
    Veltro::deleteInstance();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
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
    quit();
}
