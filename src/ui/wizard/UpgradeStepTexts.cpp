/*
 * Looks up the wizard's wording for a step number and formats its status lines. The name,
 * instruction and tooltip getters share one constant table: find turns the step into a row or
 * null, then pick chooses between the file and the server wording. The two describe functions
 * bypass the table and build their text from the session or from the run's progress. Nothing here
 * keeps state, so calls may come in any order.
 */
#include "UpgradeStepTexts.h"

#include <flashing/MidiInputHandler.h>
#include <upgrade/ProductCatalogue.h>

#include <array>

namespace zelmo::orvex
{
    namespace
    {
        /** One step's texts; the image step has a second set for the server. */
        struct StepText
        {
            const char* name;
            const char* instruction;
            const char* tooltip;
            const char* serverName = nullptr; // null: as from a file
            const char* serverInstruction = nullptr;
            const char* serverTooltip = nullptr;
        };

        // Rows stand in step order, because find uses the step number as the index. Too few rows
        // would still compile and leave null texts, so a larger numSteps needs a new row here.
        constexpr std::array<StepText, UpgradeSession::numSteps> stepTexts {{
            { "Connect",
              "Please connect your Orvex device and click \"Connect\" button to create the connection.",
              "Choose the controller's MIDI port; its model is recognised from the port's name" },
            { "Erase",
              "Click \"Erase\" button to enter into \"Firmware upgrade mode\".",
              "Erase switches the controller into its firmware-upgrade mode; nothing is erased until Upgrade" },
            { "Activate",
              "Click \"Activate\" button to activate the \"Firmware upgrade mode\".",
              "Choose and open the port the controller shows in its firmware-upgrade mode (\"Orvex firmware upgrade\")" },
            { "Load File",
              "Download the latest firmware for your device from www.orvex-audio.example, then click the \"Load File\" button to browse the firmware file.",
              "Choose a firmware file (.bin) that you downloaded for your model",
              "Select Version",
              "Click \"Select Version\", the process will automatically search for the most up to date firmware for your device at our website.",
              "Fetch the list of firmware for your model from the maker's server, choose a version and download it" },
            { "Upgrade",
              "Click \"Upgrade\" to start the file upload process.",
              "Write the firmware to the controller; leave it plugged in until the wizard says it is done" },
        }};

        const StepText* find (int step)
        {
            // The range check precedes the cast, which would turn -1 into a huge index. With five
            // rows, 0 to 4 give a row, while -1 and 5 give null.
            return step >= 0 && step < (int) stepTexts.size() ? &stepTexts[(size_t) step] : nullptr;
        }

        juce::String pick (const char* fromFile, const char* fromServer, bool useServer)
        {
            // A row without server wording falls back to the file's: with useServer set, step 3 is
            // named "Select Version" but step 0 stays "Connect".
            return juce::String (useServer && fromServer != nullptr ? fromServer : fromFile);
        }
    }

    juce::String UpgradeStepTexts::getName (int step, bool useServer)
    {
        const auto* text = find (step);
        // Unlike the name, the instruction and the tooltip are empty for an unknown step.
        return text == nullptr ? juce::String ("Invalid Step") : pick (text->name, text->serverName, useServer);
    }

    juce::String UpgradeStepTexts::getInstruction (int step, bool useServer)
    {
        const auto* text = find (step);
        return text == nullptr ? juce::String() : pick (text->instruction, text->serverInstruction, useServer);
    }

    juce::String UpgradeStepTexts::getTooltip (int step, bool useServer)
    {
        const auto* text = find (step);
        return text == nullptr ? juce::String() : pick (text->tooltip, text->serverTooltip, useServer);
    }

    juce::String UpgradeStepTexts::describeCompletedStep (int step, const UpgradeSession& session)
    {
        switch (step)
        {
        case 0:
            // What this computer last installed on the unit says more than that it is there.
            if (const auto installed = session.getLastInstalled())
                return installed->describe();

            return "Connected: " + getProductName (session.getProductId()) + " on " + session.getDeviceName();
        case 1:
            return "Erase sent: the controller is switching to its firmware-upgrade mode";
        case 2:
            return "Upgrade port open: " + session.getUpgradePortName();
        case 3:
            if (auto* link = session.getLink())
                return "Firmware ready: " + juce::String ((int) link->getFirmwareSize()) + " bytes";

            // Without a link there is no size to read, so the byte count is left out.
            return "Firmware ready";
        default:
            return {};
        }
    }

    juce::String UpgradeStepTexts::describeBytesWritten (const juce::String& phase, int done, int size)
    {
        // done counts only while installing, clamped so that 7000 of 6144 shows 6144; the reset
        // phase shows the full size and other phases 0. Phases are matched by their exact text, so
        // rewording one where it is reported would drop the count to 0.
        const auto written = phase == "Installing..." ? juce::jlimit (0, size, done) : phase == "Resetting..." ? size : 0;
        return juce::String (written) + " of " + juce::String (size) + " bytes written";
    }
}
