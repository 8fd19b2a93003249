#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::orvex
{
    /** What the upgrade link needs of whoever runs it (the wizard, the command-line tool):
        the product being upgraded, and somewhere to show how the flashing run goes. */
    class UpgradeLinkOwner
    {
    public:
        virtual ~UpgradeLinkOwner() = default;

        /** The catalogue product id of the device, read once when the link is created. */
        virtual int getProductId() const = 0;

        /** Called on the message thread as the run advances; done never passes total. */
        virtual void setFlashProgress (int done, int total) = 0;

        /** The run's phase: "Connecting...", "Erasing...", "Installing...", "Resetting...". */
        virtual void setStatusText (const juce::String& text) = 0;
    };
}
