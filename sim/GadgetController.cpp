/*
 * Plays one controller on a USB gadget: a script plugs it in, its sequencer ports are opened, and
 * incoming MIDI goes to the normal-mode handling or to a simulated bootloader. Message callbacks
 * never replug anything themselves; they leave a request and signal wakeUp, and the loop in run()
 * changes mode, writes the image or pulls the cable. Replies pass through sendReply(), where a
 * fault can withhold them. The output is shared under portLock, the held configuration and switch
 * states under switchLock. Tests follow progress through files in the results folder.
 */
#include "GadgetController.h"

#include "SimulatedController.h"

#include <model/HexBytes.h>

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <iostream>

namespace zelmo::sim
{
    namespace
    {
        // The card is made at plug-in; its port can take a moment longer to show in the sequencer.
        constexpr int portWaitMs = 15000;
        constexpr int portPollMs = 10;
        // Time for a last reply to leave over USB before the gadget goes.
        constexpr int lastReplyGraceMs = 200;
        // How long a pulled cable stays out.
        constexpr int cableOutMs = 1000;
        // How long a pressed foot switch is held.
        constexpr int switchHeldMs = 20;

        // Readers poll these files: a file is either absent, or whole.
        void replaceFile (const juce::File& file, const void* data, size_t size)
        {
            // The temporary file sits in the same folder, so the move is a rename within one file
            // system and not a slow copy that a reader could catch halfway.
            const auto temp = file.getSiblingFile (file.getFileName() + ".part");
            temp.replaceWithData (data, size);
            temp.moveFileTo (file);
        }
    }

    GadgetController::GadgetController (Options o) : options (std::move (o)) {}

    GadgetController::~GadgetController()
    {
        closePorts();
    }

    void GadgetController::stop()
    {
        // Only a flag: this runs in a signal handler. The loop looks at it every 100 ms.
        stopRequested = true;
    }

    // Starts in normal mode and returns true only after a requested stop. A mode change asked for
    // here that cannot plug in or open its ports ends the run with false.
    bool GadgetController::run()
    {
        if (! switchTo (false))
            return false;

        while (! stopRequested)
        {
            // Wakes at once for a request, otherwise after 100 ms, which is also how often a stop
            // and the "press" file are looked for.
            wakeUp.wait (100);

            // In upgrade mode a "press" file is left in place and is played once the unit is back
            // in normal mode.
            if (! upgradeMode)
                pressRequestedSwitches();

            // Takes the request and clears it in one step, so one that arrives while this one is
            // handled is kept for the next round.
            switch (request.exchange (Request::none))
            {
                case Request::enterUpgradeMode:
                    if (! switchTo (true))
                        return false;
                    break;

                case Request::restart:
                    // Counters and image are written before the unit changes state, so a test that
                    // sees "normal mode" or "unplugged after the image" finds the files ready.
                    noteCounters();
                    writeImage();
                    juce::Thread::sleep (lastReplyGraceMs);
                    if (! options.replugAfterImage)
                    {
                        // The loop goes on with nothing plugged in until stop() is called;
                        // upgradeMode stays true, so no switches are pressed meanwhile.
                        closePorts();
                        unplug();
                        note ("unplugged after the image");
                    }
                    else if (! switchTo (false))
                        return false;
                    break;

                case Request::pullCable:
                    pullCable();
                    break;

                case Request::none:
                    break;
            }
        }

        // With the ports closed no more messages can arrive, so the counters noted below are
        // final.
        closePorts();
        unplug();
        noteCounters();
        note ("stopped");
        return true;
    }

    bool GadgetController::switchTo (bool upgrade)
    {
        // Must come first: once the input is gone, no callback can be using the bootloader that is
        // replaced below.
        closePorts();

        if (upgrade)
        {
            // A restarted unit's bootloader starts afresh.
            bootloader = std::make_unique<SimulatedBootloader> (
                [this] (const juce::MidiMessage& reply, double) { sendReply (reply); },
                [this] { request = Request::restart; wakeUp.signal(); });
            // Both counts belong to one bootloader session. faultUsed is not cleared with them, so
            // a cable is pulled once and the next attempt can run through.
            blockReplies = 0;
            messagesReceived = 0;

            if (options.fault == Fault::duplicateAck)
            {
                SimulatedBootloader::Faults faults;
                faults.duplicateBlock = options.faultBlock;
                bootloader->setFaults (faults);
            }
        }

        // Set before the ports open, so the very first message already reaches the right handler.
        upgradeMode = upgrade;
        // An upgrade request that was only partly received must not be completed by messages from
        // after a replug.
        upgradeRequest.reset();

        if (! plug (upgrade ? options.upgradeProduct : options.normalProduct) || ! openPorts())
            return false;

        note (upgrade ? "upgrade mode" : "normal mode");
        return true;
    }

    // Runs on the loop's thread, never in the callback that asked for it, because closing the
    // ports destroys the input that callback came from.
    void GadgetController::pullCable()
    {
        closePorts();
        unplug();
        // With the time (ms since 1970), so a test can tell how long the program took to give up.
        note ("unplugged at " + juce::String (juce::Time::currentTimeMillis()));
        noteCounters();
        juce::Thread::sleep (cableOutMs);

        // A unit that lost its cable mid-flash is still in its bootloader when it comes back.
        switchTo (true);
    }

