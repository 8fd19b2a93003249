#pragma once

#include <dialogs/Dialogs.h>

#include <juce_core/juce_core.h>

namespace zelmo::orvex
{
    /** What one upgrade operation came to: a success or a failure, each built as such, and the
        notice that tells the user (the wizard shows it, the command line prints it). */
    struct UpgradeOutcome
    {
        /** What the user is to be told after an operation. */
        struct Notice
        {
            DialogIcon icon = DialogIcon::NoIcon;
            juce::String title, text;
            juce::String buttonText; // empty: the framework's default
            juce::String detail;     // why, for people: a second line under the text (empty: none)
            bool shown = true;       // false: the wizard says nothing (the command line still prints text)
            bool async = false;      // the wizard does not wait for it to be dismissed
        };

        /** False until built by success(). */
        bool ok = false;
        Notice notice;

        /** The image was written whole (a flash that succeeded, or one whose reset asked for
            a power cycle). */
        bool written = false;

        /** Upgrade failed with the controller still in its upgrade mode and its port
            listed: retryOnSameLink can set up another run. */
        bool canRetry = false;

        /** A success with nothing to tell. */
        static UpgradeOutcome success();

        /** A success that tells the user so. */
        static UpgradeOutcome success (DialogIcon, const juce::String& title, const juce::String& text);

        static UpgradeOutcome failure (DialogIcon, const juce::String& title, const juce::String& text, bool shown = true);
    };
}
