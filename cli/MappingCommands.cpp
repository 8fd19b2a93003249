#include "Commands.h"
#include "Console.h"
#include "PortNameMatch.h"
#include "Simulation.h"

#include <core/ControllerLink.h>
#include <core/Veltro.h>
#include <midi/MidiService.h>
#include <model/ConfigMessage.h>

namespace cli
{
    namespace
    {
        /** A mode by its short name, letter case ignored. */
        std::optional<Mode> findMode (const juce::String& name)
        {
            for (int m = 0; m < Mode::count; ++m)
                if (shortModeName (Mode (m)).equalsIgnoreCase (name.trim()))
                    return Mode (m);

            return std::nullopt;
        }

        juce::String listModeNames()
        {
            juce::StringArray names;

            for (int m = 0; m < Mode::count; ++m)
                names.add (shortModeName (Mode (m)));

            return names.joinIntoString (", ");
        }

        /** Checks --mode names before anything happens: a wrong one is a usage error. */
        bool checkModeNames (const Context& context)
        {
            for (const auto& given : context.line.options)
            {
                if (given.option == Option::mode && ! findMode (given.value).has_value())
                {
                    reportUsageError (context.line.command,
                                      "unknown mode " + given.value.quoted() + "; modes: " + listModeNames());
                    return false;
                }
            }

            return true;
        }

        // The editor panel's two refresh paths, as its mode selector and "Load File" run them.
        void refreshFromModel (Veltro& veltro)
        {
            liveConfig.stampMode (veltro.getCurrentMapping().getMode());
        }

        void loadModeDefaultsAndRefresh (Veltro& veltro)
        {
            veltro.loadModeConfiguration();
            refreshFromModel (veltro);
        }

        /** Brings the model to where the editor would be after start-up and the options'
            steps, in the order given. Fails with the text of a refused mapping file. */
        juce::Result applyEditorSteps (const Context& context, Veltro& veltro)
        {
            // Start-up: Veltro leaves liveConfig at the GTR template; the panel then loads
            // the current mode's template with the current tree on top (the command line
            // never restores the user's settings, so that tree is the fresh GTR one).
            veltro.loadStartConfiguration();
            refreshFromModel (veltro);

            for (const auto& given : context.line.options)
            {
                switch (given.option)
                {
                    case Option::mode:
                    {
                        const auto mode = *findMode (given.value);
                        veltro.setCurrentMode (mode);
                        loadModeDefaultsAndRefresh (veltro);   // the template, or the bytes kept

                        break;
                    }

                    case Option::mapping:
                    {
                        const auto result = veltro.loadMapping (resolvePath (given.value));

                        if (result.failed())
                            return juce::Result::fail (describeMappingFileFailure (given.value, result.getErrorMessage(), false));

                        refreshFromModel (veltro);
                        break;
                    }

                    case Option::toggle:  liveConfig.setTriggerMode (2);  break;
                    case Option::slave:   liveConfig.setDeviceStatus (2); break;

                    case Option::port:
                    case Option::product:
                    case Option::server:
                    case Option::latest:
                        break;
                }
            }

            return juce::Result::ok();
        }
    }

    int runConfig (const Context& context)
    {
        if (! checkModeNames (context))
            return exitUsage;

        auto& veltro = *Veltro::getInstance();

        if (const auto result = applyEditorSteps (context, veltro); result.failed())
            return reportFailure (result.getErrorMessage());

        const auto message = ControllerLink::buildConfigMessage (veltro.getCurrentMode());
        Console::out (toHexBytes (message.getRawData(), message.getRawDataSize()));
        return exitOk;
    }

    int runSend (const Context& context)
    {
        if (! checkModeNames (context))
            return exitUsage;

        const auto port = findPortByName (MidiService::get().getOutputNames(), context.line.get (Option::port), "output");

        if (port.index < 0)
            return reportFailure (port.error);

        auto& veltro = *Veltro::getInstance();

        if (const auto result = applyEditorSteps (context, veltro); result.failed())
            return reportFailure (result.getErrorMessage());

        veltro.setDeviceName (port.name);

        if (const auto result = veltro.sendMapping(); result.failed())
            return reportFailure (result.getErrorMessage());

        Console::out ("Done!");

        if (context.simulation != nullptr)
            Console::err ("simulated device received: " + context.simulation->describeLastConfiguration());

        return exitOk;
    }

    int runSave (const Context& context)
    {
        if (! checkModeNames (context))
            return exitUsage;

        auto& veltro = *Veltro::getInstance();

        if (const auto result = applyEditorSteps (context, veltro); result.failed())
            return reportFailure (result.getErrorMessage());

        if (const auto result = veltro.saveMapping (resolvePath (context.line.words[0])); result.failed())
            return reportFailure (describeMappingFileFailure (context.line.words[0], result.getErrorMessage(), true));

        return exitOk;
    }
}
