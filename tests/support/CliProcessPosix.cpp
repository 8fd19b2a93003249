/*
 * Runs the tool as a forked child and collects what it prints. The constructor makes one channel
 * per stream, a pipe or for stderr optionally a pseudo-terminal, and starts the child; the parent
 * keeps only the reading ends in Impl. wait() then drains both ends together until each has
 * closed, and only after that reaps the child for its exit code.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zelmo
{

    struct CliProcess::Impl
    {
        pid_t pid = -1;
        int outFd = -1, errFd = -1;

        // Does at most one read per call, and only after poll reported something, so a quiet
        // stream never holds up the other one. POLLHUP counts as readable because bytes may still
        // be waiting after the writer has gone.
        static void readSome (const pollfd& p, int& fd, std::string& into)
        {
            if (fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                return;

            char buffer[4096];
            const auto n = read (fd, buffer, sizeof (buffer));

            if (n > 0)
            {
                into.append (buffer, (size_t) n);
                return;
            }

            // Reached at end of stream or on a read error; a pseudo-terminal on Linux ends with
            // the error EIO rather than 0. The -1 makes poll skip this entry and lets the loop in
            // wait() finish.
            close (fd);
            fd = -1;
        }
    };

    CliProcess::CliProcess (const juce::StringArray& arguments, const juce::File& workingFolder,
                            const juce::String& configHome, bool errToTerminal)
        : impl (std::make_unique<Impl>())
    {
        int outPipe[2], errPipe[2];

        if (pipe (outPipe) != 0)
            return;

        if (errToTerminal ? openpty (&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0
                          : pipe (errPipe) != 0)
            return;

        std::vector<std::string> argv { ZELMO_CLI_PATH };

        for (const auto& a : arguments)
            argv.push_back (a.toStdString());

        impl->pid = fork();

        if (impl->pid == 0)
        {
            dup2 (outPipe[1], STDOUT_FILENO);
            dup2 (errPipe[1], STDERR_FILENO);
            close (outPipe[0]);
            close (errPipe[0]);

            if (const int devNull = open ("/dev/null", O_RDONLY); devNull >= 0)
                dup2 (devNull, STDIN_FILENO);

            if (workingFolder != juce::File() && chdir (workingFolder.getFullPathName().toRawUTF8()) != 0)
                _exit (127);

            if (configHome.isNotEmpty())
                setenv ("XDG_CONFIG_HOME", configHome.toRawUTF8(), 1);

            std::vector<char*> raw;

            for (auto& a : argv)
                raw.push_back (a.data());

            raw.push_back (nullptr);
            execv (raw[0], raw.data());
            // Reached only when execv failed. _exit skips the exit handlers and stdio buffers
            // copied from the parent.
            _exit (127);
        }

        // While the parent held a write end open, its reads would never see the end of the stream.
        close (outPipe[1]);
        close (errPipe[1]);
        impl->outFd = outPipe[0];
        impl->errFd = errPipe[0];
    }

    CliProcess::~CliProcess() = default;

    CliResult CliProcess::wait()
    {
        CliResult result;
        std::string out, err;

        while (impl->outFd >= 0 || impl->errFd >= 0)
        {
            pollfd fds[2] = { { impl->outFd, POLLIN, 0 }, { impl->errFd, POLLIN, 0 } };

            if (poll (fds, 2, -1) < 0)
                break;

            Impl::readSome (fds[0], impl->outFd, out);
            Impl::readSome (fds[1], impl->errFd, err);
        }

        int status = 0;

        // A child killed by a signal, or one never forked, leaves exitCode at -1.
        if (impl->pid > 0 && waitpid (impl->pid, &status, 0) == impl->pid && WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);

        result.out = juce::String::fromUTF8 (out.data(), (int) out.size());
        result.err = juce::String::fromUTF8 (err.data(), (int) err.size());
        return result;
    }
}
