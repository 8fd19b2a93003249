#include "TestInput.h"

TestInput::TestInput() : queue ((size_t) queueSize) {}

TestInput::~TestInput()
{
    close();
}

juce::Result TestInput::open (const juce::String& name)
{
    close();

    if (name.isEmpty())
        return juce::Result::fail ("No device selected");

    fifo.reset();
    dropped = 0;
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
    cancelPendingUpdate();
    portName.clear();
}

void TestInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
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
        const juce::AbstractFifo::ScopedRead read (fifo, numReady);

        for (int i = 0; i < read.blockSize1; ++i)
            taken.push_back (std::move (queue[(size_t) (read.startIndex1 + i)]));

        for (int i = 0; i < read.blockSize2; ++i)
            taken.push_back (std::move (queue[(size_t) (read.startIndex2 + i)]));
    }

    const auto droppedNow = dropped.exchange (0);

    if (onMessages != nullptr && (! taken.empty() || droppedNow > 0))
        onMessages (taken, droppedNow);
}

void TestInput::timerCallback()
{
    if (MidiService::get().getInputNames().contains (portName))
        return;

    close();

    if (onPortGone != nullptr)
        onPortGone();
}
