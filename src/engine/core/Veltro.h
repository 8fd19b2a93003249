#pragma once

#include "SentConfigurations.h"

#include <model/Mapping.h>

/** The central object: the seven mode mappings, the current mode, the chosen output
    port and the settings store. A process-wide singleton, created at most once per run. */
class Veltro
{
public:
    virtual ~Veltro();

    /** The instance, created on first call; null after deleteInstance or while being created. */
    static Veltro* getInstance();

    /** Deletes the instance (writing the settings, unless switched off); later getInstance
        calls return null. */
    static void deleteInstance();

    /** Whether deleting the instance writes the settings: the editor does; the command line,
        which never touches the user's settings, switches it off. On by default. */
    static void setWritesSettings (bool);

    Mapping getCurrentMapping();
    Mode getCurrentMode();
    void setCurrentMode (Mode);

    /** Start-up: liveConfig takes the current mode's template with the current tree's channels
        and values on top (a restored tree shows its edits; a fresh one equals its template). */
    void loadStartConfiguration();

    /** A mode switch or R: liveConfig takes the current mode's configuration (the template for
        GTR, Live, Logic and Samplitude; Note, CC and Program keep the channels and values), the
        trigger mode and device status kept; then the current tree takes the channels and values
        of its controls 1..8 from it, so the tree, the screen, a saved file and the wire agree. */
    void loadModeConfiguration();

    /** Reads the mode trees and the last-used folder back from the settings: the editor does at
        start-up, the command line never. The trees are taken only when SavedModes::read accepts
        the stored value whole, else the defaults stay; GTR is current afterwards either way.
        True when mode trees were restored. */
    bool restoreSettings();

    /** The folder a file was last loaded from or saved to (kept in the settings); a default File if none. */
    juce::File getLastFolder() const;
    void setLastFolder (const juce::File&);

    juce::Result loadMapping (const juce::File&);

    /** loadMapping for a file's bytes already in memory: the same checks, model update and text. */
    juce::Result loadMappingData (const void* data, size_t size);
    juce::Result saveMapping (const juce::File&);
    juce::Result sendMapping();

    /** No test of any kind: an empty name means no device again. */
    void setDeviceName (const juce::String&);
    juce::String getDeviceName() const;

    /** What each port was last sent, with the time (kept in the settings): a successful
        sendMapping records its message under the port's name. */
    const SentConfigurations& getSentConfigurations() const;

    /** Whether the configuration on screen differs from the last one sent to the chosen port. */
    SentConfigurations::State describeSendState() const;

    /** The "modes" tree with the seven mode trees and "current". */
    juce::ValueTree getModes() const;

    class Impl;

private:
    Veltro();

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Veltro)
};
