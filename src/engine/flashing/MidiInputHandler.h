#pragma once

#include "FlashTimings.h"
#include "UpgradeLinkOwner.h"

#include <midi/MidiInputPort.h>
#include <midi/MidiOutputPort.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

namespace zelmo::orvex
{
    /** The link to a controller in firmware-upgrade mode: its MIDI ports, the firmware
        image, the bootloader's reply marks, and the flashing run that uses them.
        Everything runs on the message thread except handleIncomingMidiMessage, which runs
        on the MIDI input thread and touches nothing but the atomic reply marks. */
    class MidiInputHandler final : public juce::MidiInputCallback
    {
    public:
        /** The run's text when the reset is answered by a power-cycle request: the image was
            written whole, but the unit must be switched off and on. */
        static constexpr const char* powerCycleText = "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect";

        /** Copies the owner's product id now; a later change of device does not reach it. */
        explicit MidiInputHandler (UpgradeLinkOwner& owner);
        ~MidiInputHandler() override;

        /** Opens the input and the output named exactly so (first match in each list).
            Like closeDevices and loadFirmware, it does nothing while a flashing run is under
            way: the run turns the message loop, and must keep its ports and image. */
        void openDevices (const juce::String& portName);

        /** Stops and releases both, but only when an input is open: an output opened alone
            stays until the next openDevices or the end of the link. */
        void closeDevices();

        /** Both an input and an output are open. */
        bool isOpen() const noexcept;
        bool hasInput() const noexcept  { return midiInput != nullptr; }
        bool hasOutput() const noexcept { return midiOutput != nullptr; }

        /** Reads the whole file as the image; a file that cannot be read, or one over 16 MiB,
            leaves size 0. The size is checked by the flashing run, not here. */
        void loadFirmware (const juce::File&);

        /** Takes these bytes as the image (a download, or a file already read and checked);
            getFirmwareFile becomes source. Nothing while a flashing run is under way. */
        void setFirmware (const juce::MemoryBlock& image, const juce::File& source = {});

        juce::uint32 getFirmwareSize() const noexcept       { return firmwareSize; }
        const juce::uint8* getFirmwareData() const noexcept { return firmwareData.get(); }   // size + 1 bytes, last one 0
        const juce::File& getFirmwareFile() const noexcept  { return firmwareFile; }

        int getProductId() const noexcept { return productId; }

        /** Writes the image into the bootloader: connect, erase, every block, reset.
            Fails with the text to show to the user; the devices stay open either way. */
        juce::Result flashFirmware();
        bool isFlashing() const noexcept { return flashing; }

        struct ReplyMarks
        {
            bool resetAcknowledged, blockAcknowledged, eraseAcknowledged, connectAcknowledged, powerCycleReply;

            bool any() const noexcept { return resetAcknowledged || blockAcknowledged || eraseAcknowledged || connectAcknowledged || powerCycleReply; }
        };

        ReplyMarks getReplyMarks() const noexcept;
        void clearReplyMarks() noexcept;

        /** Pacing defaults to what this system wants (isPacingWanted); the wizard sets it
            from the system version it read when it opened. */
        void setPacing (bool shouldPace) noexcept { pacing = shouldPace; }
        bool isPacing() const noexcept            { return pacing; }

        void setTimings (const FlashTimings& t) noexcept { timings = t; }

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
        void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

    private:
        UpgradeLinkOwner& owner;
        std::unique_ptr<MidiInputPort> midiInput;
        std::unique_ptr<MidiOutputPort> midiOutput;
        juce::File firmwareFile;
        juce::HeapBlock<juce::uint8> firmwareData;
        juce::uint32 firmwareSize = 0;
        const int productId;

        std::atomic<bool> resetAcknowledged { false };
        std::atomic<bool> blockAcknowledged { false };
        std::atomic<bool> eraseAcknowledged { false };
        std::atomic<bool> connectAcknowledged { false };
        std::atomic<bool> powerCycleReply { false };

        bool pacing;
        FlashTimings timings;
        bool flashing = false;

        juce::Result failAndClear (const juce::String& text);
        juce::Result runFlashing();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputHandler)
    };
}
