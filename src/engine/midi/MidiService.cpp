/*
 * Turns a port name into an open port through the index-based calls of the concrete service, and
 * hands out the service in use. Inputs and outputs share one lookup, which receives its listing
 * and opening steps as functions.
 */
#include "MidiService.h"

#include "JuceMidiService.h"

#include <atomic>

namespace zelmo
{
    namespace
    {
        std::atomic<MidiService*> installedService { nullptr };

        template <typename Port, typename ListNames, typename OpenAt>
        std::unique_ptr<Port> openByName (const juce::String& name, ListNames listNames, OpenAt openAt)
        {
            // A list that keeps changing (a hub being plugged in) gets a few tries, then none.
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                const auto names = listNames();
                const auto index = names.indexOf (name);

                if (index < 0)
                    return nullptr;

                // Say B is wanted from A, B: index 1 is opened. If A has vanished meanwhile, the
                // lists differ, this port is dropped, and the next try finds B at 0.
                auto port = openAt (index);

                // A failed open with an unchanged list returns null at once, without another try.
                if (listNames() == names)
                    return port;
            }

            return nullptr;
        }
    }

    std::unique_ptr<MidiOutputPort> MidiService::openOutputNamed (const juce::String& name)
    {
        return openByName<MidiOutputPort> (name, [this] { return getOutputNames(); },
                                           [this] (int index) { return openOutput (index); });
    }

    std::unique_ptr<MidiInputPort> MidiService::openInputNamed (const juce::String& name, juce::MidiInputCallback& callback)
    {
        return openByName<MidiInputPort> (name, [this] { return getInputNames(); },
                                          [this, &callback] (int index) { return openInput (index, callback); });
    }

    MidiService& MidiService::get()
    {
        if (auto* service = installedService.load())
            return *service;

        // Built on the first call that finds nothing installed.
        static JuceMidiService platformService;
        return platformService;
    }

    void MidiService::install (MidiService* service)
    {
        installedService = service;
    }
}
