/*
 * Lists the system's MIDI ports and opens them through JUCE, wrapping an opened device behind the
 * MidiInputPort or MidiOutputPort interface. Listings start from JUCE's names and identifiers; on
 * Linux addSystemDetails then asks the ALSA sequencer for the card and sysfs for the USB path and
 * serial number, which the WithoutDetails variants leave out. openInput and openOutput look their
 * index up in a fresh device list, so it fits only while the devices have not changed since the
 * caller's listing.
 */
#include "JuceMidiService.h"

#if JUCE_LINUX
 #include <alsa/asoundlib.h>
 #include <climits>
 #include <cstdlib>
#endif

namespace zelmo
{
    namespace
    {
        juce::Array<MidiPortInfo> portsOf (const juce::Array<juce::MidiDeviceInfo>& devices)
        {
            // The order is kept, so a position in this list is the index the open methods take.
            juce::Array<MidiPortInfo> ports;

            for (const auto& device : devices)
                ports.add ({ device.name, device.identifier });

            return ports;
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

#if JUCE_LINUX
    namespace
    {
        // ALSA prints its own errors on stderr ("ALSA lib seq_hw.c:466:..."); ours say it better.
        void ignoreAlsaError (const char*, int, const char*, int, const char*, ...) {}
    }

    JuceMidiService::JuceMidiService()
    {
        snd_lib_error_set_handler (ignoreAlsaError);
    }

    juce::String JuceMidiService::getUnavailableReason()
    {
        snd_seq_t* sequencer = nullptr;

        if (const auto error = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0); error < 0)
            return juce::String ("the ALSA sequencer cannot be opened (") + snd_strerror (error) + ")";

        snd_seq_close (sequencer);
        return {};
    }

    namespace
    {
        /** The card's USB device folder in sysfs (its interface's parent), if it sits on USB. */
        juce::File findUsbDeviceFolder (int card)
        {
            const auto link = "/sys/class/sound/card" + juce::String (card) + "/device";
            char resolved[PATH_MAX];

            // Following the link gives the real folder, for a USB card one ending like
            // "1-2/1-2:1.0". An unknown card has no link and ends here.
            if (realpath (link.toRawUTF8(), resolved) == nullptr)
                return {};

            const juce::File interfaceFolder (resolved);
            const auto device = interfaceFolder.getParentDirectory();

            // The colon marks an interface folder such as "1-2:1.0", but a PCI folder like
            // "0000:00:1f.3" has one too; only a USB device has busnum in the parent.
            if (! interfaceFolder.getFileName().containsChar (':') || ! device.getChildFile ("busnum").existsAsFile())
                return {};

            return device;
        }
    }

    void JuceMidiService::addSystemDetails (juce::Array<MidiPortInfo>& ports)
    {
        snd_seq_t* sequencer = nullptr;

        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            return;

        snd_seq_client_info_t* client = nullptr;
        // This memory is on the stack until the method returns, so it is taken once, before the
        // loop, and reused for each port.
        snd_seq_client_info_alloca (&client);

        for (auto& port : ports)
        {
            // JUCE's identifier is "client-port".
            const auto clientText = port.identifier.upToFirstOccurrenceOf ("-", false, false);

            // "24-0" asks for client 24. A port whose client cannot be read keeps what JUCE gave
            // it, and the loop goes on.
            if (clientText.isEmpty() || ! clientText.containsOnly ("0123456789")
                || snd_seq_get_any_client_info (sequencer, clientText.getIntValue(), client) < 0)
                continue;

            port.card = snd_seq_client_info_get_card (client);

            if (port.card < 0)
                continue;

            if (const auto device = findUsbDeviceFolder (port.card); device != juce::File())
            {
                // The folder name, such as "1-2", gives the bus and socket, so it changes when the
                // unit is plugged in elsewhere.
                port.usbPath = device.getFileName();
                // Sysfs ends the text with a line break, hence the trim; a unit without a serial
                // number leaves this empty.
                port.serial = device.getChildFile ("serial").loadFileAsString().trim();
            }
        }

        snd_seq_close (sequencer);
    }
#else
    JuceMidiService::JuceMidiService() = default;
    juce::String JuceMidiService::getUnavailableReason() { return {}; }

    // The identifier is all the system's MIDI API offers to tell two units apart.
    void JuceMidiService::addSystemDetails (juce::Array<MidiPortInfo>&) {}
#endif

    juce::Array<MidiPortInfo> JuceMidiService::getInputPorts()
    {
        auto ports = portsOf (juce::MidiInput::getAvailableDevices());
        addSystemDetails (ports);
        return ports;
    }

    juce::Array<MidiPortInfo> JuceMidiService::getOutputPorts()
    {
        auto ports = portsOf (juce::MidiOutput::getAvailableDevices());
        addSystemDetails (ports);
        return ports;
    }

    juce::Array<MidiPortInfo> JuceMidiService::getInputPortsWithoutDetails()
    {
        return portsOf (juce::MidiInput::getAvailableDevices());
    }

    juce::Array<MidiPortInfo> JuceMidiService::getOutputPortsWithoutDetails()
    {
        return portsOf (juce::MidiOutput::getAvailableDevices());
    }

    std::unique_ptr<MidiOutputPort> JuceMidiService::openOutput (int index)
    {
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

        // JUCE keeps the bare pointer to the callback, which must therefore outlive the port.
        // Messages come only after start is called on the port.
        if (auto input = juce::MidiInput::openDevice (devices[index].identifier, &callback))
            return std::make_unique<JuceInputPort> (std::move (input));

        return nullptr;
    }
}
