/*
 * Finds a named port on the ALSA sequencer, subscribes to it and hands the MIDI messages that
 * arrive to a callback. The constructor does the whole set-up and starts the reading thread only
 * once the subscription stands, so a failed set-up leaves an object that reports itself closed and
 * has no thread to join. The callback runs on that thread, which alone touches the buffer that
 * joins system-exclusive pieces, so the buffer needs no lock.
 */
#include "SequencerInput.h"

#include <poll.h>

namespace zelmo::sim
{
    namespace
    {
        // The sequencer's upper limit for a client's input pool.
        constexpr size_t inputPoolEvents = 2000;
    }

    SequencerInput::SequencerInput (const juce::String& portName, Callback c, int card) : callback (std::move (c))
    {
        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, 0) < 0)
        {
            sequencer = nullptr;
            return;
        }

        snd_seq_set_client_name (sequencer, "zelmo-device");
        snd_seq_set_client_pool_input (sequencer, inputPoolEvents);
        ownPort = snd_seq_create_simple_port (sequencer, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca (&client);
        snd_seq_port_info_alloca (&port);
        // The query looks for the next client number above the one given, so -1 makes it start at
        // client 0.
        snd_seq_client_info_set_client (client, -1);

        while (! subscribed && ownPort >= 0 && snd_seq_query_next_client (sequencer, client) >= 0)
        {
            if (card >= 0 && snd_seq_client_info_get_card (client) != card)
                continue;

            snd_seq_port_info_set_client (port, snd_seq_client_info_get_client (client));
            snd_seq_port_info_set_port (port, -1);

            while (snd_seq_query_next_port (sequencer, port) >= 0)
            {
                const auto caps = snd_seq_port_info_get_capability (port);

                if (portName == snd_seq_port_info_get_name (port)
                    && (caps & SND_SEQ_PORT_CAP_READ) != 0 && (caps & SND_SEQ_PORT_CAP_SUBS_READ) != 0)
                {
                    subscribed = snd_seq_connect_from (sequencer, ownPort, snd_seq_port_info_get_client (port),
                                                       snd_seq_port_info_get_port (port)) >= 0;
                    break;
                }
            }
        }

        if (subscribed)
            thread = std::thread ([this] { run(); });
    }

    SequencerInput::~SequencerInput()
    {
        // The thread sees the flag once its poll returns, after 50 ms when nothing arrives. It
        // must be joined before the close below, because it reads through the sequencer handle.
        stopping = true;

        if (thread.joinable())
            thread.join();

        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    void SequencerInput::run()
    {
        snd_midi_event_t* decoder = nullptr;

        if (snd_midi_event_new (4096, &decoder) < 0)
            return;

        snd_midi_event_no_status (decoder, 1);   // every message whole, no running status
        const auto count = snd_seq_poll_descriptors_count (sequencer, POLLIN);
        std::vector<pollfd> fds ((size_t) count);
        snd_seq_poll_descriptors (sequencer, fds.data(), (unsigned int) count, POLLIN);
        juce::uint8 buffer[4096];

        while (! stopping)
        {
            if (poll (fds.data(), (nfds_t) count, 50) <= 0)
                continue;

            // Poll reports only what the kernel still holds. One read can fetch several events
            // into the library's own buffer, and without this loop they would wait there for the
            // next arrival.
            do
            {
                snd_seq_event_t* event = nullptr;

                if (snd_seq_event_input (sequencer, &event) < 0 || event == nullptr)
                    break;

                snd_midi_event_reset_decode (decoder);
                const auto size = snd_midi_event_decode (decoder, buffer, (long) sizeof (buffer), event);

                // Events that carry no MIDI bytes, such as the notice of a subscription, decode to
                // a negative size and are passed over.
                if (size > 0)
                    deliver (buffer, size);
            }
            while (snd_seq_event_input_pending (sequencer, 0) > 0);
        }

        snd_midi_event_free (decoder);
    }

    // For example F0 1D 03 00 followed by 4E 4E F7 reaches the callback as one message of seven
    // bytes: the second piece has no F0 of its own but is appended because the buffer is not
    // empty. A new F0 drops a message that never got its F7.
    void SequencerInput::deliver (const juce::uint8* bytes, long size)
    {
        // The sequencer cuts long system-exclusive messages into pieces; they are joined again here.
        if (bytes[0] == 0xF0 || ! sysex.isEmpty())
        {
            if (bytes[0] == 0xF0)
                sysex.reset();

            sysex.append (bytes, (size_t) size);

            if (bytes[size - 1] == 0xF7)
            {
                callback (juce::MidiMessage (sysex.getData(), (int) sysex.getSize()));
                sysex.reset();
            }

            return;
        }

        callback (juce::MidiMessage (bytes, (int) size));
    }
}
