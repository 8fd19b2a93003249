/*
 * Carries MIDI from the input's thread to the message thread and turns it into lights and a status
 * line. The input's callback notes each message's on/off state, queues it and asks for an update;
 * the update drains the queue, matches the messages against the current configuration, shows them
 * and passes them on. The two threads meet only in the fifo with its queue and in a few atomics.
 * Opening closes what was open before, and a timer closes the input once its port leaves the
 * system's list.
 */
#include "LiveListener.h"

#include <algorithm>

namespace zelmo
{
    // The queue gets its full length here, so the MIDI thread writes into existing slots and never
    // grows it.
    LiveListener::LiveListener (int queueLength, int checkIntervalMs)
        : portCheckIntervalMs (checkIntervalMs), queueSize (queueLength), queue ((size_t) queueLength)
    {
    }

    LiveListener::~LiveListener()
    {
        close();
    }

    juce::Result LiveListener::open (const juce::String& name)
    {
        return open (MidiPortInfo (name, {}));
    }

    // An earlier input is closed before anything is checked, so a failed open leaves the listener
    // closed.
    juce::Result LiveListener::open (const MidiPortInfo& input)
    {
        close();
        const auto& name = input.name;

        if (name.isEmpty())
        {
            setStatus ("No device selected: click Connect first");
            return juce::Result::fail ("No device selected");
        }

        // close() has ended the callbacks, so nothing writes to the fifo or the atomics while they
        // are reset.
        fifo.reset();
        dropped = 0;
        droppedSinceOpen = 0;
        lastShortMessage = 0;

        for (auto& state : onStates)
            state = false;

        port = input.identifier.isEmpty() ? MidiService::get().openInputNamed (name, *this)
                                          : MidiService::get().openInputWithId (input.identifier, *this);

        if (port == nullptr)
        {
            const auto text = name + ": could not open its input";
            setStatus (text);
            return juce::Result::fail (text);
        }

        portName = name;
        unit = input;
        // Messages may come from here on, so the queue and the kept states have to be reset before
        // this.
        port->start();
        startTimer (portCheckIntervalMs);
        // Runs once the port is set, because the "Testing" status is written only while open.
        forgetLights();
        return juce::Result::ok();
    }

    void LiveListener::forgetLights()
    {
        lights.clear();

        if (isOpen())
            setStatus ("Testing " + portName + ": press a foot switch");
    }

    void LiveListener::close()
    {
        stopTimer();
        port.reset();   // no callback runs once the port is gone
        // Comes after the port is gone: a callback still running could otherwise ask for a new
        // update after the cancel. The status text is left for the caller to set.
        cancelPendingUpdate();
        portName.clear();
        lights.clear();
    }

    void LiveListener::setStatus (const juce::String& text)
    {
        statusText = text;

        if (onStatusChanged != nullptr)
            onStatusChanged();
    }

    void LiveListener::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        // Taken first, so the time a message spends in the queue does not count.
        const auto arrivedMs = juce::Time::getMillisecondCounterHiRes();
        // Before the queue is tried, so a message that finds it full still leaves its state
        // behind.
        remember (message);

        {
            const juce::AbstractFifo::ScopedWrite write (fifo, 1);

            if (write.blockSize1 < 1)
            {
                // No update is asked for: the messages that filled the queue have already done so.
                ++dropped;
                return;
            }

            queue[(size_t) write.startIndex1] = { message, arrivedMs };
        }

