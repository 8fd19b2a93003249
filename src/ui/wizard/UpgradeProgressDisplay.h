#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo::orvex
{
    /** The top of the wizard: the status line (what the last step did, or what the running one
        is doing) over the progress bar (the steps done, or during Upgrade the bytes written).
        They are the wizard's own children, as its steps are. */
    class UpgradeProgressDisplay
    {
    public:
        UpgradeProgressDisplay();

        /** Adds the status line, then the bar, to the wizard. */
        void addTo (juce::Component& wizard);
        void layOut (int width);

        void setProgress (double fraction) { progress = fraction; }
        void setStatusText (const juce::String&);
        juce::String getStatusText() const { return statusLabel.getText(); }

        /** The flashing run's phase ("Installing..."): the status line until the next one. */
        void setPhase (const juce::String&);

        /** The bytes of an image of size written so far, on the bar and after the phase. */
        void showBytesWritten (int done, int size);

        /** The bar shows its percentage again; the phase is forgotten. */
        void endRun();

        juce::Label& getStatusLabel() noexcept { return statusLabel; }
        juce::ProgressBar& getProgressBar() noexcept { return progressBar; }

    private:
        juce::Label statusLabel;
        double progress = 0.0;
        juce::ProgressBar progressBar { progress };
        juce::String phase;

        JUCE_DECLARE_NON_COPYABLE (UpgradeProgressDisplay)
    };
}
