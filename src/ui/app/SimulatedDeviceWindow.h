#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zelmo
{
    namespace sim
    {
        class SimulatedController;
        class SimulatedBootloader;
    }

    /** The demo's "Simulated V-Larno" window: what the simulated controller holds, from the last
        configuration it received, its mode, and the firmware its bootloader was last given; and
        its eight foot switches, which send what that configuration says. */
    class SimulatedDeviceWindow : public juce::DocumentWindow
    {
    public:
        /** The bootloader is made only once the controller first enters upgrade mode: ask for it. */
        using BootloaderSource = std::function<sim::SimulatedBootloader*()>;

        SimulatedDeviceWindow (sim::SimulatedController&, BootloaderSource);
        ~SimulatedDeviceWindow() override;

        /** The lines the window shows. */
        static juce::StringArray describe (const sim::SimulatedController&, const sim::SimulatedBootloader*);

        void closeButtonPressed() override;

        /** Foot switch 1..8: pressing it sends what the device's configuration says. */
        juce::Button& getFootSwitch (int number);

        /** Called on the message thread when a foot switch goes down (true) or up. */
        std::function<void (int number, bool down)> onFootSwitch;

        /** Compact: only the state, the last firmware and the foot switches, for a small screen. */
        void setCompact (bool);
        bool isCompact() const;

        /** The content's size in either form. */
        static juce::Point<int> getContentSize (bool compact);

    private:
        class FootSwitch;
        class View;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedDeviceWindow)
    };
}
