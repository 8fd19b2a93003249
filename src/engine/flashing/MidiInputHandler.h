#pragma once

#include "BootloaderReply.h"
#include "FlashTimings.h"
#include "UpgradeLinkOwner.h"
#include "UpgradeTranscript.h"

#include <midi/MidiInputPort.h>
#include <midi/MidiOutputPort.h>
#include <midi/MidiPortInfo.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <memory>

namespace zelmo::orvex
{
    /** MidiInputHandler: the design's name for the upgrade link, more than a MIDI input handler.
        The link to a controller in firmware-upgrade mode: its MIDI ports, the firmware
        image, the bootloader's reply marks, and the flashing run that uses them.
        Everything runs on the message thread except handleIncomingMidiMessage, which runs
        on the MIDI input thread and touches nothing but the atomic reply marks, the reply
        log's ring and the event that wakes the run. */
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

        /** The same for one unit: the input with that identifier and the output of the same
            unit (MidiPortInfo::findCounterpart); by name when the identifier is empty. */
        void openDevices (const MidiPortInfo& input);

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
            Fails with the text to show to the user; the devices stay open either way.
            Every frame takes exactly one reply: a reply that comes while no frame waits for
            one (a duplicate, a late answer to the previous block) fails the run with the
            phase's text and never counts for the next frame. */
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

        /** Where the run records its frames, replies, waits and result (not owned; null: nowhere). */
        void setTranscript (UpgradeTranscript* t) noexcept { transcript = t; }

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

        // From the first run on, replies are counted: the one reply the frame on the wire may take (none when
        // no frame waits), and whether any other came.
        std::atomic<bool> countingReplies { false };
        std::atomic<BootloaderReply> awaitedReply { BootloaderReply::none };
        std::atomic<bool> strayReply { false };
        // Replies the MIDI thread is handling now: one that took the awaited reply just before the
        // run stopped waiting may still be setting its mark.
        std::atomic<int> repliesBeingHandled { 0 };

        // The one thing besides atomics the MIDI thread touches: it wakes the run's wait, which
        // otherwise would have to poll (an event's lock is held only for the signal itself).
        juce::WaitableEvent replyArrived;

        // Replies stamped on the MIDI thread for the transcript: a ring that the input thread
        // fills and the message thread drains, without a lock (a full ring drops the newest).
        struct StampedReply
        {
            double timeMs;
            juce::uint8 bytes[3];
            bool stray;
        };

        static constexpr unsigned replyLogSize = 512;
        std::array<StampedReply, replyLogSize> replyLog {};
        std::atomic<unsigned> replyLogWritten { 0 }, replyLogRead { 0 };
        UpgradeTranscript* transcript = nullptr;

        bool pacing;
        FlashTimings timings;
        bool flashing = false;

        void stopAwaitingAndClear() noexcept;
        juce::Result failAndClear (const juce::String& text);
        juce::Result runFlashing();
        void logReply (const juce::MidiMessage&, bool stray) noexcept;
        void drainReplyLog();
        void note (const juce::String& kind, const juce::String& text = {});

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputHandler)
    };
}