    bool GadgetController::plug (const juce::String& product)
    {
        return runGadgetScript ({ "plug", options.gadgetName, product });
    }

    bool GadgetController::unplug()
    {
        return runGadgetScript ({ "unplug", options.gadgetName });
    }

    bool GadgetController::runGadgetScript (const juce::StringArray& arguments)
    {
        // Arguments are passed as separate items, not as one command line, so a product name with
        // spaces reaches the script whole.
        juce::StringArray command { "/bin/sh", options.gadgetScript.getFullPathName() };
        command.addArray (arguments);

        juce::ChildProcess process;

        if (! process.start (command))
        {
            std::cerr << "zelmo-device: cannot run " << options.gadgetScript.getFullPathName() << std::endl;
            return false;
        }

        // Reads until the script closes its output, so a talkative script cannot stall on a full
        // pipe. The text is shown only if the script fails.
        const auto said = process.readAllProcessOutput();

        if (process.getExitCode() != 0)
        {
            std::cerr << "zelmo-device: gadget.sh " << arguments.joinIntoString (" ") << " failed: " << said << std::endl;
            return false;
        }

        return true;
    }

    // Polls until both directions of the port are open or the wait runs out. An attempt that fails
    // halfway is simply repeated, and the next output replaces the one kept from before.
    bool GadgetController::openPorts()
    {
        auto& midi = MidiService::get();
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) portWaitMs;

        // The device side's card is new after every plug-in: open it the moment it shows, or
        // the first frames sent to it are lost.
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // Two gadgets' device sides carry the same port name: this one's is on the card
            // named after the gadget.
            const auto card = findCard();
            const auto outputs = midi.getOutputPorts();
            // With two gadgets on cards 1 and 2 under one port name, a card of 2 picks the second.
            // If the card is unknown (-1), the name alone decides.
            const auto* own = std::find_if (outputs.begin(), outputs.end(), [&] (const MidiPortInfo& port)
                                            { return port.name == options.portName && (card < 0 || port.card == card); });

            if (own != outputs.end() && midi.getInputNames().contains (options.portName))
            {
                auto newOutput = midi.openOutputWithId (own->identifier);

                if (newOutput != nullptr)
                {
                    {
                        // The output is in place before the input exists, so a reply to the first
                        // message has somewhere to go.
                        const std::lock_guard<std::mutex> guard (portLock);
                        output = std::move (newOutput);
                    }

                    auto newInput = std::make_unique<SequencerInput> (options.portName,
                                                                      [this] (const juce::MidiMessage& m) { handleMessage (m); },
                                                                      card);

                    if (newInput->isOpen())
                    {
                        input = std::move (newInput);
                        return true;
                    }
                }
            }

