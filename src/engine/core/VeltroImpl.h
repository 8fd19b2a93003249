#pragma once

#include "SettingsStore.h"
#include "Veltro.h"

/** Veltro's state. Members in this order: the settings store is destroyed last. */
class Veltro::Impl
{
public:
    Impl();
    virtual ~Impl();

    void buildDefaultModes();
    juce::ValueTree getModeTree (Mode) const;
    void setCurrentMode (Mode);
    void saveModes();
    bool restoreSettings();
    void applyCurrentTreeToConfig();
    void takeConfigIntoCurrentTree();
    juce::Result sendToDevice();
    juce::Result loadMapping (const juce::File&);
    juce::Result loadMappingTree (const juce::ValueTree& loaded);
    juce::Result saveMapping (const juce::File&) const;

    SettingsStore settings;
    juce::String deviceName;
    juce::ValueTree modes;
    juce::ValueTree current;
    Mode currentMode;
    juce::File lastFolder;
    SentConfigurations sent;
};
