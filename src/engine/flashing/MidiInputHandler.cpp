#include "MidiInputHandler.h"

#include "BootloaderFrames.h"
#include "BootloaderReply.h"
#include "EraseParameters.h"
#include "FlashPacing.h"
#include "FrameSender.h"

#include <midi/MidiService.h>

#include <algorithm>
#include <thread>

namespace zelmo::orvex
{
    namespace
    {
        /** Waits for a reply mark while the message loop keeps turning. The time-out is
            measured, not counted in slices; a reply wakes the wait at once, not at the end of a
            33 ms slice or of a poll. */
        class ReplyWait
        {
        public:
            ReplyWait (const FlashTimings& t, const std::atomic<bool>& strayMark, const juce::WaitableEvent& wake)
                : timings (t), stray (strayMark), replyArrived (wake) {}

            /** True when the mark is set (before the first slice or during the wait); false
                after the time-out, as soon as stopMark is seen after a slice, or as soon as a
                reply came that no frame waited for. */
            bool waitFor (const std::atomic<bool>& mark, int slices, const std::atomic<bool>* stopMark = nullptr)
            {
                if (stray.load())
                    return false;

                if (mark.load())
                    return true;

                const auto start = now();
                const auto limitMs = slices * timings.sliceMs;

                // A reply that is already on its way is caught without a sleep and a wake-up.
                while (now() - start < spinMs)
                    if (mark.load() || stray.load())
                        return mark.load() && ! stray.load();

                for (;;)
                {
                    // A turn of JUCE's loop sleeps a whole millisecond when nothing is queued:
                    // it is spent once per display frame on a wait that has lasted a while (a
                    // quick reply never pays for it), and at least every tenth of a second.
                    const auto sinceTurn = now() - lastTurnMs;

                    if (sinceTurn >= longestWithoutTurnMs || (sinceTurn >= loopTurnIntervalMs && now() - start >= quickReplyMs))
                    {
                        turnMessageLoop();
                        lastTurnMs = now();
                    }
                    else
                    {
                        replyArrived.wait ((int) quickReplyMs);
                    }

                    if (stray.load())
                        return false;

                    if (mark.load())
                        return true;

                    if (stopMark != nullptr && stopMark->load())
                        return false;

                    if (now() - start >= limitMs)
                        return false;
                }
            }

        private:
            static constexpr double loopTurnIntervalMs = 16.0;
            static constexpr double longestWithoutTurnMs = 100.0;
            static constexpr double quickReplyMs = 1.0;
            static constexpr double spinMs = 0.05;

            const FlashTimings& timings;
            const std::atomic<bool>& stray;
            const juce::WaitableEvent& replyArrived;
            double lastTurnMs = now();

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
        openDevices (MidiPortInfo (portName, {}));
    }

    void MidiInputHandler::openDevices (const MidiPortInfo& input)
    {
        if (flashing)
        {
            jassertfalse;
            return;
        }

        closeDevices();

        auto& service = MidiService::get();

        if (input.identifier.isEmpty())
        {
            midiInput = service.openInputNamed (input.name, *this);
            midiOutput = service.openOutputNamed (input.name);
        }
        else
        {
            const auto inputs = service.getInputPorts();
            const auto outputs = service.getOutputPorts();
            midiInput = service.openInputWithId (input.identifier, *this);

            if (const auto* output = MidiPortInfo::findCounterpart (input, inputs, outputs))
                midiOutput = service.openOutputWithId (output->identifier);
        }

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
        const auto reply = decodeBootloaderReply (message);

        if (reply == BootloaderReply::none)
            return;

        ++repliesBeingHandled;
        const juce::ScopeGuard handled { [this] { --repliesBeingHandled; } };

        // Whatever the reply, the run's wait looks at the marks again at once.
        const juce::ScopeGuard wakeTheRun { [this] { replyArrived.signal(); } };

        if (reply == BootloaderReply::powerCycle)
        {
            logReply (message, false);
            powerCycleReply = true;
            return;
        }

        // During a run a reply counts only for the frame that waits for it, and only once.
        auto expected = reply;

        if (countingReplies.load() && ! awaitedReply.compare_exchange_strong (expected, BootloaderReply::none))
        {
            logReply (message, true);
            strayReply = true;
            return;
        }

        logReply (message, false);

        switch (reply)
        {
            case BootloaderReply::eraseAcknowledged:   eraseAcknowledged = true; break;
            case BootloaderReply::blockAcknowledged:   blockAcknowledged = true; break;
            case BootloaderReply::resetAcknowledged:   resetAcknowledged = true; break;
            case BootloaderReply::connectAcknowledged: connectAcknowledged = true; break;
            case BootloaderReply::powerCycle:
            case BootloaderReply::none:                break;
        }
    }

    void MidiInputHandler::logReply (const juce::MidiMessage& message, bool stray) noexcept
    {
        const auto written = replyLogWritten.load (std::memory_order_relaxed);

        if (written - replyLogRead.load (std::memory_order_acquire) >= replyLogSize)
            return;

        auto& slot = replyLog[written % replyLogSize];
        slot.timeMs = juce::Time::getMillisecondCounterHiRes();
        std::copy_n (message.getRawData(), 3, slot.bytes);
        slot.stray = stray;
        replyLogWritten.store (written + 1, std::memory_order_release);
    }

