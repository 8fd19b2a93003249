/*
 * Runs a program as a child process and collects its output through a pipe. The constructor
 * prepares arguments and environment, forks and executes; the parent keeps the pipe's read end.
 * waitForExit alternates between emptying the pipe and asking for the exit status, so a talkative
 * child cannot block on a full pipe while the test waits. The destructor kills and reaps a child
 * that is still unreaped.
 */
#pragma once

// A program started with its own environment (and, as root, another user's ids), whose pid
// the test can signal and whose exit status it can read: juce::ChildProcess offers neither.

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zelmo
{
    class SpawnedProcess
    {
    public:
        struct Options
        {
            std::vector<std::string> set;     // "NAME=value"
            std::vector<std::string> unset;   // "NAME"
            uid_t uid = (uid_t) -1;           // run as this user and group (the test must be root)
        };

        SpawnedProcess (const std::vector<std::string>& arguments, const Options& options)
        {
            // Prepared before the fork, since a child forked from a threaded process may do very
            // little before it executes. argv and envp point into these strings, which must
            // therefore stay unchanged until execve.
            auto environment = makeEnvironment (options);
            auto argumentCopies = arguments;
            std::vector<char*> argv, envp;

            for (auto& a : argumentCopies)
                argv.push_back (a.data());

            argv.push_back (nullptr);

            for (auto& e : environment)
                envp.push_back (e.data());

            envp.push_back (nullptr);

            int outputPipe[2];

            // On failure pid stays -1, so started() returns false.
            if (pipe (outputPipe) != 0)
                return;

            pid = fork();

            if (pid == 0)
            {
                dup2 (outputPipe[1], STDOUT_FILENO);
                dup2 (outputPipe[1], STDERR_FILENO);
                close (outputPipe[0]);

                // Groups go first and the user id last: after setuid the process would no longer
                // have the right to change its groups. A failure ends the child with 126 rather
                // than running the program with the wrong rights.
                if (options.uid != (uid_t) -1
                    && (setgroups (0, nullptr) != 0 || setgid ((gid_t) options.uid) != 0 || setuid (options.uid) != 0))
                    _exit (126);

                // Does no PATH search, so the first argument must be a path. It returns just on
                // failure, and _exit then skips the exit handlers inherited from the test.
                execve (argv[0], argv.data(), envp.data());
                _exit (127);
            }

            // Without this the parent would hold a write end itself and never see the end of the
            // output.
            close (outputPipe[1]);
            outputFd = outputPipe[0];
        }

        ~SpawnedProcess()
        {
            if (pid > 0 && ! exited)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }

            if (outputFd >= 0)
                close (outputFd);
        }

        bool started() const { return pid > 0; }
        pid_t getPid() const { return pid; }
        // Needs a started process that waitForExit has not yet reaped, as the pid is passed on
        // unchecked.
        void sendSignal (int signalNumber) const { kill (pid, signalNumber); }

        /** The exit status (128 + n when ended by signal n), or -1 when still running after timeoutMs. */
        int waitForExit (int timeoutMs = 15000)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

            while (! exited)
            {
                // Waits up to 20 ms for output, which also paces the loop.
                drainOutput (20);
                int status = 0;

                if (waitpid (pid, &status, WNOHANG) == pid)
                {
                    exited = true;
                    // Exit code 3 gives 3; an end by SIGKILL (9) gives 137.
                    exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                }
                else if (std::chrono::steady_clock::now() > end)
                {
                    return -1;
                }
            }

            // Fetches what the child wrote just before it ended.
            drainOutput (0);
            return exitStatus;
        }

        /** stdout and stderr together, as far as read. */
        const std::string& getOutput() { drainOutput (0); return output; }

        pid_t pid = -1;

    private:
        static std::vector<std::string> makeEnvironment (const Options& options)
        {
            std::vector<std::string> environment;

            for (auto** entry = environ; *entry != nullptr; ++entry)
            {
                const std::string text (*entry);
                const auto name = text.substr (0, text.find ('='));
                bool dropped = false;

                for (const auto& other : options.unset)
                    dropped = dropped || name == other;

                // Comparing with the "=" included keeps similar names apart: setting "HOMEDIR=x"
                // does not drop HOME. Inherited entries that are set anew go, so no name appears
                // twice.
                for (const auto& other : options.set)
                    dropped = dropped || other.rfind (name + "=", 0) == 0;

                if (! dropped)
                    environment.push_back (text);
            }

            environment.insert (environment.end(), options.set.begin(), options.set.end());
            return environment;
        }

        void drainOutput (int waitMs)
        {
            if (outputFd < 0)
            {
                // With the pipe closed, sleeping keeps waitForExit from spinning.
                std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
                return;
            }

            pollfd entry { outputFd, POLLIN, 0 };

            while (poll (&entry, 1, waitMs) > 0)
            {
                char buffer[4096];
                const auto n = read (outputFd, buffer, sizeof (buffer));

                // End of output or a read error: the descriptor is closed and marked so that later
                // calls skip it.
                if (n <= 0)
                {
                    close (outputFd);
                    outputFd = -1;
                    return;
                }

                output.append (buffer, (size_t) n);
                // The wait applies to the first chunk; after that, just what is ready is read.
                waitMs = 0;
            }
        }

        int outputFd = -1;
        bool exited = false;
        int exitStatus = -1;
        std::string output;
    };
}
