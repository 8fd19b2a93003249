/*
 * Both paths come from one helper that picks a base folder, then appends the same subfolders and
 * the current file name. Nothing is cached, so a changed root or name shows in the next call.
 */
#include "SettingsPaths.h"

// The framework's places: OrvexAudio\VLarno\VLarno.conf under the machine's common
// application-data folder, and the same under the user's application-data folder.
namespace zelmo::SettingsPaths
{
    namespace
    {
        juce::File& testRoot()
        {
            static juce::File root;
            return root;
        }

        juce::File under (juce::File::SpecialLocationType location, const char* testFolder)
        {
            const auto base = testRoot() != juce::File() ? testRoot().getChildFile (testFolder)
                                                         : juce::File::getSpecialLocation (location);
            return base.getChildFile ("OrvexAudio").getChildFile ("VLarno").getChildFile (getFileName());
        }
    }

    juce::File userFile()   { return under (juce::File::userApplicationDataDirectory, "user"); }
    juce::File commonFile() { return under (juce::File::commonApplicationDataDirectory, "common"); }

    void setRootForTesting (const juce::File& root) { testRoot() = root; }
}
