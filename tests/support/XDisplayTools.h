#pragma once

// X tools (xdotool, xwininfo, xprop) run against a display of the test's own (PrivateXServer):
// finding windows by title, their geometry, and keys typed into them.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace zelmo
{
    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0;

        juce::Rectangle<int> toRectangle() const { return { x, y, width, height }; }
    };

    /** An X tool run against the private display. */
    inline juce::String runOn (const juce::String& display, juce::StringArray command)
    {
        command.insert (0, "DISPLAY=" + display);
        command.insert (0, "env");
        juce::ChildProcess process;

        if (! process.start (command))
            return {};

        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (20000);
        return output.trim();
    }

    /** JUCE's repaint reads whatever input the X server has sent into Xlib's queue, and its event
        loop looks at that queue only when the connection next turns readable: a key or click that
        comes in during a repaint waits for the next event. A person's next movement sends one, a
        script sends nothing more; so while a wait goes on, a property change on the window (which
        the editor ignores) now and then wakes the loop. */
    inline void wakeEventLoop (const juce::String& display, const juce::String& window)
    {
        if (window.isNotEmpty())
            runOn (display, { "xprop", "-id", window, "-f", "ZELMO_TEST_WAKE", "8s", "-set", "ZELMO_TEST_WAKE", "1" });
    }

    inline bool isShown (const juce::String& display, const juce::String& title, juce::String* found = nullptr)
    {
        for (const auto& line : juce::StringArray::fromLines (runOn (display, { "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" })))
        {
            if (line.isNotEmpty() && line.containsOnly ("0123456789"))
            {
                if (found != nullptr)
                    *found = line;

                return true;
            }
        }

        return false;
    }

    /** Waits up to 15 s (about 150 looks) for the window titled so; `wake` is the window whose
        input should bring it. */
    inline juce::String waitForWindow (const juce::String& display, const juce::String& title, const juce::String& wake = {})
    {
        for (int attempt = 0; attempt < 150; ++attempt)
        {
            juce::String found;

            if (isShown (display, title, &found))
                return found;

            if (attempt % 10 == 9)
                wakeEventLoop (display, wake);

            juce::Thread::sleep (100);
        }

        return {};
    }

    inline bool waitUntilGone (const juce::String& display, const juce::String& title, const juce::String& wake = {})
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (! isShown (display, title))
                return true;

            if (attempt % 10 == 9)
                wakeEventLoop (display, wake);

            juce::Thread::sleep (100);
        }

        return false;
    }

    inline Geometry geometryOf (const juce::String& display, const juce::String& window)
    {
        // Once mapped, a window may still be moved into place: ask when two answers agree.
        juce::String info, previous;

        for (int attempt = 0; attempt < 20 && (info.isEmpty() || info != previous); ++attempt)
        {
            previous = info;
            juce::Thread::sleep (100);
            info = runOn (display, { "xwininfo", "-id", window });
        }

        const auto value = [&info] (const char* key)
        {
            for (const auto& line : juce::StringArray::fromLines (info))
                if (line.trim().startsWith (key))
                    return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

            return -1;
        };

        return { value ("Absolute upper-left X:"), value ("Absolute upper-left Y:"), value ("Width:"), value ("Height:") };
    }

    inline void pressKey (const juce::String& display, const juce::String& window, const juce::String& key)
    {
        runOn (display, { "xdotool", "windowfocus", "--sync", window });
        runOn (display, { "xdotool", "key", "--clearmodifiers", key });
    }
}
