// The command line's start-up and size against a bare JUCE console program built with the
// same flags: the median wall time of `zelmo config` and of the bare program (each started
// many times, alternately), and the size of both after stripping. Meaningful in a Release
// build; a Debug build prints its figures with a warning.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
    constexpr int runs = 40;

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

    if (zelmoSize > 0 && bareSize > 0)
        std::printf ("startup_bench: stripped zelmo %.2f MB, bare program %.2f MB: %.2f x (goal <= 1.3 x)\n",
                     (double) zelmoSize / 1.0e6, (double) bareSize / 1.0e6, (double) zelmoSize / (double) bareSize);
    else
        std::printf ("startup_bench: no strip tool, sizes not measured\n");

    return 0;
}
