#include "MidiInputHandler.h"

#include "BootloaderFrames.h"
#include "BootloaderReply.h"
#include "EraseParameters.h"
#include "FlashPacing.h"
#include "FrameSender.h"

#include <midi/MidiService.h>

#include <chrono>
#include <thread>

namespace zelmo::orvex
{
    namespace
    {
        /** Waits for a reply mark while the message loop keeps turning. The time-out is
            measured, not counted in slices; a mark set on the MIDI thread ends the wait
            within a fraction of a millisecond, not at the end of a 33 ms slice. */
        class ReplyWait
        {
        public:
            explicit ReplyWait (const FlashTimings& t) : timings (t) {}

            /** True when the mark is set (before the first slice or during the wait); false
                after the time-out, or as soon as stopMark is seen after a slice. */
            bool waitFor (const std::atomic<bool>& mark, int slices, const std::atomic<bool>* stopMark = nullptr)
            {
                if (mark.load())
                    return true;

                const auto start = now();
                const auto limitMs = slices * timings.sliceMs;

                for (;;)
                {
                    if (now() - lastTurnMs >= loopTurnIntervalMs)
                    {
                        turnMessageLoop();
                        lastTurnMs = now();
                    }
                    else
                    {
                        std::this_thread::sleep_for (pollInterval);
                    }

                    if (mark.load())
                        return true;

                    if (stopMark != nullptr && stopMark->load())
                        return false;

                    if (now() - start >= limitMs)
                        return false;
                }
            }

        private:
            // A turn of JUCE's loop sleeps a whole millisecond when nothing is queued, so the
            // loop is turned once per display frame and the mark is watched in short sleeps in
            // between. (Spinning with yields was tried: on a busy machine it answers later.)
            static constexpr double loopTurnIntervalMs = 16.0;
            static constexpr std::chrono::microseconds pollInterval { 100 };

            const FlashTimings& timings;
            double lastTurnMs = -1.0e9;

            static double now() { return juce::Time::getMillisecondCounterHiRes(); }

            static void turnMessageLoop()
            {
                auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

                if (messageManager != nullptr && messageManager->isThisTheMessageThread())
                    messageManager->runDispatchLoopUntil (1);
            }
        };
    }

    namespace
    {
        constexpr juce::int64 maxReadableFirmwareFileSize = 16 * 1024 * 1024;
    }

    MidiInputHandler::MidiInputHandler (UpgradeLinkOwner& o)
        : owner (o),
          productId (o.getProductId()),
          pacing (isPacingWanted (juce::SystemStats::getOperatingSystemType()))
    {
    }

    MidiInputHandler::~MidiInputHandler()
    {
        firmwareData.free();
        firmwareFile = juce::File();
        midiOutput.reset();
        midiInput.reset();   // stops the input before the marks go
    }

    void MidiInputHandler::openDevices (const juce::String& portName)
    {
        if (flashing)
        {
            jassertfalse;
            return;
        }

        closeDevices();

        auto& service = MidiService::get();
        midiInput = service.openInputNamed (portName, *this);
        midiOutput = service.openOutputNamed (portName);

        if (midiInput != nullptr)
            midiInput->start();
    }

    void MidiInputHandler::closeDevices()
    {
        if (flashing)
        {
            jassertfalse;
            return;
        }

        if (midiInput == nullptr)
            return;

        midiInput->stop();
        midiInput.reset();
        midiOutput.reset();
    }

    bool MidiInputHandler::isOpen() const noexcept
    {
        return midiInput != nullptr && midiOutput != nullptr;
    }

    void MidiInputHandler::loadFirmware (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        juce::FileInputStream stream (file);

        // Far larger files are never images; read whole they would cost gigabytes, and past
        // 4 GiB their size would wrap in 32 bits into one the run accepts.
        if (stream.openedOk() && stream.getTotalLength() <= maxReadableFirmwareFileSize)
            stream.readIntoMemoryBlock (bytes);

        setFirmware (bytes, file);
    }

    void MidiInputHandler::setFirmware (const juce::MemoryBlock& bytes, const juce::File& source)
    {
        if (flashing)
        {
            jassertfalse;
            return;
        }

        firmwareFile = source;
        firmwareSize = bytes.getSize() <= (size_t) maxReadableFirmwareFileSize ? (juce::uint32) bytes.getSize() : 0;
        firmwareData.free();
        firmwareData.calloc ((size_t) firmwareSize + 1);

        if (firmwareSize > 0)
            memcpy (firmwareData.get(), bytes.getData(), firmwareSize);
    }

