// zelmo-demo: the editor with a simulated V-Larno behind the MIDI seam, installed before
// Veltro exists, and a window that shows what the device received. The product binary
// never carries simulated ports.
#include "MainApp.h"
#include "SimulatedDeviceWindow.h"

#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <upgrade/FirmwareIndex.h>

#include <atomic>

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
        service = std::make_unique<VirtualMidiService>();
        controller = std::make_unique<SimulatedController> (*service);

        controller->setUpgradeDeviceFactory ([this] (VirtualMidiService& s, int upgradeInputPortId, SimulatedController& c)
        {
            auto device = std::make_unique<SimulatedBootloader> (s, upgradeInputPortId, [&c] { c.returnToNormalMode(); });
            bootloader = device.get();
            return std::unique_ptr<VirtualMidiDevice> (std::move (device));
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
    std::unique_ptr<VirtualMidiService> service;
    std::unique_ptr<SimulatedController> controller;
    std::atomic<SimulatedBootloader*> bootloader { nullptr };   // made on a MIDI sender's thread
    std::unique_ptr<SimulatedDeviceWindow> deviceWindow;
};

#if JUCE_LINUX
 #include "AppLauncher.h"

JUCE_CREATE_APPLICATION_DEFINE (DemoApp)

// Its own instance name: the demo never blocks the editor, nor receives its hand-overs.
int main (int argc, char* argv[])
{
    return AppLauncher::run (argc, argv, "zelmo-demo", &juce_CreateApplication);
}
#else
START_JUCE_APPLICATION (DemoApp)
#endif
