#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::cli
{
    /** Shows a flashing run on stderr: a bar redrawn in place (percentage, bytes, phase) when
        stderr is a terminal, else one plain line per phase. */
    class FlashReporter final
    {
    public:
        explicit FlashReporter (bool drawBar);
        ~FlashReporter();

        void setFlashProgress (int done, int total);
        void setStatusText (const juce::String& text);

        /** Ends the bar's line, so that what follows starts on a line of its own; a run that
            succeeded shows its bar full. */
        void finish (bool succeeded = false);

        /** "[#######-------------]  35%  22016/63487 bytes  Installing..." */
        static juce::String formatBar (int done, int total, const juce::String& phase, int width = 30);

    private:
        static constexpr int runSteps = 3;   // the run's units before the first block's bytes

        const bool drawBar;
        int done = 0, total = 0;
        juce::String phase;
        bool barShown = false;

        void redraw();
    };
}
