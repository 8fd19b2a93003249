/*
 * Hands out the installed MIDI service, which its installer keeps owning, or a JUCE-backed one
 * built on first need.
 */
#include "MidiService.h"

#include "JuceMidiService.h"

#include <atomic>

namespace
{
    std::atomic<MidiService*> installedService { nullptr };
}

MidiService& MidiService::get()
{
    if (auto* service = installedService.load())
        return *service;

    static JuceMidiService platformService;
    return platformService;
}

void MidiService::install (MidiService* service)
{
    installedService = service;
}
