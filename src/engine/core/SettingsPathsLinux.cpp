#include "SettingsPaths.h"

// XDG base directories. Linux has no all-users folder that a user can write, so there is
// no common file: the per-user one takes its place.
namespace zelmo::SettingsPaths
{
    juce::File userFile()
    {
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        // A relative XDG_CONFIG_HOME counts as unset.
        const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.config");
        return base.getChildFile ("OrvexAudio/VLarno").getChildFile (getFileName());
    }

    juce::File commonFile() { return {}; }

    void setRootForTesting (const juce::File&) {}
}
