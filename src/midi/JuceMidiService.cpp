/*
 * Puts JUCE's MIDI devices behind the program's port interfaces. The name lists keep the order of
 * JUCE's device arrays, so a position in a list is the index that openOutput and openInput take.
 * Both look the device up by that index and open it by its identifier. The returned port owns the
 * JUCE device and passes calls straight on to it; null means that no port was opened.
 */
#include "JuceMidiService.h"

namespace
{
    juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray names;

        for (const auto& device : devices)
            names.add (device.name);

        return names;
    }

    class JuceOutputPort final : public MidiOutputPort
    {
    public:
        explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

        void sendMessageNow (const juce::MidiMessage& m) override        { output->sendMessageNow (m); }
        void sendBlockOfMessagesNow (const juce::MidiBuffer& b) override { output->sendBlockOfMessagesNow (b); }

    private:
        std::unique_ptr<juce::MidiOutput> output;
    };

    class JuceInputPort final : public MidiInputPort
    {
    public:
        explicit JuceInputPort (std::unique_ptr<juce::MidiInput> i) : input (std::move (i)) {}

        void start() override { input->start(); }
        void stop() override  { input->stop(); }

    private:
        std::unique_ptr<juce::MidiInput> input;
    };
}

juce::StringArray JuceMidiService::getInputNames()  { return namesOf (juce::MidiInput::getAvailableDevices()); }
juce::StringArray JuceMidiService::getOutputNames() { return namesOf (juce::MidiOutput::getAvailableDevices()); }

std::unique_ptr<MidiOutputPort> JuceMidiService::openOutput (int index)
{
    // Read afresh, so an index from a list taken before a device came or went can mean another
    // device.
    const auto devices = juce::MidiOutput::getAvailableDevices();

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;

    if (auto output = juce::MidiOutput::openDevice (devices[index].identifier))
        return std::make_unique<JuceOutputPort> (std::move (output));

    return nullptr;
}

std::unique_ptr<MidiInputPort> JuceMidiService::openInput (int index, juce::MidiInputCallback& callback)
{
    const auto devices = juce::MidiInput::getAvailableDevices();

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;

    // JUCE keeps the callback's address, so the callback must outlive the port; messages reach it
    // only after start().
    if (auto input = juce::MidiInput::openDevice (devices[index].identifier, &callback))
        return std::make_unique<JuceInputPort> (std::move (input));

    return nullptr;
}
