#pragma once

#include <model/MessageMatcher.h>

#include <juce_events/juce_events.h>

#include <array>
#include <functional>

namespace zelmo
{
    /** Which picture buttons are lit while the editor tests the controller. A press lights its
        button until the release comes (a held Trigger switch, a latched Toggle one), and at least
        for a moment, so that a quick tap is seen; a program change lights it for a moment. */
    class ButtonLights : private juce::Timer
    {
    public:
        static constexpr double momentMs = 150.0;
        static constexpr double flashMs = 300.0;

        ButtonLights();
        ~ButtonLights() override;

        /** Called on the message thread when a button's light changes. */
        std::function<void (int buttonId, bool lit)> onChange;

        void apply (const MessageMatcher::Match&);
        void apply (const MessageMatcher::Match&, double nowMs);

        /** Held on, or let go (lit a moment longer): where a dropped burst left the button. */
        void setHeld (int buttonId, bool on);

        bool isLit (int buttonId) const;

        /** Every light out (Test turned off, the port gone). */
        void clear();

        /** Puts out the lights whose moment has passed; the timer calls it. */
        void expire (double nowMs);

    private:
        struct State
        {
            bool lit = false;
            bool held = false;
            double until = 0;
        };

        std::array<State, ControllerLayout::numButtons> states {};

        void setLit (int buttonId, bool);
        void timerCallback() override;
    };
}
