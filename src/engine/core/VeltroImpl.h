#pragma once

#include "SettingsStore.h"
#include "Veltro.h"

namespace zelmo
{
    /** Veltro's state. Members in this order: the settings store is destroyed last. */
    class Veltro::Impl
    {
    public:
        Impl() = default;
        virtual ~Impl() = default;

        void saveSettings();
        bool restoreSettings();

        SettingsStore settings;
        MappingSession session;
        juce::File lastFolder;
        SentConfigurations sent;
    };
}
