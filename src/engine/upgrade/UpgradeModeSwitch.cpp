#include "UpgradeModeSwitch.h"

#include "ProductCatalogue.h"
#include "UpgradeModeMessage.h"
#include "UpgradeSession.h"
#include "UpgradeWait.h"
#include <flashing/BootloaderFrames.h>

#include <midi/MidiService.h>

namespace zelmo::orvex
{
    UpgradeOutcome UpgradeModeSwitch::enter (const MidiPortInfo& device, int productId, int gapMs)
    {
        auto& midi = MidiService::get();

        // The Connect port's own unit: by name its output is the first of that name.
        const auto outputs = midi.getOutputPorts();
        const auto* unitOutput = device.identifier.isEmpty() ? nullptr
                               : MidiPortInfo::findCounterpart (device, midi.getInputPorts(), outputs);
        const auto exists = device.identifier.isEmpty() ? midi.getOutputNames().contains (device.name) : unitOutput != nullptr;
        auto output = ! exists ? nullptr
                    : unitOutput != nullptr ? midi.openOutputWithId (unitOutput->identifier)
                                            : midi.openOutputNamed (device.name);

        if (output == nullptr)
            return UpgradeOutcome::failure (DialogIcon::WarningIcon, UpgradeSession::wizardTitle,
                                            device.name + (exists ? ": could not open device" : ": device does not exist"),
                                            false);

        for (const auto& message : buildEnterUpgradeModeSequence (productId, getUpgradeModeCode (productId)))
        {
            output->sendMessageNow (message);

            if (isLeadInMessage (message))
                UpgradeWait::pause (gapMs);
        }

        return UpgradeOutcome::success();
    }

    void UpgradeModeSwitch::resetUpgradePorts (int gapMs, int settleMs, bool turnLoop)
    {
        const auto wait = [turnLoop] (int ms)
        {
            if (! turnLoop)
            {
                if (ms > 0)
                    juce::Thread::sleep (ms);
            }
            else
                UpgradeWait::pause (ms);
        };

        const auto resetFrame = BootloaderFrames::makeCommandFrame (BootloaderFrames::resetCode, 0);

        for (const auto& choice : getMidiPortChoices (true))
        {
            if (! UpgradeSession::isUpgradePort (choice.port.name))
                continue;

            if (auto port = MidiService::get().openOutputWithId (choice.port.identifier))
            {
                port->sendMessageNow (makeLeadInMessage());
                wait (gapMs);

                for (auto byte : resetFrame)
                {
                    port->sendMessageNow (BootloaderFrames::encodeFrameByte (byte));
                    wait (gapMs);
                }
            }
        }

        wait (settleMs);
    }
}
