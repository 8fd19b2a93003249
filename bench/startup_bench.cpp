// The command line's start-up against a bare JUCE console program built with the same flags:
// the median wall time of `zelmo config` and of the bare program (each started many times,
// alternately); zelmo's size after stripping, against its goal; and, on Linux, how many shared
// libraries each program loads at start (ldd), against zelmo's goal. Meaningful in a Release
// build; a Debug build prints its figures with a warning.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>


namespace
{
    constexpr int runs = 40;
    constexpr juce::int64 sizeGoalBytes = 600 * 1000;

    /** One start of the program to the end of its output, in ms; negative when it failed. */
    double timeOneRun (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        const auto start = juce::Time::getMillisecondCounterHiRes();

        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return -1.0;

        process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        return process.getExitCode() == 0 ? elapsed : -1.0;
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** The size of a stripped copy, or -1 when strip is not there. */
    juce::int64 strippedSize (const juce::File& program)
    {
        const juce::TemporaryFile copy;
        juce::ChildProcess strip;

        if (! strip.start (juce::StringArray { "strip", "-o", copy.getFile().getFullPathName(), program.getFullPathName() })
            || ! strip.waitForProcessToFinish (60000) || strip.getExitCode() != 0)
            return -1;

        return copy.getFile().getSize();
    }

   #if JUCE_LINUX
    /** The shared libraries the dynamic loader maps at start, the loader itself and the vDSO
        included (ldd's lines); -1 when ldd is not there. */
    int countSharedLibraries (const juce::File& program)
    {
        juce::ChildProcess ldd;

        if (! ldd.start (juce::StringArray { "ldd", program.getFullPathName() }))
            return -1;

        const auto lines = juce::StringArray::fromLines (ldd.readAllProcessOutput().trim());
        return ldd.getExitCode() == 0 ? lines.size() : -1;
    }
   #endif
}

int main()
{
    const juce::File zelmo (ZELMO_CLI_PATH), bare (ZELMO_BARE_CONSOLE_PATH);
    const juce::StringArray zelmoCommand { zelmo.getFullPathName(), "config" }, bareCommand { bare.getFullPathName() };

    if (juce::String (ZELMO_BUILD_TYPE) != "Release")
        std::printf ("startup_bench: a %s build; the goals are about Release builds (make bench-release)\n", ZELMO_BUILD_TYPE);

    // Warm the page cache and the dynamic loader's caches first.
    for (int i = 0; i < 3; ++i)
        timeOneRun (zelmoCommand), timeOneRun (bareCommand);

    std::vector<double> zelmoTimes, bareTimes;

    for (int i = 0; i < runs; ++i)
    {
        const auto z = timeOneRun (zelmoCommand);
        const auto b = timeOneRun (bareCommand);

        if (z < 0 || b < 0)
        {
            std::printf ("startup_bench: a program failed to run\n");
            return 1;
        }

        zelmoTimes.push_back (z);
        bareTimes.push_back (b);
    }

    const auto zelmoMs = median (zelmoTimes), bareMs = median (bareTimes);
    const auto zelmoSize = strippedSize (zelmo), bareSize = strippedSize (bare);

    std::printf ("startup_bench: zelmo config %.1f ms, bare JUCE console program %.1f ms (median of %d): %.2f x (goal <= 1.1 x)\n",
                 zelmoMs, bareMs, runs, zelmoMs / bareMs);

   #if JUCE_LINUX
    // Start-up times follow the machine's load: print it beside them.
    if (double load[1] {}; getloadavg (load, 1) == 1)
        std::printf ("startup_bench: load average %.1f\n", load[0]);
   #endif

    // A size goal of its own: section GC strips the bare program to almost nothing, so a
    // ratio to it would say little.
    if (zelmoSize > 0 && bareSize > 0)
        std::printf ("startup_bench: stripped zelmo %lld KB (goal <= %lld KB), bare program %lld KB\n",
                     (long long) (zelmoSize / 1000), (long long) (sizeGoalBytes / 1000), (long long) (bareSize / 1000));
    else
        std::printf ("startup_bench: no strip tool, sizes not measured\n");

   #if JUCE_LINUX
    constexpr int libraryGoal = 10;
    const juce::File editor (ZELMO_APP_PATH);
    std::printf ("startup_bench: shared libraries at start: zelmo %d (goal <= %d), vlarno-zelmo %d, bare program %d\n",
                 countSharedLibraries (zelmo), libraryGoal, countSharedLibraries (editor), countSharedLibraries (bare));
   #endif

    return 0;
}
