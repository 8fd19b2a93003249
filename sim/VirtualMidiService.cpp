/*
 * Keeps a list of virtual MIDI ports and carries messages both ways. Output messages run straight
 * into the port's device on the sender's thread, while input messages wait in a queue sorted by
 * due time until the delivery thread hands them to the open, started inputs. portsLock guards the
 * port list, deliveryLock the open inputs and running callbacks, queueLock the queue and its
 * flags. Where two are held together, deliveryLock is taken before portsLock. Handles refer back
 * to the service, so they must be destroyed before it.
 */
#include "VirtualMidiService.h"

#include <algorithm>

#if JUCE_LINUX
 #include <sys/prctl.h>
#endif

namespace zelmo::sim
{
    class VirtualMidiService::OutputHandle final : public MidiOutputPort
    {
    public:
        OutputHandle (VirtualMidiService& s, int id) : service (s), portId (id) {}
        ~OutputHandle() override { service.handleClosed (portId); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            // deviceFor has released portsLock by the time it returns, so the device may hide
            // ports or queue replies from inside handleMessage. A hidden or removed port gives
            // null and the message is dropped.
            if (auto* device = service.deviceFor (portId))
                device->handleMessage (portId, message);
        }

        void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
        {
            for (const auto metadata : buffer)
                sendMessageNow (metadata.getMessage());
        }

    private:
        VirtualMidiService& service;
        const int portId;
    };

    class VirtualMidiService::InputHandle final : public MidiInputPort
    {
    public:
        InputHandle (VirtualMidiService& s, int id, juce::MidiInputCallback& c) : service (s), portId (id), callback (c)
        {
            const std::lock_guard<std::mutex> lock (service.deliveryLock);
            service.openInputs.push_back (this);
        }

        // Taking deliveryLock waits for a running callback to finish, so the callback object may
        // be destroyed afterwards. An input must therefore not be closed from inside a callback,
        // which already runs under that lock.
        ~InputHandle() override
        {
            {
                const std::lock_guard<std::mutex> lock (service.deliveryLock);
                auto& inputs = service.openInputs;
                inputs.erase (std::remove (inputs.begin(), inputs.end(), this), inputs.end());
            }

            service.handleClosed (portId);
        }

        void start() override { started = true; }
        void stop() override
        {
            // Once this returns, no callback is running and none will start until start() is
            // called again.
            const std::lock_guard<std::mutex> lock (service.deliveryLock);
            started = false;
        }

        VirtualMidiService& service;
        const int portId;
        juce::MidiInputCallback& callback;
        std::atomic<bool> started { false };
    };

    VirtualMidiService::VirtualMidiService()
    {
        // Started in the body, when every member the loop uses has been constructed.
        deliveryThread = std::thread ([this] { deliverLoop(); });
    }

    VirtualMidiService::~VirtualMidiService()
    {
        {
            // Setting the flag under queueLock keeps the thread from missing the wake-up between
            // testing stopping and going to sleep. Messages still queued are discarded.
            const std::lock_guard<std::mutex> lock (queueLock);
            stopping = true;
        }

        queueChanged.notify_all();
        deliveryThread.join();
    }

    int VirtualMidiService::addOutput (const juce::String& name, VirtualMidiDevice* device)
    {
        const std::lock_guard<std::mutex> lock (portsLock);
        ports.push_back ({ nextPortId, { name, "virtual-" + juce::String (nextPortId) }, false, device });
        // Ids count up from 1 and are not reused, so a late message for a removed port cannot
        // reach a newer one.
        return nextPortId++;
    }

    int VirtualMidiService::addInput (const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock (portsLock);
        ports.push_back ({ nextPortId, { name, "virtual-" + juce::String (nextPortId) }, true, nullptr });
        return nextPortId++;
    }

    void VirtualMidiService::setPortDetails (int portId, const MidiPortInfo& details)
    {
        const std::lock_guard<std::mutex> lock (portsLock);

        for (auto& port : ports)
        {
            if (port.id != portId)
                continue;

            if (details.identifier.isNotEmpty())
                port.info.identifier = details.identifier;

            port.info.card = details.card;
            port.info.usbPath = details.usbPath;
            port.info.serial = details.serial;
        }
    }

    void VirtualMidiService::removePort (int portId)
    {
        const std::lock_guard<std::mutex> lock (portsLock);
        ports.erase (std::remove_if (ports.begin(), ports.end(), [portId] (const Port& p) { return p.id == portId; }), ports.end());
    }

    void VirtualMidiService::setPortHidden (int portId, bool hidden)
    {
        const std::lock_guard<std::mutex> lock (portsLock);

        for (auto& port : ports)
            if (port.id == portId)
                port.hidden = hidden;
    }

    void VirtualMidiService::setOpenRefused (int portId, bool refused)
    {
        const std::lock_guard<std::mutex> lock (portsLock);

        for (auto& port : ports)
            if (port.id == portId)
                port.refused = refused;
    }

    void VirtualMidiService::sendToInput (int inputPortId, const juce::MidiMessage& message, double delayMs)
    {
        // Whole microseconds: a delay of 1.5 ms becomes 1500. Messages with the same due time keep
        // the order they were queued in, as a multimap inserts equal keys at the end of their
        // range.
        const auto due = Clock::now() + std::chrono::microseconds ((int64_t) (delayMs * 1000.0));

        {
            const std::lock_guard<std::mutex> lock (queueLock);
            queue.emplace (due, Pending { inputPortId, message });
        }

        queueChanged.notify_all();
    }

