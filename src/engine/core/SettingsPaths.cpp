/*
 * Keeps the settings files' name in one function-local static; a new name affects only paths built
 * afterwards.
 */
#include "SettingsPaths.h"

namespace zelmo::SettingsPaths
{
    namespace
    {
        juce::String& fileName()
        {
            static juce::String name ("VLarno.conf");
            return name;
        }
    }

    void setFileName (const juce::String& name) { fileName() = name; }
    juce::String getFileName()                  { return fileName(); }
}
