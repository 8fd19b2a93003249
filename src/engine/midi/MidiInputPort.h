#pragma once

namespace zelmo
{
    /** An open MIDI input. Its callback runs on a MIDI thread between start and stop;
        destroying it stops and closes the port. */
    class MidiInputPort
    {
    public:
        virtual ~MidiInputPort() = default;

        virtual void start() = 0;
        virtual void stop() = 0;
    };
}
