// Times the mapping file and the configuration send as the editor uses them: save, load
// (parse, checks, model update), the refusal of an oversized file before parsing, and
// one send to the simulated controller through the MIDI seam. Prints medians.
#include <SimulatedController.h>
#include <core/MappingFile.h>
#include <core/SettingsPaths.h>
#include <core/Veltro.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    constexpr int runs = 200;

    // Runs the operation 200 times and returns the sorted time at index 100, the upper of the two
    // middle ones, so a few slow runs hardly move the figure.
    template <typename Operation>
    double medianMicroseconds (Operation&& operation)
    {
        std::vector<double> times;

        for (int i = 0; i < runs; ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            operation();
            // The counter is in milliseconds: 0.25 ms is kept as 250 microseconds.
            times.push_back ((juce::Time::getMillisecondCounterHiRes() - start) * 1000.0);
        }

        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    }
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;   // the settings store's timer needs a message manager
    // createTempFile() only picks an unused name; the folder itself is made by the next call.
    const auto folder = juce::File::createTempFile ("zelmo-mapping-bench");
    folder.createDirectory();
   #if JUCE_WINDOWS
    // The settings are pointed at the temporary folder before the first getInstance() below, so
    // the bench works apart from the user's own settings.
    SettingsPaths::setRootForTesting (folder);
   #else
    setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
   #endif

    auto& session = Veltro::getInstance()->getSession();
    const auto file = folder.getChildFile ("bench.zelmo");
    const auto oversized = folder.getChildFile ("oversized.zelmo");
    // One byte over the limit, the smallest size to be refused; a space is one byte in UTF-8, so
    // characters and bytes agree.
    oversized.replaceWithText (juce::String::repeatedString (" ", (int) MappingFile::maxFileSize + 1));

    VirtualMidiService service;
    SimulatedController controller (service);
    MidiService::install (&service);
    session.setPortName (SimulatedController::normalPortName);

    // Saving comes first because it creates the file that the load reads.
    const auto save = medianMicroseconds ([&] { session.saveFile (file); });
    const auto load = medianMicroseconds ([&] { session.loadFile (file); });
    const auto refuse = medianMicroseconds ([&] { session.loadFile (oversized); });
    const auto send = medianMicroseconds ([&] { session.send(); });

    std::printf ("mapping file: %lld bytes\n", (long long) file.getSize());
    std::printf ("save (temporary file, fsync, rename): %8.1f us median of %d\n", save, runs);
    std::printf ("load (read, parse, checks, model):     %8.1f us median of %d\n", load, runs);
    std::printf ("refuse a file over 1 MiB:              %8.1f us median of %d\n", refuse, runs);
    std::printf ("send one configuration (virtual port): %8.1f us median of %d\n", send, runs);

    MidiService::install (nullptr);
    // Deleted by hand while the JUCE initialiser at the top of main still lives, since the
    // settings store's timer depends on it. The folder goes last, once the instance that used it
    // is gone.
    Veltro::deleteInstance();
    folder.deleteRecursively();
    return 0;
}
