#include "QuitSignals.h"

#include "QuitRequest.h"

#if JUCE_LINUX
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace zelmo
{
#if JUCE_LINUX
    namespace
    {
        constexpr int quitSignals[] { SIGTERM, SIGINT, SIGHUP };
        volatile sig_atomic_t writeEnd = -1;

        // Only async-signal-safe calls here: the message thread does the rest.
        void onQuitSignal (int signalNumber)
        {
            const auto savedErrno = errno;
            std::signal (signalNumber, SIG_DFL);

            // At once, not when the message thread reads the pipe: a hand-over it runs before
            // that would go to an editor that is closing.
            QuitRequest::note();

            if (writeEnd >= 0)
            {
                const auto byte = (char) signalNumber;
                [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
            }

            errno = savedErrno;
        }
    }

    QuitSignals::QuitSignals()
    {
        if (pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        const auto readEnd = pipeEnds[0];

        // JUCE's Linux event loop watches the pipe: the quit request runs on the message thread.
        juce::LinuxEventLoop::registerFdCallback (readEnd, [readEnd] (int)
        {
            char bytes[16];

            // The read end is non-blocking, so this stops once the pipe is empty instead of
            // holding up the message thread.
            while (::read (readEnd, bytes, sizeof (bytes)) > 0) {}

            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        // Set before the handlers are installed, so the first signal already finds the pipe.
        writeEnd = pipeEnds[1];

        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;

        for (auto signalNumber : quitSignals)
            sigaction (signalNumber, &action, nullptr);
    }

    QuitSignals::~QuitSignals()
    {
        if (pipeEnds[0] < 0)
            return;

        // Default handling comes back before the pipe closes, so a later signal does not write to
        // a closed descriptor.
        for (auto signalNumber : quitSignals)
            std::signal (signalNumber, SIG_DFL);

        writeEnd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);

        for (auto end : pipeEnds)
            ::close (end);
    }
#else
    QuitSignals::QuitSignals() = default;
    QuitSignals::~QuitSignals() = default;
#endif
}
