// Flashing the simulated V-Larno end to end: normal mode, the enter-upgrade-mode
// message, the bootloader behind the "Orvex firmware upgrade" ports, and back.
#include "FlashingHarness.h"

#include <SimulatedController.h>
#include <upgrade/UpgradeModeMessage.h>
#include <flashing/BootloaderFrames.h>

#include <gtest/gtest.h>

using namespace zelmo;
using namespace zelmo::sim;
using namespace flashing_test;
using Bytes = std::vector<juce::uint8>;
using Faults = SimulatedBootloader::Faults;

namespace
{
    // Looks the port up by its exact name and pushes the messages through it in order. It returns
    // nothing because a gtest ASSERT leaves the function with a plain return, which needs a void
    // function.
    void sendTo (MidiService& service, const juce::String& outputName, const std::vector<juce::MidiMessage>& messages)
    {
        auto port = service.openOutput (service.getOutputNames().indexOf (outputName));
        // A failure here ends this helper and not its caller, so enterUpgradeMode checks the
        // controller's mode itself.
        ASSERT_NE (port, nullptr) << outputName;

        for (const auto& m : messages)
            port->sendMessageNow (m);
    }
}

class BootloaderController : public FlashingFixture
{
protected:
    SimulatedController controller { service };

    // Null when the controller's current upgrade device is of another kind or there is none. The
    // pointer stays the controller's, so fetch it again after a mode or factory change instead of
    // keeping it.
    SimulatedBootloader* bootloader() const { return dynamic_cast<SimulatedBootloader*> (controller.getUpgradeDevice()); }

    void enterUpgradeMode()
    {
        // The numbers are the V-Larno's product id and upgrade-mode code, the pair { 81, 85 } in
        // the catalogue tests.
        sendTo (service, SimulatedController::normalPortName, orvex::buildEnterUpgradeModeSequence (81, 85));
        ASSERT_TRUE (controller.isInUpgradeMode());
    }

    // Runs one flashing with a link of its own; the controller has to be in upgrade mode already.
    // The check inside is an EXPECT, since an ASSERT does not compile in a function that returns a
    // value.
    juce::Result flash (const Bytes& image)
    {
        orvex::MidiInputHandler link (owner);
        link.setTimings (quickTimings());
        link.openDevices (SimulatedController::upgradePortName);
        EXPECT_TRUE (link.isOpen());
        link.loadFirmware (writeImage (folder, "vlarno.bin", image));

        const auto result = link.flashFirmware();
        link.closeDevices();
        return result;
    }
};

TEST_F (BootloaderController, UpgradeWritesTheImageAndReturnsToNormalMode)
{
    enterUpgradeMode();
    ASSERT_NE (bootloader(), nullptr);   // the default upgrade device is the bootloader

    const auto image = makeImage (5000);
    ASSERT_TRUE (flash (image).wasOk());

    auto expected = image;
    // 5000 bytes need ten blocks, as nine hold 4608. The tenth is filled up with 120 bytes of
    // 0xFF.
    expected.resize (10 * 512, 0xFF);
    EXPECT_EQ (bootloader()->getImage(), expected);
    EXPECT_FALSE (controller.isInUpgradeMode());
    EXPECT_EQ (service.getOutputNames(), juce::StringArray (SimulatedController::normalPortName));

    // The unit takes a second upgrade after it restarted; the image is replaced.
    enterUpgradeMode();
    // 512 bytes fill one block exactly, so no padding is expected; blocks left from the first
    // image would make the held image longer.
    const auto second = makeImage (512, 2);
    ASSERT_TRUE (flash (second).wasOk());
    EXPECT_EQ (bootloader()->getImage(), second);
    EXPECT_FALSE (controller.isInUpgradeMode());
}

TEST_F (BootloaderController, FactoryFaultsReachTheBootloader)
{
    const struct { const char* name; Faults faults; const char* text; bool stillInUpgradeMode; } cases[] = {
        { "silent connect", [] { Faults f; f.silentConnect = true; return f; }(), "Could not connect to hardware", true },
        { "corrupt block", [] { Faults f; f.corruptBlock = 0; return f; }(), "Could not write new firmware", true },
        { "power cycle", [] { Faults f; f.powerCycleReset = true; return f; }(),
          "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect", false },
        { "silent reset", [] { Faults f; f.silentReset = true; return f; }(), "", false },
    };

    for (const auto& c : cases)
    {
        // The order of the cases matters. The first two leave the controller in upgrade mode, so
        // the second and third need their new factory to act without another enter-upgrade
        // message. The fourth starts from normal mode again.
        controller.setUpgradeDeviceFactory (SimulatedBootloader::makeFactory (c.faults));

        if (! controller.isInUpgradeMode())
            enterUpgradeMode();

        // A successful result has an empty message, so the silent reset counts as success.
        EXPECT_EQ (flash (makeImage (512)).getErrorMessage(), juce::String (c.text)) << c.name;
        EXPECT_EQ (controller.isInUpgradeMode(), c.stillInUpgradeMode) << c.name;
    }
}