        // Outside the block above, whose end makes the slot visible to the reader. Several
        // requests may be answered by one update, which takes all that is ready.
        triggerAsyncUpdate();
    }

    void LiveListener::handleAsyncUpdate()
    {
        // Asked once, so the whole batch is read against the same configuration.
        const auto configuration = getConfiguration != nullptr ? getConfiguration() : ConfigMessage();
        std::vector<Arrival> taken;
        const auto numReady = fifo.getNumReady();
        taken.reserve ((size_t) numReady);

        {
            const juce::AbstractFifo::ScopedRead read (fifo, numReady);

            const auto take = [&] (int index)
            {
                auto& pending = queue[(size_t) index];
                // Matched before the next line moves the message out of its slot.
                const auto match = MessageMatcher::match (configuration, pending.message);
                taken.push_back ({ std::move (pending.message), pending.arrivedMs, match });
            };

            // The ready messages may wrap round the end of the queue: with 8 slots, 4 messages
            // starting at slot 6 come as 6 and 7, then 0 and 1.
            for (int i = 0; i < read.blockSize1; ++i)
                take (read.startIndex1 + i);

            for (int i = 0; i < read.blockSize2; ++i)
                take (read.startIndex2 + i);
        }

        // Read and zeroed in one step, so a drop counted at the same moment is kept for the next
        // update.
        const auto droppedNow = dropped.exchange (0);

        if (taken.empty() && droppedNow == 0)
            return;

        Overflow overflow;
        overflow.dropped = droppedNow;
        overflow.input = this;
        droppedSinceOpen += droppedNow;

        // Zero means no short message since open; a stored one has its size in the top byte and is
        // never zero.
        if (const auto packed = lastShortMessage.load(); packed != 0)
        {
            const juce::uint8 bytes[] { (juce::uint8) (packed >> 16), (juce::uint8) (packed >> 8), (juce::uint8) packed };
            overflow.lastMessage = juce::MidiMessage (bytes, (int) (packed >> 24));
        }

        const auto* burst = droppedNow > 0 ? &overflow : nullptr;
        // Lights and status are up to date before the listener's owner hears of the messages. The
        // overflow lives only for this call, so its pointer must not be kept.
        show (taken, burst, configuration);

        if (onMessages != nullptr)
            onMessages (taken, burst);
    }

    void LiveListener::show (const std::vector<Arrival>& arrivals, const Overflow* overflow, const ConfigMessage& configuration)
    {
        const juce::MidiMessage* last = nullptr;
        MessageMatcher::Match lastMatch;

        // Every message moves the lights; only the last one is worth the words.
        for (const auto& arrival : arrivals)
        {
            // Clock and other real-time messages would otherwise push the last button message off
            // the status line.
            if (MessageMatcher::isRealTime (arrival.message))
                continue;

            lights.apply (arrival.match);
            lastMatch = arrival.match;
            last = &arrival.message;
        }

        // A burst beyond the queue: the lights take the state the input saw last for each button,
        // so no release that was dropped leaves a button lit.
        if (overflow != nullptr)
        {
            // Each button's light is set outright, on or off, replacing what the queued messages
            // gave.
            for (int id = ControllerLayout::firstButtonId; id <= ControllerLayout::lastButtonId; ++id)
                lights.setHeld (id, overflow->isOn (configuration.getStatusNibble(), configuration.getChannel (id),
                                                    configuration.getValue (id)));

            lastMatch = MessageMatcher::match (configuration, overflow->lastMessage);
            last = &overflow->lastMessage;
        }

        // Nothing but real-time messages came: the status stays as it is.
        if (last == nullptr)
            return;

        auto text = MessageMatcher::describe (lastMatch, *last);

        if (lastMatch.isButtonMessage() && ! lastMatch.isMatched())
            text << juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "))
                 << "the controller may hold another configuration: Send Data sends this one";

        if (overflow != nullptr)
            text << " (" << overflow->dropped << " more not shown)";

        setStatus (text);
    }

    void LiveListener::remember (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();

        if (message.isNoteOnOrOff() || message.isController())
        {
            const auto kind = message.isController() ? 1 : 0;
            // One flat index, notes first and controllers after: CC 20 on channel 1 is (16 + 0) *
            // 128 + 20 = 2068, and the highest, CC 127 on channel 16, is 4095. isOn must use the
            // same formula.
            const auto index = (kind * 16 + message.getChannel() - 1) * 128 + data[1];
            // A controller counts as on for any value above 0.
            onStates[(size_t) index] = message.isController() ? message.getControllerValue() > 0 : message.isNoteOn();
        }

        // Packed into one word so that the other thread never reads half a message: B0 14 7F
        // becomes 03B0147F. A two-byte program change has 0 in the last place, and its size keeps
        // that byte out when it is unpacked.
        if ((message.isNoteOnOrOff() || message.isController() || message.isProgramChange()) && size <= 3)
            lastShortMessage = ((juce::uint32) size << 24) | ((juce::uint32) data[0] << 16)
                             | ((juce::uint32) (size > 1 ? data[1] : 0) << 8) | (juce::uint32) (size > 2 ? data[2] : 0);
    }

    bool LiveListener::Overflow::isOn (int statusNibble, int channel, int number) const
    {
        const auto type = messageTypeForStatus (statusNibble);

        // Keeps the index inside the array; a button with an assignment outside these ranges reads
        // as off.
        if (input == nullptr || channel < 1 || channel > 16 || number < 0 || number > 127
             || (type != MessageType::note && type != MessageType::cc))
            return false;

        const auto kind = type == MessageType::cc ? 1 : 0;
        return input->onStates[(size_t) ((kind * 16 + channel - 1) * 128 + number)].load();
    }

    void LiveListener::timerCallback()
    {
        const auto inputs = MidiService::get().getInputPorts();

        // An input opened by name alone has no identifier to compare, so a port of that name is
        // enough to keep it open.
        if (std::any_of (inputs.begin(), inputs.end(), [this] (const MidiPortInfo& p)
                         { return unit.identifier.isEmpty() ? p.name == portName : p.isSamePortAs (unit); }))
            return;

        // Copied first, because close() clears portName.
        const auto gone = portName;
        close();
        setStatus (gone + " went away: Test is off");

        if (onPortGone != nullptr)
            onPortGone (gone);
    }
}
