/*
 * Plays the receiving end of a firmware upgrade: it joins pairs of nibbles into bytes and bytes
 * into frames, checks each full frame, and moves through idle, connected and erased as commands
 * are accepted. Blocks are stored only in the erased state and in order. Decoding, state changes
 * and replies happen under one lock, while waiting for delivery and the reset callback happen
 * after it is released. Replies leave through a single sink whether or not there is a service; the
 * service pointer itself serves only for waiting.
 */
#include "SimulatedBootloader.h"

#include <flashing/BootloaderFrames.h>
#include <flashing/BootloaderReply.h>

#include <algorithm>
#include <utility>

namespace zelmo::sim
{
    using namespace orvex::BootloaderFrames;

    namespace
    {
        constexpr juce::uint8 plainReplyValue = 0x00;
        constexpr juce::uint8 powerCycleReplyValue = 0x7F;
    }

    SimulatedBootloader::SimulatedBootloader (VirtualMidiService& s, int upgradeInputPortId, std::function<void()> resetHandler)
        : service (&s),
          replySink ([&s, upgradeInputPortId] (const juce::MidiMessage& message, double delayMs)
                     { s.sendToInput (upgradeInputPortId, message, delayMs); }),
          onReset (std::move (resetHandler))
    {
        frame.reserve (blockFrameSize);
    }

    SimulatedBootloader::SimulatedBootloader (ReplySink sink, std::function<void()> resetHandler)
        : service (nullptr), replySink (std::move (sink)), onReset (std::move (resetHandler))
    {
        frame.reserve (blockFrameSize);
    }

    // The faults are copied into the factory, so each bootloader it makes starts from the same
    // set. The controller is held by reference and must outlive the bootloader.
    SimulatedController::UpgradeDeviceFactory SimulatedBootloader::makeFactory (const Faults& faults)
    {
        return [faults] (VirtualMidiService& service, int upgradeInputPortId, SimulatedController& controller) -> std::unique_ptr<VirtualMidiDevice>
        {
            auto bootloader = std::make_unique<SimulatedBootloader> (service, upgradeInputPortId,
                                                                     [&controller] { controller.returnToNormalMode(); });
            bootloader->setFaults (faults);
            return bootloader;
        };
    }

    void SimulatedBootloader::setFaults (const Faults& f)
    {
        const std::lock_guard<std::mutex> guard (lock);
        faults = f;
        framesSeen = 0;   // a reply script starts with the next frame
    }