    void MidiInputHandler::drainReplyLog()
    {
        const auto written = replyLogWritten.load (std::memory_order_acquire);
        auto read = replyLogRead.load (std::memory_order_relaxed);

        for (; read != written; ++read)
        {
            const auto& slot = replyLog[read % replyLogSize];

            if (transcript != nullptr)
                transcript->addAt (slot.timeMs, slot.stray ? "stray-reply" : "reply", UpgradeTranscript::describeBytes (slot.bytes, 3));
        }

        replyLogRead.store (read, std::memory_order_release);
    }

    void MidiInputHandler::note (const juce::String& kind, const juce::String& text)
    {
        if (transcript != nullptr)
            transcript->add (kind, text);
    }

    void MidiInputHandler::stopAwaitingAndClear() noexcept
    {
        // No frame waits any more: a reply still on its way is a stray, not a mark. One that took
        // the awaited reply just before is let finish first, or its mark would outlive the clear
        // (seen on a loaded 2-core machine: a refused run ended with a block's mark set).
        awaitedReply = BootloaderReply::none;

        while (repliesBeingHandled.load() > 0)
            std::this_thread::yield();

        clearReplyMarks();
    }

    juce::Result MidiInputHandler::failAndClear (const juce::String& text)
    {
        stopAwaitingAndClear();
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
        note ("run", juce::String (firmwareSize) + " bytes" + (pacing ? ", paced" : ""));

        auto result = runFlashing();

        // Counting goes on: a reply that comes after the run (the answer to the frame it gave up
        // on) waits for no frame either, and sets no mark for the next run.
        awaitedReply = BootloaderReply::none;
        drainReplyLog();
        note ("result", result.wasOk() ? juce::String ("ok") : "failed: " + result.getErrorMessage());
        return result;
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
        drainReplyLog();   // replies from before the run are not this run's
        strayReply = false;
        awaitedReply = BootloaderReply::none;
        countingReplies = true;

        FrameSender sender (*midiOutput, pacing);
        ReplyWait wait (timings, strayReply, replyArrived);
        const auto total = (int) firmwareSize + 3;

        // A frame may take its reply from its first message on when no earlier frame of its
        // kind could still be answering; otherwise only from its last message on, so that a
        // late copy of the previous block's reply cannot pass for this block's.
        const auto expect = [this] (BootloaderReply reply) { awaitedReply = reply; };

        // The wait for the frame just sent, recorded: false on a time-out or a stray reply.
        const auto awaitReply = [&] (const std::atomic<bool>& mark, const juce::String& frame, int waits = 1,
                                     const std::atomic<bool>* stopMark = nullptr)
        {
            auto answered = wait.waitFor (mark, timings.replySlices, stopMark);

            for (int i = 1; i < waits && ! answered && ! strayReply; ++i)
            {
                note ("wait", frame + " again");
                answered = wait.waitFor (mark, timings.replySlices);
            }

            drainReplyLog();

            if (! answered && ! strayReply && (stopMark == nullptr || ! stopMark->load()))
                note ("timeout", frame);

            return answered;
        };

        owner.setFlashProgress (0, total);
        owner.setStatusText ("Connecting...");

        expect (BootloaderReply::connectAcknowledged);
        sender.sendCommandFrame (makeCommandFrame (connectCode, 0x00));
        note ("frame", "connect");

        if (! awaitReply (connectAcknowledged, "connect"))
            return failAndClear ("Could not connect to hardware");

        juce::Thread::sleep (timings.phasePauseMs);
        owner.setFlashProgress (1, total);
        owner.setStatusText ("Erasing...");

        expect (BootloaderReply::eraseAcknowledged);
        sender.sendCommandFrame (makeCommandFrame (eraseCode, getEraseParameter (productId)));
        note ("frame", "erase");

        if (! awaitReply (eraseAcknowledged, "erase"))
            return failAndClear ("Could not erase existing firmware");

        juce::Thread::sleep (timings.phasePauseMs);
        owner.setFlashProgress (2, total);
        owner.setStatusText ("Installing...");

        juce::uint8 blockNumber = 0;
        const std::function<void()> armBlock = [&expect] { expect (BootloaderReply::blockAcknowledged); }, armedAlready;

        for (size_t offset = 0; offset < firmwareSize;)
        {
            const auto number = blockNumber;
            const auto frame = makeBlockFrame (blockNumber++, firmwareData.get(), firmwareSize, offset);
            offset += blockSize;

            blockAcknowledged = false;

            if (number == 0)
                armBlock();

            sender.sendBlockFrame (frame, number == 0 ? armedAlready : armBlock);
            note ("frame", "block " + juce::String (number));   // once sent: a paced block takes a while

            if (! awaitReply (blockAcknowledged, "block " + juce::String (number), timings.blockWaits))
                return failAndClear ("Could not write new firmware");

            // The padded last block reports the image size, so progress never passes its total.
            owner.setFlashProgress ((int) juce::jmin (offset, (size_t) firmwareSize), total);
        }

        juce::Thread::sleep (timings.phasePauseMs);
        owner.setStatusText ("Resetting...");

        resetAcknowledged = false;
        expect (BootloaderReply::resetAcknowledged);
        sender.sendCommandFrame (makeCommandFrame (resetCode, 0x00));
        note ("frame", "reset");
        awaitReply (resetAcknowledged, "reset", 1, &powerCycleReply);

        // A reply counted twice somewhere means a block may not have been written.
        if (strayReply)
            return failAndClear ("Could not write new firmware");

        // Silence after reset is a success: the unit may restart before it can answer.
        if (! resetAcknowledged && powerCycleReply)
            return failAndClear (powerCycleText);

        stopAwaitingAndClear();
        juce::Thread::sleep (timings.phasePauseMs);
        return juce::Result::ok();
    }
}
