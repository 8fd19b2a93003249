// zelmo monitor's latency: 1,000 messages in one second from the simulated controller, each
// line written and flushed (to /dev/null) as the tool does; the time from a message's arrival
// on the MIDI side to its line being flushed. Goal: under 5 ms per message.
#include <MidiMonitor.h>
#include <SimulatedController.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelmo;
using namespace zelmo::sim;

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiService service;
    SimulatedController controller (service);
    MidiService::install (&service);

    auto* sink = std::fopen ("/dev/null", "w");
    constexpr int count = 1000;
    std::vector<double> latencies;
    latencies.reserve (count);

    cli::MidiMonitor monitor (*configTemplates[0], false, [sink] (const juce::String& line)
    {
        std::fputs ((line + "\n").toRawUTF8(), sink);
        std::fflush (sink);
    });
    monitor.onLineWritten = [&] (double ms) { latencies.push_back (ms); };

    if (monitor.open ({ SimulatedController::normalPortName, {} }).failed())
        return 1;

    // One message per millisecond, as the delivery thread would hand them over from a device.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < count; ++i)
    {
        service.sendToInput (controller.getNormalInputPortId(),
                             juce::MidiMessage::controllerEvent (1, 20, i % 2 == 0 ? 127 : 0), (double) i);
    }

    const std::atomic<bool> stop { false };
    monitor.run (count, 10.0, stop);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    const auto report = [] (const char* what, std::vector<double> values)
    {
        if (values.empty())
            return;

        std::sort (values.begin(), values.end());
        std::printf ("  %-26s median %.3f ms, 99%% %.3f ms, max %.3f ms\n", what, values[values.size() / 2],
                     values[values.size() * 99 / 100], values.back());
    };

    std::printf ("monitor_bench: %d of %d messages written in %.0f ms, %d dropped (goal: each under 5 ms)\n",
                 (int) latencies.size(), count, elapsed, monitor.getNumDropped());
    report ("arrival to line flushed:", latencies);

    std::fclose (sink);
    MidiService::install (nullptr);
    return 0;
}
