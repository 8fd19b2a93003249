#include "UpgradeProgressDisplay.h"

#include "UpgradeStepTexts.h"

namespace zelmo::orvex
{
    namespace
    {
        /** The tooltip is also what a screen reader says about the control. */
        template <typename Control>
        void explain (Control& control, const juce::String& text)
        {
            control.setTooltip (text);
            control.setDescription (text);
        }
    }

    UpgradeProgressDisplay::UpgradeProgressDisplay()
    {
        statusLabel.setText ("Upgrade Progress", juce::dontSendNotification);
        statusLabel.setJustificationType (juce::Justification::centred);

        progressBar.setPercentageDisplay (true);
        progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff87ceeb));
        explain (progressBar, "How far the upgrade has come: a fifth for each finished step; during Upgrade, the bytes written");
        explain (statusLabel, "What the last step did, or what the running one is doing");
    }

    void UpgradeProgressDisplay::addTo (juce::Component& wizard)
    {
        wizard.addAndMakeVisible (statusLabel);
        wizard.addAndMakeVisible (progressBar);
    }

    void UpgradeProgressDisplay::layOut (int width)
    {
        statusLabel.setBounds (0, 10, width, 20);
        progressBar.setBounds (40, 36, width - 80, 24);
    }

    void UpgradeProgressDisplay::setStatusText (const juce::String& text)
    {
        statusLabel.setText (text, juce::dontSendNotification);
    }

    void UpgradeProgressDisplay::setPhase (const juce::String& text)
    {
        phase = text;
        setStatusText (text);
    }

    void UpgradeProgressDisplay::showBytesWritten (int done, int size)
    {
        const auto bytes = UpgradeStepTexts::describeBytesWritten (phase, done, size);

        progressBar.setTextToDisplay (bytes);
        setStatusText (phase.isEmpty() ? bytes : phase + " " + bytes);
    }

    void UpgradeProgressDisplay::endRun()
    {
        phase.clear();
        progressBar.setTextToDisplay ({});
    }
}
