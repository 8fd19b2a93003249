/*
 * Lists ports straight from JUCE and wraps each device it opens in a small port object that owns
 * it, so the device closes with its port. Nothing is kept between calls: each listing or opening
 * asks JUCE for its devices afresh. On Linux the ALSA library is also called directly, to silence
 * its messages and to find out whether its sequencer can be reached.
 */
#include "JuceMidiService.h"

#if JUCE_LINUX
 #include <alsa/asoundlib.h>
#endif

namespace zelmo
{
    namespace
    {
        juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
        {
            juce::StringArray names;

            for (const auto& device : devices)
                names.add (device.name);

            return names;
        }

        // Uses the device without a null check, since openOutput builds this wrapper only around a
        // device that JUCE did open.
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
        // The handler counts for the whole process, so ALSA errors raised outside this class go
        // quiet as well.
        snd_lib_error_set_handler (ignoreAlsaError);
    }

    juce::String JuceMidiService::getUnavailableReason()
    {
        snd_seq_t* sequencer = nullptr;

        // A trial open is needed because an empty port list looks the same with or without a
        // working sequencer.
        if (const auto error = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0); error < 0)
            return juce::String ("the ALSA sequencer cannot be opened (") + snd_strerror (error) + ")";

        snd_seq_close (sequencer);
        return {};
    }
#else
    JuceMidiService::JuceMidiService() = default;
    juce::String JuceMidiService::getUnavailableReason() { return {}; }
#endif

    juce::StringArray JuceMidiService::getInputNames()  { return namesOf (juce::MidiInput::getAvailableDevices()); }
    juce::StringArray JuceMidiService::getOutputNames() { return namesOf (juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MidiOutputPort> JuceMidiService::openOutput (int index)
    {
        const auto devices = juce::MidiOutput::getAvailableDevices();

        // The index is checked against the list just read, not the caller's: with two devices 0
        // and 1 pass, -1 and 2 give null.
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

        // JUCE keeps the callback's address, so the callback must outlive the port. No message
        // reaches it before start.
        if (auto input = juce::MidiInput::openDevice (devices[index].identifier, &callback))
            return std::make_unique<JuceInputPort> (std::move (input));

        return nullptr;
    }
}
