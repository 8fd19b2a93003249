#include "UpgradeOutcome.h"

namespace zelmo::orvex
{
    namespace
    {
        UpgradeOutcome makeOutcome (bool ok, DialogIcon icon, const juce::String& title, const juce::String& text, bool shown)
        {
            UpgradeOutcome outcome;
            outcome.ok = ok;
            outcome.notice.icon = icon;
            outcome.notice.title = title;
            outcome.notice.text = text;
            outcome.notice.shown = shown;
            return outcome;
        }
    }

    UpgradeOutcome UpgradeOutcome::success()
    {
        return makeOutcome (true, DialogIcon::NoIcon, {}, {}, true);
    }

    UpgradeOutcome UpgradeOutcome::success (DialogIcon icon, const juce::String& title, const juce::String& text)
    {
        return makeOutcome (true, icon, title, text, true);
    }

    UpgradeOutcome UpgradeOutcome::failure (DialogIcon icon, const juce::String& title, const juce::String& text, bool shown)
    {
        return makeOutcome (false, icon, title, text, shown);
    }
}
