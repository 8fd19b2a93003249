/*
 * Runs a mapping session against a virtual MIDI service and compares, byte for byte, what comes
 * out at the far end. A test puts a port name and edits into the session, calls send(), and then
 * reads what the simulated controller or a Recorder collected. The Veltro instance holds the
 * session, so it is deleted after the test and the next one starts from the start-up mapping. The
 * refused and misspelt ports check the failure path, where the session must stay as it was. The
 * last test builds the message directly, with no port involved.
 */
#include <gtest/gtest.h>

#include <SimulatedController.h>
#include <core/ControllerLink.h>
#include <core/Veltro.h>
#include <model/ConfigMessage.h>

#include "support/TempSettingsFolder.h"

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    using Bytes = std::vector<uint8_t>;

    // The raw data includes the F0 and F7 frame bytes, so index 0 is F0 and the positions match
    // those in ConfigMessage.
    Bytes bytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }

    Bytes fromHex (const char* hex)
    {
        Bytes bytes;

        // The double spaces between groups in the hex text yield empty tokens. They must go, since
        // an empty token would parse as 0 and push an extra byte, shifting the rest.
        auto tokens = juce::StringArray::fromTokens (hex, false);
        tokens.removeEmptyStrings();

        for (const auto& token : tokens)
            bytes.push_back ((uint8_t) token.getHexValue32());

        return bytes;
    }

    // Positions from 0: 6-13 hold the channels, counted from 0, and 14-21 the values of controls 1
    // to 8. Position 22 is the message type, 23 the trigger mode, 24 the device status and 29 the
    // mode. Control 3, for instance, has value 0x14 = 20 at position 16.
    const Bytes gtrAtStartUp = fromHex ("F0 1D 03 00 4E 4E  00 00 00 00 00 00 00 00  17 18 14 15 10 11 12 13  0B 00 00  00 00 00 00  00  "
                                        "00 00 00 00 00 00 00 00 00  F7");
    const Bytes liveToggleSlave = fromHex ("F0 1D 03 00 4E 4E  00 00 00 00 00 00 00 00  28 29 2A 2B 2C 2D 2E 2F  09 55 01  00 00 00 00  01  "
                                           "00 00 00 00 00 00 00 00 00  F7");

    /** Records every message of any kind. */
    struct Recorder final : public VirtualMidiDevice
    {
        void handleMessage (int, const juce::MidiMessage& m) override { messages.push_back (m); }
        std::vector<juce::MidiMessage> messages;
    };

    /** The simulated controller installed behind the MIDI seam for one test. */
    struct ControllerLinkTest : public testing::Test
    {
        // Declaration order matters here: the settings folder is in place before getInstance()
        // runs for the session reference, and the service exists before the controller that is
        // built on it.
        TempSettingsFolder settingsFolder;
        VirtualMidiService service;
        SimulatedController controller { service };
        MappingSession& session { Veltro::getInstance()->getSession() };

        ControllerLinkTest()
        {
            MidiService::install (&service);
        }

        ~ControllerLinkTest() override
        {
            // The session reference dangles from here on, so nothing after this line may use it.
            Veltro::deleteInstance();
            MidiService::install (nullptr);
        }

        std::vector<Bytes> received() const
        {
            std::vector<Bytes> result;

            for (const auto& m : controller.getReceivedSysEx())
                result.push_back (bytesOf (m));

            return result;
        }
    };
}

TEST_F (ControllerLinkTest, WorkedExampleReachesTheController)
{
    session.setPortName (SimulatedController::normalPortName);

    ASSERT_TRUE (session.send().wasOk());
    EXPECT_EQ (received(), std::vector<Bytes> { gtrAtStartUp });

    // Toggle and Slave, then Live: bytes 23 and 24 survive the mode switch.
    session.setTriggerMode (MappingSession::TriggerMode::toggle);
    session.setDeviceStatus (MappingSession::DeviceStatus::slave);
    // Choosing the mode replaces values, message type and mode byte (28-2F, 09, 01) but keeps the
    // 55 and 01 set just before.
    session.chooseMode (Mode::Live);

    ASSERT_TRUE (session.send().wasOk());
    EXPECT_EQ (received(), (std::vector<Bytes> { gtrAtStartUp, liveToggleSlave }));
    EXPECT_EQ (controller.getLastConfiguration()->bytes[ConfigMessage::modeByte], 1);
    // A successful send must leave no handle open on the port.
    EXPECT_EQ (service.getNumOpenHandles (controller.getNormalOutputPortId()), 0);
}