    SimulatedBootloader::Faults SimulatedBootloader::getFaults() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return faults;
    }

    std::vector<juce::uint8> SimulatedBootloader::getImage() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return image;
    }

    SimulatedBootloader::Counters SimulatedBootloader::getCounters() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return counters;
    }

    void SimulatedBootloader::handleMessage (int, const juce::MidiMessage& message)
    {
        bool restarting = false;
        bool duplicateSent = false;

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (isLeadInMessage (message))
            {
                // A lead-in cuts off whatever frame was under way and announces a command.
                if (! frame.empty())
                    ++counters.refusedFrames;

                frame.clear();
                frameDamaged = false;
                commandArmed = true;
                return;
            }

            const auto* data = message.getRawData();

            if (message.getRawDataSize() != 3 || data[0] != 0x9F)
                return;

            // The spoilt byte is still appended below, which keeps the byte count in step: the
            // frame ends where it should and is then refused as a whole.
            if (data[1] > 0x0F || data[2] > 0x0F)
                frameDamaged = true;   // not a nibble: the byte is lost

            // One message carries one byte, high nibble first: 9F 04 0A gives 0x4A.
            frame.push_back ((juce::uint8) (((data[1] & 0x0F) << 4) | (data[2] & 0x0F)));

            // The copy goes straight to reply(), so a reply script neither replaces it nor holds
            // it back. The exchange clears the flag, so it is sent once.
            if (frame.size() == 1 && std::exchange (duplicatePending, false))
            {
                reply (writeBlockCode, plainReplyValue, Phase::block);
                duplicateSent = true;
            }

            // (No return from here on: a copy just sent must be waited for below.)
            const auto expectedSize = frame.size() <= (size_t) codeOffset ? 0
                                    : frame[codeOffset] == writeBlockCode ? (size_t) blockFrameSize
                                                                          : (size_t) commandFrameSize;

            // The length depends on the code byte, so the expected size stays 0 until that byte is
            // in. The count of frames seen rises only after handleFrame(), which uses it as the
            // index into the reply script; a frame cut off by a lead-in does not advance it.
            if (expectedSize > 0 && frame.size() >= expectedSize)
            {
                restarting = handleFrame();
                ++framesSeen;
                frame.clear();
                frameDamaged = false;
                commandArmed = false;
            }
        }

        // The copy reaches the link while the next frame is still on the wire.
        if (duplicateSent && service != nullptr)
            service->waitUntilDelivered();

        // Runs without the lock, since the callback may take the controller's own lock or ask this
        // object for its image or counters, and the mutex is not recursive.
        if (restarting)
        {
            // The reply goes out before the unit restarts and its upgrade ports vanish.
            if (service != nullptr)
                service->waitUntilDelivered();

            if (onReset)
                onReset();
        }
    }

    bool SimulatedBootloader::isFrameIntact (size_t expectedSize) const
    {
        // The size is compared before any byte is read, as the later checks index up to the last
        // byte, which holds the checksum of all those before it.
        return ! frameDamaged
            && frame.size() == expectedSize
            && std::all_of (frame.begin(), frame.begin() + preambleLength, [] (auto b) { return b == preambleByte; })
            && std::equal (frameSignature.begin(), frameSignature.end(), frame.begin() + preambleLength)
            && checksum (frame.data(), expectedSize - 1) == frame[expectedSize - 1];
    }

    bool SimulatedBootloader::handleFrame()
    {
        const auto code = frame[codeOffset];
        const auto parameter = frame[parameterOffset];

        if (code == writeBlockCode)
        {
            // Changed before the checks, in the middle of the payload, so that the checksum
            // refuses the block. Fault block numbers are compared with the parameter byte, so the
            // default of -1 matches no block.
            if (parameter == faults.corruptBlock)
                frame[blockHeaderSize + blockSize / 2] ^= 0x5A;   // a byte spoilt on the line

            // The parameter holds the low eight bits of the block number, so block 256 arrives as
            // 0. A refused block leaves nextBlock alone and may be sent again, but a block already
            // stored is refused: after blocks 0 to 2 the next must be 3, and a second 2 gets no
            // answer of its own.
            if (state != State::erased || ! isFrameIntact (blockFrameSize)
                || frame[blockHeaderSize - 1] != 0x00 || parameter != (nextBlock & 0xFF))
            {
                ++counters.refusedFrames;
                answer (writeBlockCode, plainReplyValue, Phase::none);   // a script may answer it all the same
                return false;
            }

            const auto offset = (size_t) nextBlock * blockSize;
            image.resize (offset + blockSize);
            std::copy_n (frame.begin() + blockHeaderSize, blockSize, image.begin() + (std::ptrdiff_t) offset);
            ++nextBlock;
            ++counters.blocksWritten;

            if (parameter != faults.silentBlock)
                answer (writeBlockCode, plainReplyValue, Phase::block);
            else
                answer (writeBlockCode, plainReplyValue, Phase::none);

            duplicatePending = parameter == faults.duplicateBlock;
            return false;
        }

        // Command frames come only after a lead-in message.
        if (! commandArmed || ! isFrameIntact (commandFrameSize))
        {
            ++counters.refusedFrames;
            answer (code, plainReplyValue, Phase::none);
            return false;
        }

        // Accepted in any state. After an erase it takes the state back to connected, so blocks
        // are refused until another erase, though the image stays.
        if (code == connectCode && parameter == 0x00)
        {
            state = State::connected;
            ++counters.connects;

            answer (connectCode, plainReplyValue, faults.silentConnect ? Phase::none : Phase::connect);

            return false;
        }

        // Needs an earlier connect, but may be repeated: each erase empties the image and starts
        // again at block 0.
        if (code == eraseCode && state != State::idle)
        {
            state = State::erased;
            nextBlock = 0;
            image.clear();
            ++counters.erases;
            counters.lastEraseParameter = parameter;

            answer (eraseCode, plainReplyValue, faults.silentErase ? Phase::none : Phase::erase);

            return false;
        }

        if (code == resetCode && parameter == 0x00)
        {
            // Reset is accepted even when idle, and a silent one still restarts. When both reset
            // faults are set, the power-cycle answer wins.
            ++counters.resets;

            if (faults.powerCycleReset)
                answer (resetCode, powerCycleReplyValue, Phase::reset);
            else
                answer (resetCode, plainReplyValue, faults.silentReset ? Phase::none : Phase::reset);

            restart();
            return true;
        }

        ++counters.refusedFrames;
        answer (code, plainReplyValue, Phase::none);
        return false;
    }

    // A scripted frame gets its listed replies with their own delays only; latency and phase
    // faults do not apply. An empty list means silence, even for a frame that was accepted.
    void SimulatedBootloader::answer (juce::uint8 code, juce::uint8 value, Phase phase)
    {
        if (framesSeen < faults.replyScript.size())
        {
            for (const auto& scripted : faults.replyScript[framesSeen])
                if (replySink)
                    replySink (orvex::makeBootloaderReply (scripted.code, scripted.value), scripted.delayMs);

            return;
        }

        // Phase::none: this frame goes unanswered.
        if (phase != Phase::none)
            reply (code, value, phase);
    }

    void SimulatedBootloader::reply (juce::uint8 code, juce::uint8 value, Phase phase)
    {
        auto delayMs = faults.replyLatencyMs;

        // The delays add up: a latency of 10 ms and a phase delay of 40 ms make 50 ms. Calls here
        // always name a real phase, so the default of none adds nothing.
        if (phase == faults.delayedPhase)
            delayMs += faults.phaseDelayMs;

        if (replySink)
            replySink (orvex::makeBootloaderReply (code, value), delayMs);
    }

    // The image and counters are kept, so they can still be read after the reset.
    void SimulatedBootloader::restart()
    {
        state = State::idle;
        nextBlock = 0;
    }
}
