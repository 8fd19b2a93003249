// The panel's Test under a burst: 1,000 messages in one second from the simulated controller
// into a real editor panel (no window: drawn into an image, as a window's repaint would),
// while the message thread draws a frame every 16 ms. The longest gap between frames is how
// long the window would stall. Goal: under 50 ms.
#include <SimulatedController.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <model/ValueLabels.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** Draws the panel as a window's repaint would, and keeps the times. */
    struct Frames : juce::Timer
    {
        explicit Frames (juce::Component& c) : component (c) { startTimer (16); }

        void timerCallback() override
        {
            // From one frame's start to the next: how long the screen would stand still.
            const auto start = nowMs();
            gaps.push_back (start - last);
            last = start;
            juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
            juce::Graphics g (image);
            component.paintEntireComponent (g, true);
            costs.push_back (nowMs() - start);
        }

        juce::Component& component;
        double last = nowMs();
        std::vector<double> gaps, costs;
    };

    void report (const char* what, std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        std::printf ("  %-22s median %.2f ms, 99%% %.2f ms, max %.2f ms\n", what, values[values.size() / 2],
                     values[values.size() * 99 / 100], values.back());
    }
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Veltro::setWritesSettings (false);

    VirtualMidiService service;
    SimulatedController controller (service);
    MidiService::install (&service);
    Veltro::getInstance()->getSession().setPortName (SimulatedController::normalPortName);

    {
        ContentComponent panel;
        panel.getTestButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        if (! panel.getTestButton().getToggleState())
            return 1;

        // What the GTR default sends: the eight buttons' CCs, on and off, one message a millisecond.
        const int numbers[] { 23, 24, 20, 21, 16, 17, 18, 19 };
        constexpr int count = 1000;

        for (int i = 0; i < count; ++i)
            service.sendToInput (controller.getNormalInputPortId(),
                                 juce::MidiMessage::controllerEvent (1, numbers[(i / 2) % 8], i % 2 == 0 ? 127 : 0), (double) i);

        Frames frames (panel);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1300);
        frames.stopTimer();

        std::printf ("test_view_bench: %d messages in 1 s into the panel's Test; %d frames drawn (goal: no gap over 50 ms)\n",
                     count, (int) frames.gaps.size());
        report ("frame to frame:", frames.gaps);
        report ("frame drawing:", frames.costs);
        std::printf ("  status line at the end: %s\n", panel.getStatusLine().getText().toRawUTF8());
    }

    Veltro::deleteInstance();
    MidiService::install (nullptr);
    return 0;
}
