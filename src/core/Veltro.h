#pragma once

#include <model/Mapping.h>

/** The central object: the seven mode mappings, the current mode, the chosen output
    port and the settings store. A process-wide singleton, created at most once per run. */
class Veltro
{
public:
    virtual ~Veltro();

    /** The instance, created on first call; null after deleteInstance or while being created. */
    static Veltro* getInstance();

    /** Deletes the instance (writing the settings); later getInstance calls return null. */
    static void deleteInstance();

    Mapping getCurrentMapping();
    Mode getCurrentMode();
    void setCurrentMode (Mode);

    juce::Result loadMapping (const juce::File&);
    juce::Result saveMapping (const juce::File&);
    juce::Result sendMapping();

    /** No test of any kind: an empty name means no device again. */
    void setDeviceName (const juce::String&);
    juce::String getDeviceName() const;

    /** The "modes" tree with the seven mode trees and "current". */
    juce::ValueTree getModes() const;

    class Impl;

private:
    Veltro();

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Veltro)
};
