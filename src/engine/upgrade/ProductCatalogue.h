#pragma once

#include <juce_core/juce_core.h>

// orvex: the firmware upgrader's namespace, named after the maker whose controllers it flashes.
namespace zelmo::orvex
{
    /** The product id of a port name that no test recognised. */
    constexpr int noProduct = 2000;

    /** The V-Larno, the model the editor upgrades. */
    constexpr int vLarnoProductId = 81;

    /** The product id of the model whose MIDI port is called so, or noProduct.
        Case and leading or trailing white space are ignored. */
    int identifyProduct (const juce::String& portName);

    /** The editor's chooser lists a port whose name has the capital V of "V-Larno" and "Larn",
        or "ORVEX" and "Midi", letter case compared. */
    bool isAcceptedPortName (const juce::String& portName);

    /** The model's display name, or "Unknown" for an id outside the catalogue. */
    juce::String getProductName (int productId);

    /** False exactly for noProduct: applied to results of identifyProduct, true means
        that the port name was recognised. */
    bool isKnownProduct (int productId);

    /** Whether a firmware file of this name (with its extension, no folder) may be written
        to the model. Ids without a file rule, unknown ids included, accept any name. */
    bool isMatchingFirmwareFile (const juce::String& fileName, int productId);

    /** The code that the model expects in its enter-upgrade-mode message. */
    int getUpgradeModeCode (int productId);

    /** The ids of the catalogue, in ascending order. */
    juce::Array<int> getCatalogueProductIds();
}
