/*
 * Carries MIDI messages from the thread they arrive on to the message thread. The MIDI side
 * records each message's effect in atomics, then queues the message and asks for an update; the
 * update empties the queue and passes everything on in one call. Opening starts from a closed port
 * and cleared state, and a timer closes the input when its name leaves the port list.
 */
#include "TestInput.h"

namespace zelmo
{
    TestInput::TestInput() : queue ((size_t) queueSize) {}

    TestInput::~TestInput()
    {
        // Members are destroyed in reverse order, so without this the queue and the atomics would
        // go before the port whose callback writes to them.
        close();
    }

    juce::Result TestInput::open (const juce::String& name)
    {
        close();

        if (name.isEmpty())
            return juce::Result::fail ("No device selected");

        // No callback can be running here, as the old port is closed and the new one not yet open;
        // resetting the queue relies on that.
        fifo.reset();
        dropped = 0;
        lastShortMessage = 0;

        for (auto& state : onStates)
            state = false;

        port = MidiService::get().openInputNamed (name, *this);

        if (port == nullptr)
            return juce::Result::fail (name + ": could not open its input");

        portName = name;
        port->start();
        startTimer (portCheckIntervalMs);
        return juce::Result::ok();
    }

    void TestInput::close()
    {
        stopTimer();
        port.reset();   // no callback runs once the port is gone
        // Comes after the port is gone, because a last callback could otherwise ask for a new
        // update after the cancel.
        cancelPendingUpdate();
        portName.clear();
    }

    void TestInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        // Done before the queue is tried, so that a dropped message still leaves its mark.
        remember (message);

        {
            const juce::AbstractFifo::ScopedWrite write (fifo, 1);

            if (write.blockSize1 < 1)
            {
                ++dropped;
                return;
            }

            queue[(size_t) write.startIndex1] = message;
        }

        triggerAsyncUpdate();
    }

    void TestInput::handleAsyncUpdate()
    {
        std::vector<juce::MidiMessage> taken;
        const auto numReady = fifo.getNumReady();
        taken.reserve ((size_t) numReady);

        {
            // The slots are given back when this scope ends, after the messages have been moved
            // out and before the listener runs, so a slow listener does not hold up the queue.
            const juce::AbstractFifo::ScopedRead read (fifo, numReady);

            for (int i = 0; i < read.blockSize1; ++i)
                taken.push_back (std::move (queue[(size_t) (read.startIndex1 + i)]));

            for (int i = 0; i < read.blockSize2; ++i)
                taken.push_back (std::move (queue[(size_t) (read.startIndex2 + i)]));
        }

        const auto droppedNow = dropped.exchange (0);

        if (onMessages == nullptr || (taken.empty() && droppedNow == 0))
            return;

        if (droppedNow == 0)
        {
            onMessages (taken, nullptr);
            return;
        }

        Overflow overflow;
        overflow.dropped = droppedNow;
        overflow.input = this;

        // Zero means that no short message has come since open; a stored one has its size, at
        // least 1, in the top byte.
        if (const auto packed = lastShortMessage.load(); packed != 0)
        {
            const juce::uint8 bytes[] { (juce::uint8) (packed >> 16), (juce::uint8) (packed >> 8), (juce::uint8) packed };
            overflow.lastMessage = juce::MidiMessage (bytes, (int) (packed >> 24));
        }

        onMessages (taken, &overflow);
    }

    void TestInput::remember (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();

        if (message.isNoteOnOrOff() || message.isController())
        {
            const auto kind = message.isController() ? 1 : 0;
            // Notes fill the first 2048 places and controllers the rest: note 60 on channel 1
            // gives 60, controller 7 on channel 2 gives (16 + 2 - 1) * 128 + 7 = 2183.
            const auto index = (kind * 16 + message.getChannel() - 1) * 128 + data[1];
            onStates[(size_t) index] = message.isController() ? message.getControllerValue() > 0 : message.isNoteOn();
        }

        // One atomic word keeps size and bytes from being read half updated. The bytes 90 3C 64
        // become 0x03903C64.
        if ((message.isNoteOnOrOff() || message.isController() || message.isProgramChange()) && size <= 3)
            lastShortMessage = ((juce::uint32) size << 24) | ((juce::uint32) data[0] << 16)
                             | ((juce::uint32) (size > 1 ? data[1] : 0) << 8) | (juce::uint32) (size > 2 ? data[2] : 0);
    }

    bool TestInput::Overflow::isOn (int statusNibble, int channel, int number) const
    {
        if (input == nullptr || channel < 1 || channel > 16 || number < 0 || number > 127
             || (statusNibble != 9 && statusNibble != 11))
            return false;

        const auto kind = statusNibble == 11 ? 1 : 0;
        return input->onStates[(size_t) ((kind * 16 + channel - 1) * 128 + number)].load();
    }

    void TestInput::timerCallback()
    {
        if (MidiService::get().getInputNames().contains (portName))
            return;

        // Copied first, since close clears portName.
        const auto gone = portName;
        close();

        if (onPortGone != nullptr)
            onPortGone (gone);
    }
}