            juce::Thread::sleep (portPollMs);
        }

        std::cerr << "zelmo-device: the port \"" << options.portName << "\" did not show within "
                  << portWaitMs / 1000 << " s" << std::endl;
        return false;
    }

    int GadgetController::findCard() const
    {
        // /proc/asound/<id> is a link to the card's folder, "cardN".
        const auto target = juce::File ("/proc/asound/" + options.gadgetName).getLinkedTarget().getFileName();

        // "card2" gives 2. A bare "card" passes the digit test, since nothing follows it, and is
        // turned away by the length; any other name gives -1, meaning unknown.
        if (! target.startsWith ("card") || ! target.substring (4).containsOnly ("0123456789") || target.length() < 5)
            return -1;

        return target.substring (4).getIntValue();
    }

    void GadgetController::closePorts()
    {
        // The input first, outside the lock: a message under way may be sending a reply.
        input.reset();

        const std::lock_guard<std::mutex> guard (portLock);
        output.reset();
    }

    void GadgetController::note (const juce::String& event) const
    {
        // One line per change, for the tests to wait on.
        options.resultsFolder.getChildFile ("events.log").appendText (event + "\n", false, false, "\n");
    }

    // Writes nothing if the unit never entered upgrade mode. The message count includes messages
    // that were ignored while a cable pull was pending.
    void GadgetController::noteCounters() const
    {
        // For a look after a failure: what reached the bootloader, and what it made of it.
        if (bootloader == nullptr)
            return;

        const auto c = bootloader->getCounters();
        note ("bootloader: " + juce::String (messagesReceived.load()) + " messages, " + juce::String (c.connects) + " connects, "
              + juce::String (c.erases) + " erases, " + juce::String (c.blocksWritten) + " blocks written, "
              + juce::String (c.refusedFrames) + " frames refused");
    }

    void GadgetController::writeImage()
    {
        // Without a bootloader the image is empty, and the files then hold no bytes and the digest
        // of no bytes.
        const auto image = bootloader != nullptr ? bootloader->getImage() : std::vector<juce::uint8>();
        const auto digest = juce::SHA256 (image.data(), image.size()).toHexString().toLowerCase();

        // The image goes first, its digest second and the event last, so whoever waits for the
        // "image" line finds both files complete.
        replaceFile (options.resultsFolder.getChildFile ("image.bin"), image.data(), image.size());
        const auto line = digest + "\n";
        replaceFile (options.resultsFolder.getChildFile ("image.sha256"), line.toRawUTF8(), line.getNumBytesAsUTF8());
        note ("image " + juce::String ((juce::int64) image.size()) + " " + digest);
    }

    // Tells whether this reply is to be withheld. It also counts block replies, so it must be
    // called exactly once per reply.
    bool GadgetController::isFaultDue (const juce::MidiMessage& reply)
    {
        const auto code = reply.getRawData()[1];

        // The byte after the SysEx start tells the replies apart. Blocks count from 0: with
        // pull-at-block=2 the first two block replies go out, and the third is withheld and pulls
        // the cable. The duplicate fault is played by the bootloader itself, so nothing is
        // withheld for it here.
        switch (options.fault)
        {
            case Fault::silent:      return true;
            case Fault::pullAtErase: return code == 0x00 && ! faultUsed;
            case Fault::pullAtBlock: return code == 0x01 && ! faultUsed && blockReplies++ == options.faultBlock;
            case Fault::duplicateAck:
            case Fault::none:        break;
        }

        return false;
    }

    void GadgetController::sendReply (const juce::MidiMessage& reply)
    {
        if (isFaultDue (reply))
        {
            // A silent unit only swallows its replies and stays plugged in; the other faults that
            // reach this point also lose the cable.
            if (options.fault != Fault::silent)
            {
                faultUsed = true;
                request = Request::pullCable;
                wakeUp.signal();
            }

            return;
        }

        sendToHost (reply);
    }

    void GadgetController::sendToHost (const juce::MidiMessage& message)
    {
        // Replies come from the input's callback and switch messages from the loop in run(), so
        // both take the lock. Between two plug-ins the output is null and the message is dropped.
        const std::lock_guard<std::mutex> guard (portLock);

        if (output != nullptr)
            output->sendMessageNow (message);
    }

    void GadgetController::pressRequestedSwitches()
    {
        const auto requestFile = options.resultsFolder.getChildFile ("press");

        if (! requestFile.existsAsFile())
            return;

        const auto words = juce::StringArray::fromTokens (requestFile.loadFileAsString(), " ,\r\n\t", {});
        // Deleted before the presses are played, so each file is played once and a test can leave
        // a new one meanwhile.
        requestFile.deleteFile();

        for (const auto& word : words)
        {
            const auto button = word.getIntValue();
            std::vector<juce::MidiMessage> down, up;

            {
                // Before any configuration a unit plays the GTR default it leaves the factory with.
                const std::lock_guard<std::mutex> guard (switchLock);
                // Down and up messages are both made from one configuration before anything is
                // sent. A configuration that arrives during the hold therefore cannot make the
                // release differ from the press.
                const auto held = heldConfiguration.value_or (*configTemplates[(size_t) Mode::GTR]);
                down = footSwitches.switchDown (held, button);
                up = footSwitches.switchUp (held, button);
            }

            for (const auto& message : down)
                sendToHost (message);

            // Holds the switch with no lock taken, so incoming messages are still handled in the
            // meantime.
            juce::Thread::sleep (switchHeldMs);

            for (const auto& message : up)
                sendToHost (message);

            // Noted after the release has been sent, so a test that waits for this line knows that
            // both halves are out. A number outside 1 to 8 sends nothing but is noted too.
            note ("pressed " + juce::String (button));
        }
    }

    void GadgetController::handleMessage (const juce::MidiMessage& message)
    {
        if (upgradeMode)
        {
            ++messagesReceived;

            // Once the cable is to be pulled, later frames are counted but not passed on, so the
            // bootloader does not go on writing blocks while the loop gets round to it.
            if (bootloader != nullptr && request != Request::pullCable)
                bootloader->handleMessage (0, message);
            return;
        }

        handleNormalMessage (message);
    }

    void GadgetController::handleNormalMessage (const juce::MidiMessage& message)
    {
        if (const auto config = SimulatedController::asConfiguration (message))
        {
            const auto& bytes = config->bytes;
            // config.bin holds only the latest configuration, while configs.log gains one line of
            // hex for each one received.
            replaceFile (options.resultsFolder.getChildFile ("config.bin"), bytes.data(), bytes.size());
            options.resultsFolder.getChildFile ("configs.log")
                .appendText (toHexBytes (bytes.data(), (int) bytes.size()) + "\n", false, false, "\n");

            // The new configuration and the switch reset belong under one lock; otherwise a press
            // could combine new settings with a latch left over from the old ones.
            const std::lock_guard<std::mutex> guard (switchLock);
            heldConfiguration = *config;
            footSwitches.reset();
        }

        // Every normal-mode message is offered here, configurations included, because the request
        // keeps its progress from one message to the next.
        if (upgradeRequest.isCompletedBy (message, SimulatedController::vLarnoUpgradeModeCode))
        {
            request = Request::enterUpgradeMode;
            wakeUp.signal();
        }
    }
}
