/*
 * Turns matched controller messages into lights on numbered buttons, each with a held flag and a
 * time before which it stays lit. apply sets these, then expire puts out lights that are neither
 * held nor within their time; while one is still waiting, the timer calls expire again. Lights
 * change only in setLit, which reports through onChange.
 */
#include "ButtonLights.h"

namespace zelmo
{
    ButtonLights::ButtonLights() = default;

    ButtonLights::~ButtonLights() = default;

    void ButtonLights::apply (const MessageMatcher::Match& match)
    {
        apply (match, juce::Time::getMillisecondCounterHiRes());
    }

    void ButtonLights::apply (const MessageMatcher::Match& match, double nowMs)
    {
        for (auto id : match.buttons)
        {
            // Ids count from 1 and the array from 0.
            if (id < 1 || id > (int) states.size())
                continue;

            auto& state = states[(size_t) id - 1];

            switch (match.light)
            {
                case MessageMatcher::Light::on:
                    state.held = true;
                    // Pressed at 1000 ms and released at 1040, the button stays lit until 1150;
                    // released at 2000, it goes out in the expire call below.
                    state.until = nowMs + momentMs;
                    setLit (id, true);
                    break;

                case MessageMatcher::Light::flash:
                    state.held = false;
                    state.until = nowMs + flashMs;
                    setLit (id, true);
                    break;

                case MessageMatcher::Light::off:
                    state.held = false;
                    break;

                case MessageMatcher::Light::none:
                    break;
            }
        }

        expire (nowMs);

        for (const auto& state : states)
        {
            if (state.lit && ! state.held)
            {
                // This comes after expire, which stops the timer when nothing waits. At 30 Hz a
                // light may go out some 33 ms late.
                startTimerHz (30);
                break;
            }
        }
    }

    void ButtonLights::setHeld (int buttonId, bool on)
    {
        MessageMatcher::Match match;
        match.buttons.add (buttonId);
        match.light = on ? MessageMatcher::Light::on : MessageMatcher::Light::off;
        apply (match);
    }

    bool ButtonLights::isLit (int buttonId) const
    {
        return buttonId >= 1 && buttonId <= (int) states.size() && states[(size_t) buttonId - 1].lit;
    }

    void ButtonLights::clear()
    {
        stopTimer();

        for (int id = 1; id <= (int) states.size(); ++id)
        {
            states[(size_t) id - 1].held = false;
            setLit (id, false);
        }
    }

    void ButtonLights::expire (double nowMs)
    {
        bool waiting = false;

        for (int id = 1; id <= (int) states.size(); ++id)
        {
            const auto& state = states[(size_t) id - 1];

            if (state.lit && ! state.held)
            {
                if (nowMs >= state.until)
                    setLit (id, false);
                else
                    waiting = true;
            }
        }

        if (! waiting)
            stopTimer();
    }

    void ButtonLights::setLit (int buttonId, bool lit)
    {
        auto& state = states[(size_t) buttonId - 1];

        // A repeated press renews the time in apply without a second onChange.
        if (state.lit == lit)
            return;

        state.lit = lit;

        if (onChange != nullptr)
            onChange (buttonId, lit);
    }

    void ButtonLights::timerCallback()
    {
        expire (juce::Time::getMillisecondCounterHiRes());
    }
}
