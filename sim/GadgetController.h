#pragma once

#include "FootSwitches.h"
#include "SequencerInput.h"
#include "SimulatedBootloader.h"
#include "UpgradeModeRequest.h"

#include <midi/MidiService.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace zelmo::sim
{
    /** The V-Larno played on a real MIDI port: the device side of a USB gadget (the device test VM).
        In normal mode it keeps each configuration message it receives, as bytes in the results
        folder. The enter-upgrade-mode message and the lead-in make it unplug the gadget and plug it
        in again as the controller in upgrade mode, where the simulated bootloader of the tests and
        the demo answers through the real port; after the reset frame it writes the image it was
        given (and its SHA-256) and plugs back in as the controller, as a real unit restarts.
        Its foot switches are pressed by writing their numbers (1..8, blank-separated) to the file
        "press" in the results folder: each sends what the configuration it holds says.

        Replies leave through the MIDI seam's JUCE service, as the product sends; what arrives is read
        by SequencerInput (see there why not through JUCE). Plugging in and out is the rig's script
        (gadget.sh), run as a child process. */
    class GadgetController final
    {
    public:
        /** Ways the device side can let the program down. */
        enum class Fault
        {
            none,
            silent,          // the bootloader never answers
            pullAtErase,     // the cable is pulled instead of answering erase
            pullAtBlock,     // ... instead of acknowledging block faultBlock
            duplicateAck     // block faultBlock is answered twice, the copy as the next frame starts
        };

        struct Options
        {
            juce::String portName { "f_midi" };   // the gadget's device-side port
            juce::File resultsFolder;
            juce::File gadgetScript;
            juce::String gadgetName { "ctl0" };
            juce::String normalProduct { "V-Larno" };
            juce::String upgradeProduct { "Orvex firmware upgrade" };
            Fault fault = Fault::none;
            int faultBlock = 0;   // the block of pullAtBlock and duplicateAck
            bool replugAfterImage = true;   // false: gone after the reset, so a test beside it sees one controller
        };

        explicit GadgetController (Options);
        ~GadgetController();

        /** Plugs in as the controller and plays it until stop() (a signal) is called; false with
            the reason on stderr when the gadget or its port cannot be brought up. */
        bool run();
        void stop();

    private:
        enum class Request
        {
            none,
            enterUpgradeMode,   // the enter-upgrade-mode message and the lead-in arrived
            restart,            // the bootloader answered reset
            pullCable           // a fault: gone, then back in upgrade mode
        };

        const Options options;
        std::atomic<bool> stopRequested { false };
        std::atomic<Request> request { Request::none };
        juce::WaitableEvent wakeUp;

        std::mutex portLock;   // the MIDI thread sends replies while the main thread swaps ports
        std::unique_ptr<SequencerInput> input;
        std::unique_ptr<MidiOutputPort> output;

        std::atomic<bool> upgradeMode { false };
        UpgradeModeRequest upgradeRequest;   // MIDI thread only
        std::unique_ptr<SimulatedBootloader> bootloader;
        std::atomic<bool> faultUsed { false };
        int blockReplies = 0;            // MIDI thread only
        std::atomic<int> messagesReceived { 0 };

        std::mutex switchLock;   // the MIDI thread stores configurations, the main thread presses
        FootSwitches footSwitches;
        std::optional<ConfigMessage> heldConfiguration;

        bool plug (const juce::String& product);
        bool unplug();
        bool runGadgetScript (const juce::StringArray& arguments);
        bool openPorts();
        int findCard() const;   // the device side's ALSA card number, -1 if not known
        void closePorts();
        bool switchTo (bool upgrade);
        void pullCable();
        void writeImage();
        void noteCounters() const;
        void note (const juce::String& event) const;
        void sendReply (const juce::MidiMessage&);
        void sendToHost (const juce::MidiMessage&);
        void pressRequestedSwitches();
        bool isFaultDue (const juce::MidiMessage& reply);

        void handleMessage (const juce::MidiMessage&);
        void handleNormalMessage (const juce::MidiMessage&);

        JUCE_DECLARE_NON_COPYABLE (GadgetController)
    };
}
