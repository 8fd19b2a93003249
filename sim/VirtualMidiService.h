#pragma once

#include "VirtualMidiDevice.h"

#include <midi/MidiService.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zelmo::sim
{
    /** A MidiService of virtual ports with any names. Messages sent to an output reach its
        device at once; messages a device sends to an input reach the open input callbacks
        on the service's own delivery thread, as JUCE's MIDI thread would deliver them. */
    class VirtualMidiService final : public MidiService
    {
    public:
        VirtualMidiService();
        ~VirtualMidiService() override;

        /** Adds a port at the end of the list and returns its id. A null device swallows messages.
            Its identifier is "virtual-<id>" until setPortDetails gives it another. */
        int addOutput (const juce::String& name, VirtualMidiDevice* device = nullptr);
        int addInput (const juce::String& name);

        /** Gives the port the identifier (when not empty), card, USB path and serial of details,
            as a system lists them for a real unit; the name stays. */
        void setPortDetails (int portId, const MidiPortInfo& details);

        /** The port disappears from the lists; open handles to it go quiet. */
        void removePort (int portId);

        /** A hidden port is absent from the lists and drops what is sent to or from it, as a
            removed one does, but keeps its id for when it shows again (a device re-enumerating). */
        void setPortHidden (int portId, bool hidden);

        /** Makes opening the port fail, as a port held by another program would. */
        void setOpenRefused (int portId, bool refused);

        /** Queues a message for the input port, delivered after delayMs on the delivery thread. */
        void sendToInput (int inputPortId, const juce::MidiMessage&, double delayMs = 0.0);

        /** Waits until everything queued so far has been delivered (or dropped). */
        void waitUntilDelivered();

        /** How many handles to the port are open now. */
        int getNumOpenHandles (int portId) const;

        juce::Array<MidiPortInfo> getInputPorts() override;
        juce::Array<MidiPortInfo> getOutputPorts() override;
        std::unique_ptr<MidiOutputPort> openOutput (int index) override;
        std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback&) override;

    private:
        class OutputHandle;
        class InputHandle;
        friend class OutputHandle;
        friend class InputHandle;

        struct Port
        {
            int id;
            MidiPortInfo info;
            bool isInput;
            VirtualMidiDevice* device;
            bool refused = false;
            bool hidden = false;
            int openHandles = 0;
        };

        using Clock = std::chrono::steady_clock;
        struct Pending { int portId; juce::MidiMessage message; };

        mutable std::mutex portsLock;
        std::vector<Port> ports;
        int nextPortId = 1;

        std::mutex deliveryLock;            // held while callbacks run, so a closed input is never called
        std::vector<InputHandle*> openInputs;

        std::mutex queueLock;
        std::condition_variable queueChanged;
        std::multimap<Clock::time_point, Pending> queue;
        bool delivering = false;
        bool stopping = false;
        std::thread deliveryThread;

        juce::Array<MidiPortInfo> portsOf (bool inputs) const;
        int portIdAt (bool inputs, int index) const;
        VirtualMidiDevice* deviceFor (int portId) const;
        void handleClosed (int portId);
        void deliverLoop();
        void deliver (const Pending&);
    };
}
