#pragma once

// An Xvfb of the test's own with one screen of a given size, for tests of how windows fit a
// screen. It keeps the root's properties when its last client leaves (-noreset).

#include "SpawnedProcess.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <signal.h>

namespace zelmo
{
    class PrivateXServer
    {
    public:
        PrivateXServer (int width, int height)
        {
            const juce::File xvfb ("/usr/bin/Xvfb");

            if (! xvfb.existsAsFile())
                return;

            for (int number = 140; number < 240 && name.isEmpty(); ++number)
            {
                const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));
                const juce::File lock ("/tmp/.X" + juce::String (number) + "-lock");

                if (socket.exists() || lock.exists())
                    continue;

                const auto display = ":" + juce::String (number);
                server = std::make_unique<SpawnedProcess> (std::vector<std::string> {
                                                               xvfb.getFullPathName().toStdString(), display.toStdString(),
                                                               "-screen", "0", (juce::String (width) + "x" + juce::String (height) + "x24").toStdString(),
                                                               "-nolisten", "tcp", "-noreset" },
                                                           SpawnedProcess::Options {});

                // Ready once its socket is there and the number's lock holds its pid: a test beside this
                // one may have picked the same number a moment earlier, and then the socket is that
                // server's (two tests then shared one display) and this one ends shortly.
                for (int wait = 0; wait < 200 && name.isEmpty(); ++wait)
                {
                    if (server->waitForExit (50) >= 0)
                        break;

                    if (socket.exists() && lock.loadFileAsString().trim().getIntValue() == (int) server->getPid())
                        name = display;
                }

                if (name.isEmpty())
                    server.reset();
            }
        }

        ~PrivateXServer()
        {
            if (server != nullptr)
            {
                server->sendSignal (SIGTERM);
                server->waitForExit (5000);
            }
        }

        /** Ends the server at once, as a crash would: its clients lose their connection. */
        void crash()
        {
            if (server != nullptr)
            {
                server->sendSignal (SIGKILL);
                server->waitForExit (5000);
                server.reset();
            }
        }

        bool isRunning() const { return name.isNotEmpty(); }

        /** ":140" and so on: DISPLAY for the programs that are to use it. */
        const juce::String& getName() const { return name; }

    private:
        std::unique_ptr<SpawnedProcess> server;
        juce::String name;
    };
}
