#pragma once

#include <flashing/BootloaderFrames.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zelmo::orvex
{
    /** The system-exclusive message that switches a controller into its firmware-upgrade
        mode. code is the model's upgrade-mode code (getUpgradeModeCode), 0..16383.
        Long form: F0 1D 03 hi lo 00 7F 7F F7; short form: F0 1D 03 hi lo 55 7F F7. */
    juce::MidiMessage makeEnterUpgradeModeMessage (int code, bool shortForm);

    /** 8F 7F 7F: sent after the enter-upgrade-mode message, as before every command frame. */
    using BootloaderFrames::makeLeadInMessage;
    using BootloaderFrames::isLeadInMessage;

    /** Products 26 and 81 take the short form, every other product the long one. */
    bool usesShortUpgradeForm (int productId);

    /** Everything the Erase step sends, in order: the model's form and the lead-in message,
        then, for products 101..104, the short form and the lead-in message once more.
        The pause after each pair is the sender's business. */
    std::vector<juce::MidiMessage> buildEnterUpgradeModeSequence (int productId, int code);

    /** Whether a message is an enter-upgrade-mode message of either form; code receives its code. */
    bool parseEnterUpgradeModeMessage (const juce::MidiMessage&, int& code);
}
