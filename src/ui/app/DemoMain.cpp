// zelmo-demo: the editor with a simulated V-Larno behind the MIDI seam, installed before
// Veltro exists, and a window that shows what the device received. The product binary
// never carries simulated ports.
#include "MainApp.h"
#include "SimulatedDeviceWindow.h"

#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <core/SettingsPaths.h>
#include <upgrade/FirmwareIndex.h>

#include <atomic>

namespace zelmo
{
    class DemoApp : public MainApp
    {
    public:
        void shutdown() override
        {
            MainApp::shutdown();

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
        }

    private:
        std::unique_ptr<sim::VirtualMidiService> service;
        std::unique_ptr<sim::SimulatedController> controller;
        std::atomic<sim::SimulatedBootloader*> bootloader { nullptr };   // made on a MIDI sender's thread
        std::unique_ptr<SimulatedDeviceWindow> deviceWindow;
    };
}

#if JUCE_LINUX
 #include "AppLauncher.h"

JUCE_CREATE_APPLICATION_DEFINE (zelmo::DemoApp)

// Its own instance name: the demo never blocks the editor, nor receives its hand-overs.
int main (int argc, char* argv[])
{
    return zelmo::AppLauncher::run (argc, argv, "zelmo-demo", &juce_CreateApplication);
}
#else
START_JUCE_APPLICATION (zelmo::DemoApp)
#endif
