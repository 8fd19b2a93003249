/*
 * Finds ports by name or identifier on top of a service that opens them by index, and holds the
 * choice of which service is in use. The four opening methods share one routine and differ only in
 * the key they compare, the list they read and the call that opens. Callers reach all of it
 * through get(), which prefers an installed service to the platform's own.
 */
#include "MidiService.h"

#include "JuceMidiService.h"

#include <atomic>

namespace zelmo
{
    namespace
    {
        std::atomic<MidiService*> installedService { nullptr };

        juce::StringArray namesOf (const juce::Array<MidiPortInfo>& ports)
        {
            juce::StringArray names;

            for (const auto& port : ports)
                names.add (port.name);

            return names;
        }

        /** Opens the port the list's first entry of that key is; the list is read again once it
            is open, and if it changed, the handle is dropped and the lookup made afresh. */
        template <typename Port, typename KeysOf, typename ListPorts, typename OpenAt>
        std::unique_ptr<Port> openByKey (const juce::String& key, KeysOf keysOf, ListPorts listPorts, OpenAt openAt)
        {
            if (key.isEmpty())
                return nullptr;

            // A list that keeps changing (a hub being plugged in) gets a few tries, then none.
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                // Kept for the comparison below: the index means something only for this very
                // list.
                const auto keys = keysOf (listPorts());
                // Among equal keys the first wins, so a second unit of the same name can be
                // reached only by its identifier.
                const auto index = keys.indexOf (key);

                if (index < 0)
                    return nullptr;

                auto port = openAt (index);

                // The same keys in the same order mean that the index still pointed at the wanted
                // port when it was opened. A port that failed to open is returned as null here,
                // without another try. If the list differs, the handle is closed at the end of
                // this round, before the next attempt.
                if (keysOf (listPorts()) == keys)
                    return port;
            }

            return nullptr;
        }

        juce::StringArray identifiersOf (const juce::Array<MidiPortInfo>& ports)
        {
            juce::StringArray identifiers;

            for (const auto& port : ports)
                identifiers.add (port.identifier);

            return identifiers;
        }
    }

    // Names need no device details, so the cheaper lists do.
    juce::StringArray MidiService::getInputNames()  { return namesOf (getInputPortsWithoutDetails()); }
    juce::StringArray MidiService::getOutputNames() { return namesOf (getOutputPortsWithoutDetails()); }

    std::unique_ptr<MidiOutputPort> MidiService::openOutputNamed (const juce::String& name)
    {
        return openByKey<MidiOutputPort> (name, namesOf, [this] { return getOutputPortsWithoutDetails(); },
                                          [this] (int index) { return openOutput (index); });
    }

    std::unique_ptr<MidiInputPort> MidiService::openInputNamed (const juce::String& name, juce::MidiInputCallback& callback)
    {
        // The callback is held by reference and handed to the port, so it must outlive the port
        // that is returned.
        return openByKey<MidiInputPort> (name, namesOf, [this] { return getInputPortsWithoutDetails(); },
                                         [this, &callback] (int index) { return openInput (index, callback); });
    }

    std::unique_ptr<MidiOutputPort> MidiService::openOutputWithId (const juce::String& identifier)
    {
        return openByKey<MidiOutputPort> (identifier, identifiersOf, [this] { return getOutputPortsWithoutDetails(); },
                                          [this] (int index) { return openOutput (index); });
    }

    std::unique_ptr<MidiInputPort> MidiService::openInputWithId (const juce::String& identifier, juce::MidiInputCallback& callback)
    {
        return openByKey<MidiInputPort> (identifier, identifiersOf, [this] { return getInputPortsWithoutDetails(); },
                                         [this, &callback] (int index) { return openInput (index, callback); });
    }

    MidiService& MidiService::get()
    {
        // Looked up on each call, so an installed service takes effect from the next call on;
        // ports opened earlier stay with the service that opened them.
        if (auto* service = installedService.load())
            return *service;

        // Built on the first call that finds no installed service, and kept until the program
        // ends.
        static JuceMidiService platformService;
        return platformService;
    }

    void MidiService::install (MidiService* service)
    {
        // Only the pointer is stored: the caller keeps the service alive while it is installed,
        // and installs null before destroying it.
        installedService = service;
    }
}
