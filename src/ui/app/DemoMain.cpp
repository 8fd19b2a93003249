// zelmo-demo: the editor with a simulated V-Larno behind the MIDI seam, installed before
// Veltro exists, and a window that shows what the device received. The product binary
// never carries simulated ports.
#include "DemoLayout.h"
#include "DeviceLog.h"
#include "MainApp.h"
#include "SimulatedDeviceWindow.h"

#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <core/SettingsPaths.h>
#include <upgrade/FirmwareIndex.h>

#include <atomic>
#include <iostream>

namespace zelmo
{
    class DemoApp : public MainApp
    {
    public:
        void shutdown() override
        {
            MainApp::shutdown();

            deviceLog.reset();
            deviceWindow.reset();
            MidiService::install (nullptr);
            controller.reset();
            service.reset();
        }

    protected:
        void prepareServices() override
        {
            // Its own settings file: the demo runs beside the editor, and whichever quit last
            // would otherwise write over the other's edits.
            SettingsPaths::setFileName ("VLarno-demo.conf");

            service = std::make_unique<sim::VirtualMidiService>();
            controller = std::make_unique<sim::SimulatedController> (*service);

            controller->setUpgradeDeviceFactory ([this] (sim::VirtualMidiService& s, int upgradeInputPortId, sim::SimulatedController& c)
            {
                auto device = std::make_unique<sim::SimulatedBootloader> (s, upgradeInputPortId, [&c] { c.returnToNormalMode(); });
                bootloader = device.get();
                return std::unique_ptr<sim::VirtualMidiDevice> (std::move (device));
            });

            MidiService::install (service.get());

            // make demo starts the test firmware server and says where it listens; plain http is
            // only ever accepted for this machine.
            const auto serverUrl = juce::SystemStats::getEnvironmentVariable ("ZELMO_DEMO_FIRMWARE_SERVER", {});

            if (serverUrl.isNotEmpty())
                orvex::setFirmwareServerBaseUrl (serverUrl);

            deviceWindow = std::make_unique<SimulatedDeviceWindow> (*controller, [this] { return bootloader.load(); });
            openDeviceLog();
        }

        void mainWindowOpened (juce::DocumentWindow& editor) override
        {
            const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

            if (screen == nullptr)
                return;

            const auto* content = editor.getContentComponent();
            const auto layout = DemoLayout::arrange (screen->userArea, SimulatedDeviceWindow::getContentSize (false),
                                                     SimulatedDeviceWindow::getContentSize (true),
                                                     { content->getWidth(), content->getHeight() });
            deviceWindow->setCompact (layout.compact);

            // The content's place: the window around it adds its own border and title bar.
            const auto place = [] (juce::DocumentWindow& window, juce::Rectangle<int> contentBounds)
            {
                const auto offset = window.getContentComponent()->getScreenPosition() - window.getScreenPosition();
                window.setTopLeftPosition (contentBounds.getPosition() - offset);
            };

            place (*deviceWindow, layout.device);
            place (editor, layout.editor);
        }

    private:
        void openDeviceLog()
        {
            const auto arguments = getCommandLineParameterArray();
            const auto at = arguments.indexOf (deviceLogOption);

            if (at < 0 || at + 1 >= arguments.size())
                return;

            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[at + 1]);
            deviceLog = std::make_unique<DeviceLog> (file, *controller, [this] { return bootloader.load(); });

            if (! deviceLog->isOpen())
            {
                std::cerr << "zelmo-demo: cannot write the device log " << file.getFullPathName() << std::endl;
                deviceLog.reset();
                return;
            }

            deviceWindow->onFootSwitch = [this] (int number, bool down) { deviceLog->footSwitch (number, down); };
        }

    private:
        std::unique_ptr<sim::VirtualMidiService> service;
        std::unique_ptr<sim::SimulatedController> controller;
        std::atomic<sim::SimulatedBootloader*> bootloader { nullptr };   // made on a MIDI sender's thread
        std::unique_ptr<SimulatedDeviceWindow> deviceWindow;
        std::unique_ptr<DeviceLog> deviceLog;

    public:
        static constexpr const char* deviceLogOption = "--device-log";
    };
}

#if JUCE_LINUX
 #include "AppLauncher.h"

JUCE_CREATE_APPLICATION_DEFINE (zelmo::DemoApp)

// Its own instance name: the demo never blocks the editor, nor receives its hand-overs.
int main (int argc, char* argv[])
{
    // Before the instance lock, which lives beside the settings file in use.
    zelmo::SettingsPaths::setFileName ("VLarno-demo.conf");
    return zelmo::AppLauncher::run (argc, argv, "zelmo-demo", &juce_CreateApplication,
                                    { { zelmo::DemoApp::deviceLogOption, "FILE" } });
}
#else
START_JUCE_APPLICATION (zelmo::DemoApp)
#endif