    void VirtualMidiService::waitUntilDelivered()
    {
        std::unique_lock<std::mutex> lock (queueLock);
        // An empty queue is not enough, because the last message leaves it before its callbacks
        // run. Delayed messages are waited for too. Calling this from an input callback would
        // block for good, since delivering stays true until that callback returns.
        queueChanged.wait (lock, [this] { return (queue.empty() && ! delivering) || stopping; });
    }

    int VirtualMidiService::getNumOpenHandles (int portId) const
    {
        const std::lock_guard<std::mutex> lock (portsLock);

        for (const auto& port : ports)
            if (port.id == portId)
                return port.openHandles;

        return 0;
    }

    juce::Array<MidiPortInfo> VirtualMidiService::getInputPorts()  { return portsOf (true); }
    juce::Array<MidiPortInfo> VirtualMidiService::getOutputPorts() { return portsOf (false); }

    std::unique_ptr<MidiOutputPort> VirtualMidiService::openOutput (int index)
    {
        const std::lock_guard<std::mutex> lock (portsLock);
        int seen = 0;

        for (auto& port : ports)
        {
            // The order of the tests matters: seen counts only visible outputs, matching the
            // indices of getOutputPorts. With an input, a hidden output and outputs A and B, index
            // 1 skips A at seen 0 and opens B.
            if (port.isInput || port.hidden || seen++ != index)
                continue;

            if (port.refused)
                return nullptr;

            ++port.openHandles;
            return std::make_unique<OutputHandle> (*this, port.id);
        }

        return nullptr;
    }

    std::unique_ptr<MidiInputPort> VirtualMidiService::openInput (int index, juce::MidiInputCallback& callback)
    {
        int portId = 0;

        {
            const std::lock_guard<std::mutex> lock (portsLock);
            int seen = 0;

            for (auto& port : ports)
            {
                if (! port.isInput || port.hidden || seen++ != index)
                    continue;

                if (port.refused)
                    return nullptr;

                ++port.openHandles;
                portId = port.id;
                break;
            }
        }

        // Port ids start at 1, so 0 means the index matched nothing.
        if (portId == 0)
            return nullptr;

        // Built after portsLock is released, because the constructor takes deliveryLock; holding
        // both in this order could deadlock with deliver.
        return std::make_unique<InputHandle> (*this, portId, callback);
    }

    juce::Array<MidiPortInfo> VirtualMidiService::portsOf (bool inputs) const
    {
        const std::lock_guard<std::mutex> lock (portsLock);
        juce::Array<MidiPortInfo> listed;

        for (const auto& port : ports)
            if (port.isInput == inputs && ! port.hidden)
                listed.add (port.info);

        return listed;
    }

    VirtualMidiDevice* VirtualMidiService::deviceFor (int portId) const
    {
        const std::lock_guard<std::mutex> lock (portsLock);

        for (const auto& port : ports)
            if (port.id == portId)
                return port.hidden ? nullptr : port.device;

        return nullptr;
    }

    void VirtualMidiService::handleClosed (int portId)
    {
        const std::lock_guard<std::mutex> lock (portsLock);

        // A port removed while handles were open is simply not found here.
        for (auto& port : ports)
            if (port.id == portId)
                --port.openHandles;
    }

    void VirtualMidiService::deliverLoop()
    {
       #if JUCE_LINUX
        // A reply due in 2 ms comes then, not up to 50 us later as the default timer slack
        // lets the kernel choose: the line's lateness would count against the program.
        prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
       #endif

        std::unique_lock<std::mutex> lock (queueLock);

        while (! stopping)
        {
            if (queue.empty())
            {
                queueChanged.wait (lock);
                continue;
            }

            const auto due = queue.begin()->first;

            if (Clock::now() < due)
            {
                // Wakes early when a message is queued, then looks again, as the new one may be
                // due sooner.
                queueChanged.wait_until (lock, due);
                continue;
            }

            // Copied, because erasing the entry destroys the original.
            const auto pending = queue.begin()->second;
            queue.erase (queue.begin());
            delivering = true;
            // Callbacks run without queueLock, so they can queue further messages themselves.
            lock.unlock();
            deliver (pending);
            lock.lock();
            delivering = false;
            queueChanged.notify_all();
        }
    }

    void VirtualMidiService::deliver (const Pending& pending)
    {
        const std::lock_guard<std::mutex> lock (deliveryLock);

        {
            // Visibility is judged at delivery time, so a message queued before its port was
            // hidden is dropped. The inner scope frees portsLock before the callbacks, which may
            // then list ports.
            const std::lock_guard<std::mutex> portsGuard (portsLock);

            if (std::none_of (ports.begin(), ports.end(), [&] (const Port& p) { return p.id == pending.portId && ! p.hidden; }))
                return;
        }

        // Several open handles on one port each get the message; one not yet started misses it for
        // good. The source is null because no juce::MidiInput stands behind a virtual port.
        for (auto* input : openInputs)
            if (input->portId == pending.portId && input->started)
                input->callback.handleIncomingMidiMessage (nullptr, pending.message);
    }
}
