#pragma once

#include <upgrade/UpgradeSession.h>

#include <juce_core/juce_core.h>

namespace zelmo::orvex
{
    /** What the upgrade wizard says about its five steps: their names, instructions and
        tooltips (from the maker's server or from a file), and what a finished step did. */
    class UpgradeStepTexts
    {
    public:
        static juce::String getName (int step, bool useServer);
        static juce::String getInstruction (int step, bool useServer);

        /** What a step does, in a musician's words: its button's tooltip and screen-reader text. */
        static juce::String getTooltip (int step, bool useServer);

        /** The status line once a step has done its work: what it did. Empty for Upgrade, whose
            end the run's own messages tell. */
        static juce::String describeCompletedStep (int step, const UpgradeSession&);

        /** During Upgrade: how many of the image's bytes the run has written ("512 of 6144 bytes
            written"), from its phase and progress: the run reports its phases, then the bytes
            each block brought to ("Installing..."), then the reset. */
        static juce::String describeBytesWritten (const juce::String& phase, int done, int size);
    };
}