TEST_F (ControllerLinkTest, FailuresSendNothingAndChangeNothing)
{
    // This port can be found by name but not opened, which separates the "could not open" error
    // from "does not exist".
    const auto refusedId = service.addOutput ("Busy Port");
    service.setOpenRefused (refusedId, true);
    session.setTriggerMode (MappingSession::TriggerMode::toggle);
    const auto config = session.getMessage();
    const auto modes = session.getModes().toXmlString();

    struct Case { juce::String name; juce::String expected; };
    // Names must match exactly: other case, a trailing space or a mere prefix all count as a
    // missing device.
    const Case cases[] {
        { "",               "No device selected" },
        { "v-larno midi 1", "v-larno midi 1: device does not exist" },
        { "V-Larno MIDI 1 ", "V-Larno MIDI 1 : device does not exist" },
        { "V-Larno",        "V-Larno: device does not exist" },
        { "Busy Port",      "Busy Port: could not open device" },
    };

    for (const auto& c : cases)
    {
        session.setPortName (c.name);
        const auto result = session.send();
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_EQ (result.getErrorMessage(), c.expected);
    }

    // The controller's own port refusing to open.
    service.setOpenRefused (controller.getNormalOutputPortId(), true);
    session.setPortName (SimulatedController::normalPortName);
    EXPECT_EQ (session.send().getErrorMessage(), "V-Larno MIDI 1: could not open device");

    EXPECT_TRUE (received().empty());
    // The snapshot dates from before the port names were tried, so this also shows that the port
    // name is no part of the configuration.
    EXPECT_EQ (session.getMessage(), config);
    EXPECT_EQ (session.getModes().toXmlString(), modes);
    EXPECT_EQ (service.getNumOpenHandles (controller.getNormalOutputPortId()), 0);
    EXPECT_EQ (service.getNumOpenHandles (refusedId), 0);
}

TEST_F (ControllerLinkTest, EachSendIsExactlyOneMessageOnItsOwnOpening)
{
    // A second device of the same name comes later in the list: only the first is used.
    Recorder recorder, second;
    const auto recorderId = service.addOutput ("Recorder", &recorder);
    service.addOutput ("Recorder", &second);
    session.setPortName ("Recorder");

    ASSERT_TRUE (session.send().wasOk());
    // Zero handles between the two sends shows that the port is closed after each one and not kept
    // for the next.
    EXPECT_EQ (service.getNumOpenHandles (recorderId), 0);
    ASSERT_TRUE (session.send().wasOk());
    EXPECT_EQ (service.getNumOpenHandles (recorderId), 0);

    ASSERT_EQ (recorder.messages.size(), 2u);
    EXPECT_TRUE (second.messages.empty());
    EXPECT_EQ (bytesOf (recorder.messages[0]), gtrAtStartUp);
    EXPECT_EQ (bytesOf (recorder.messages[1]), gtrAtStartUp);
    EXPECT_EQ (recorder.messages[0].getTimeStamp(), 0.0);
    EXPECT_TRUE (controller.getReceivedSysEx().empty());
}

TEST_F (ControllerLinkTest, LoadedLogicFileIsSentWithItsModeByte)
{
    const juce::TemporaryFile temp (".zelmo");
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<map mode=\"Logic\" name=\"Logic\">\r\n  <controls>\r\n");

    // Control 1 gets channel 9 and value 101, control 8 channel 16 and value 108, so a swapped or
    // shifted slot would show.
    for (int id = 1; id <= 8; ++id)
        text << "    <control id=\"" << id << "\" kind=\"button\" chan=\"" << id + 8 << "\" value=\"" << 100 + id << "\"/>\r\n";

    text << "  </controls>\r\n</map>\r\n";
    // The null line feed argument makes JUCE keep the \r\n endings as they are in the text.
    ASSERT_TRUE (temp.getFile().replaceWithText (text, false, false, nullptr));

    ASSERT_TRUE (session.loadFile (temp.getFile()).wasOk());
    session.setPortName (SimulatedController::normalPortName);
    ASSERT_TRUE (session.send().wasOk());

    auto expected = gtrAtStartUp;

    for (int slot = 0; slot < 8; ++slot)
    {
        // Channels count from 1 in the file and from 0 in the message: control 1 has channel 9, so
        // byte 6 is 8.
        expected[(size_t) (6 + slot)] = (uint8_t) (slot + 8);
        expected[(size_t) (14 + slot)] = (uint8_t) (101 + slot);
    }

    expected[22] = 9;   // Logic's note type
    expected[29] = 2;
    EXPECT_EQ (received(), std::vector<Bytes> { expected });
}

TEST (ControllerLink, ConfigMessageIsAlwaysFortyBytesFramedBySysEx)
{
    MappingSession session;

    for (int m = 0; m < Mode::count; ++m)
    {
        session.chooseMode (Mode (m));
        const auto config = session.getMessage();
        const auto message = ControllerLink::buildConfigMessage (config);
        const auto bytes = bytesOf (message);

        // An assertion rather than an expectation, because the checks below index into the vector.
        ASSERT_EQ (bytes.size(), 40u);
        EXPECT_TRUE (message.isSysEx());
        EXPECT_EQ (bytes.front(), 0xF0);
        EXPECT_EQ (bytes.back(), 0xF7);
        EXPECT_EQ (bytes[29], m);
        EXPECT_TRUE (std::equal (bytes.begin(), bytes.end(), config.bytes.begin()));
    }
}
