#pragma once

#include "SimulatedController.h"
#include "VirtualMidiDevice.h"
#include "VirtualMidiService.h"

#include <functional>
#include <mutex>
#include <vector>

namespace zelmo::sim
{
    /** The bootloader of a simulated controller in firmware-upgrade mode. It decodes the
        Note On nibble stream into frames, checks preamble, signature, checksum, lead-in and
        block order, keeps the image written to it, answers each phase on the service's
        delivery thread, and restarts after a reset. Fault switches make it misbehave the
        ways a real unit or cable can. Thread-safe. */
    class SimulatedBootloader final : public VirtualMidiDevice
    {
    public:
        enum class Phase
        {
            none,
            connect,
            erase,
            block,
            reset
        };

        /** A reply a script asks for: its bytes, and how long after its frame it comes. */
        struct ScriptedReply
        {
            double delayMs;
            juce::uint8 code, value;
        };

        struct Faults
        {
            bool silentConnect = false;     // connect is never answered
            bool silentErase = false;       // erase is never answered
            int silentBlock = -1;           // this block is written but never acknowledged
            bool silentReset = false;       // restarts without answering reset
            bool powerCycleReset = false;   // answers reset with 9F 02 7F: switch the unit off and on
            int corruptBlock = -1;          // this block arrives damaged on the line: refused, no answer
            int duplicateBlock = -1;        // this block is answered twice, the copy just after the next frame starts
            double replyLatencyMs = 0.0;    // every reply comes this much later
            Phase delayedPhase = Phase::none;
            double phaseDelayMs = 0.0;      // the replies of delayedPhase come this much later still

            /** Frame n (in the order they arrive, refused ones included) is answered by
                replyScript[n] alone, in place of its own reply: none, one or several (a
                transcript played back). Frames past the script answer as usual. */
            std::vector<std::vector<ScriptedReply>> replyScript;
        };

        struct Counters
        {
            int connects = 0;
            int erases = 0;
            int blocksWritten = 0;
            int resets = 0;
            int refusedFrames = 0;          // failed a check, or arrived out of turn: never answered
            int lastEraseParameter = -1;
        };

        /** Replies go to the given input port of the service. onReset runs after the reset
            reply has been delivered (the controller's return to normal mode). */
        SimulatedBootloader (VirtualMidiService&, int upgradeInputPortId, std::function<void()> onReset = {});

        /** A reply and how much later it is due (latency and delay faults). */
        using ReplySink = std::function<void (const juce::MidiMessage&, double delayMs)>;

        /** Replies go to the sink at once, on the caller's thread and under the bootloader's
            lock (the sink must not call back into it); onReset runs after the reset reply.
            No service, no delivery thread: the decoder can be fed synchronously. */
        explicit SimulatedBootloader (ReplySink, std::function<void()> onReset = {});

        /** A SimulatedController upgrade-device factory: a bootloader with these faults that
            sends the controller back to normal mode after each reset. */
        static SimulatedController::UpgradeDeviceFactory makeFactory (const Faults&);

        void setFaults (const Faults&);
        Faults getFaults() const;

        /** The bytes written since the last erase, block k at offset 512 k. */
        std::vector<juce::uint8> getImage() const;
        Counters getCounters() const;

        void handleMessage (int outputPortId, const juce::MidiMessage&) override;

    private:
        enum class State
        {
            idle,
            connected,
            erased
        };

        VirtualMidiService* const service;   // null with a sink of the caller's
        const ReplySink replySink;
        const std::function<void()> onReset;

        mutable std::mutex lock;
        Faults faults;
        Counters counters;
        State state = State::idle;
        std::vector<juce::uint8> frame;
        bool frameDamaged = false;
        bool commandArmed = false;
        int nextBlock = 0;
        std::vector<juce::uint8> image;
        bool duplicatePending = false;
        size_t framesSeen = 0;

        /** Returns true when the frame asked for a restart. */
        bool handleFrame();
        bool isFrameIntact (size_t expectedSize) const;
        void reply (juce::uint8 code, juce::uint8 value, Phase);
        void answer (juce::uint8 code, juce::uint8 value, Phase);   // unless a script answers this frame
        void restart();
    };
}
