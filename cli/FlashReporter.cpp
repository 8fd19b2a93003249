#include "FlashReporter.h"

#include "Console.h"

namespace zelmo::cli
{
    FlashReporter::FlashReporter (bool bar) : drawBar (bar) {}

    FlashReporter::~FlashReporter()
    {
        finish();
    }

    void FlashReporter::setFlashProgress (int newDone, int newTotal)
    {
        // The run counts connect, erase and install as one unit each beyond the image's bytes
        // (the wizard's bar moves during them), then the bytes of each block written: the bar
        // counts the image's bytes alone.
        total = juce::jmax (0, newTotal - runSteps);
        done = newDone < runSteps ? 0 : juce::jmin (newDone, total);

        if (drawBar)
            redraw();
    }

    void FlashReporter::setStatusText (const juce::String& text)
    {
        if (text == phase)
            return;

        phase = text;

        if (drawBar)
            redraw();
        else
            Console::err (text);
    }

    void FlashReporter::finish (bool succeeded)
    {
        if (barShown && succeeded)
        {
            // The run reports nothing after reset.
            done = total;
            phase = "Done";
            redraw();
        }

        if (barShown)
            Console::errRaw ("\n");

        barShown = false;
    }

    void FlashReporter::redraw()
    {
        // Carriage return and erase-to-end-of-line: the bar stays on one line.
        Console::errRaw ("\r" + formatBar (done, total, phase) + "\x1b[K");
        barShown = true;
    }

    juce::String FlashReporter::formatBar (int done, int total, const juce::String& phase, int width)
    {
        const double fraction = total > 0 ? juce::jlimit (0.0, 1.0, (double) done / (double) total) : 0.0;
        const int filled = juce::roundToInt (fraction * width);
        const auto percent = juce::String ((int) std::floor (fraction * 100.0)).paddedLeft (' ', 3);

        return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] "
             + percent + "%  " + juce::String (done) + "/" + juce::String (total) + " bytes  " + phase;
    }
}