    MidiInputHandler::ReplyMarks MidiInputHandler::getReplyMarks() const noexcept
    {
        return { resetAcknowledged.load(), blockAcknowledged.load(), eraseAcknowledged.load(),
                 connectAcknowledged.load(), powerCycleReply.load() };
    }

    void MidiInputHandler::clearReplyMarks() noexcept
    {
        resetAcknowledged = false;
        blockAcknowledged = false;
        eraseAcknowledged = false;
        connectAcknowledged = false;
        powerCycleReply = false;
    }

    void MidiInputHandler::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        switch (decodeBootloaderReply (message))
        {
            case BootloaderReply::powerCycle:          powerCycleReply = true; break;
            case BootloaderReply::eraseAcknowledged:   eraseAcknowledged = true; break;
            case BootloaderReply::blockAcknowledged:   blockAcknowledged = true; break;
            case BootloaderReply::resetAcknowledged:   resetAcknowledged = true; break;
            case BootloaderReply::connectAcknowledged: connectAcknowledged = true; break;
            case BootloaderReply::none:                break;
        }
    }

    juce::Result MidiInputHandler::failAndClear (const juce::String& text)
    {
        clearReplyMarks();
        return juce::Result::fail (text);
    }

    juce::Result MidiInputHandler::flashFirmware()
    {
        if (flashing)
        {
            jassertfalse;   // the caller disables whatever could start a second run
            return juce::Result::fail ("Could not connect to hardware");
        }

        const juce::ScopedValueSetter<bool> running (flashing, true);
        return runFlashing();
    }

    juce::Result MidiInputHandler::runFlashing()
    {
        using namespace BootloaderFrames;

        if (midiInput == nullptr)
            return juce::Result::fail ("No MIDI input device is open");

        if (midiOutput == nullptr)
            return juce::Result::fail ("No MIDI output device is open");

        if (! isValidImageSize (firmwareSize))
            return failAndClear ("Firmware Error!");

        clearReplyMarks();

        FrameSender sender (*midiOutput, pacing);
        ReplyWait wait (timings);
        const auto total = (int) firmwareSize + 3;

        owner.setFlashProgress (0, total);
        owner.setStatusText ("Connecting...");

        sender.sendCommandFrame (makeCommandFrame (connectCode, 0x00));

        if (! wait.waitFor (connectAcknowledged, timings.replySlices))
            return failAndClear ("Could not connect to hardware");

        juce::Thread::sleep (timings.phasePauseMs);
        owner.setFlashProgress (1, total);
        owner.setStatusText ("Erasing...");

        sender.sendCommandFrame (makeCommandFrame (eraseCode, getEraseParameter (productId)));

        if (! wait.waitFor (eraseAcknowledged, timings.replySlices))
            return failAndClear ("Could not erase existing firmware");

        juce::Thread::sleep (timings.phasePauseMs);
        owner.setFlashProgress (2, total);
        owner.setStatusText ("Installing...");

        juce::uint8 blockNumber = 0;

        for (size_t offset = 0; offset < firmwareSize;)
        {
            const auto frame = makeBlockFrame (blockNumber++, firmwareData.get(), firmwareSize, offset);
            offset += blockSize;

            blockAcknowledged = false;
            sender.sendBlockFrame (frame);

            auto acknowledged = false;

            for (int i = 0; i < timings.blockWaits && ! acknowledged; ++i)
                acknowledged = wait.waitFor (blockAcknowledged, timings.replySlices);

            if (! acknowledged)
                return failAndClear ("Could not write new firmware");

            // The padded last block reports the image size, so progress never passes its total.
            owner.setFlashProgress ((int) juce::jmin (offset, (size_t) firmwareSize), total);
        }

        juce::Thread::sleep (timings.phasePauseMs);
        owner.setStatusText ("Resetting...");

        resetAcknowledged = false;
        sender.sendCommandFrame (makeCommandFrame (resetCode, 0x00));
        wait.waitFor (resetAcknowledged, timings.replySlices, &powerCycleReply);

        // Silence after reset is a success: the unit may restart before it can answer.
        if (! resetAcknowledged && powerCycleReply)
            return failAndClear (powerCycleText);

        clearReplyMarks();
        juce::Thread::sleep (timings.phasePauseMs);
        return juce::Result::ok();
    }
}
