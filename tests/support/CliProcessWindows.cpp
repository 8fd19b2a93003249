/*
 * Runs the tool at ZELMO_CLI_PATH as a Windows child process with a separate pipe for each output
 * stream. The constructor builds one quoted command line, starts the child and closes its own
 * copies of the write ends; wait() drains both pipes, then collects the exit code. A failed start
 * does not throw: its error code is kept in Impl and comes back as the text in err, with exitCode
 * still -1.
 */
#include "CliProcess.h"

#include <windows.h>

#include <string>
#include <thread>

namespace zelmo
{

    namespace
    {
        // The quoting that CommandLineToArgvW and the C runtime undo.
        std::wstring quoteArgument (const std::wstring& arg)
        {
            // An empty argument must still be quoted, or it would vanish from the child's argument
            // list.
            if (! arg.empty() && arg.find_first_of (L" \t\"") == std::wstring::npos)
                return arg;

            std::wstring quoted = L"\"";
            size_t backslashes = 0;

            for (auto c : arg)
            {
                if (c == L'\\')
                {
                    ++backslashes;
                    continue;
                }

                // Backslashes are literal unless a quote follows, so the run is held back until
                // the next character is known. Before a quote it is doubled plus one to escape the
                // quote: a\"b has one backslash and gets three.
                quoted.append (c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
                backslashes = 0;
                quoted += c;
            }

            quoted.append (backslashes * 2, L'\\');
            return quoted + L"\"";
        }

        void readAll (HANDLE pipe, std::string& into)
        {
            char buffer[4096];
            DWORD n = 0;

            while (ReadFile (pipe, buffer, sizeof (buffer), &n, nullptr) && n > 0)
                into.append (buffer, n);
        }
    }

    struct CliProcess::Impl
    {
        PROCESS_INFORMATION info {};
        HANDLE outRead = nullptr, errRead = nullptr;
        bool started = false;
        DWORD startError = 0;   // why the process could not be started, for the failing test to show
    };

    CliProcess::CliProcess (const juce::StringArray& arguments, const juce::File& workingFolder,
                            const juce::String&, bool)
        : impl (std::make_unique<Impl>())
    {
        SECURITY_ATTRIBUTES inherit { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        HANDLE outWrite = nullptr, errWrite = nullptr;

        if (! CreatePipe (&impl->outRead, &outWrite, &inherit, 0) || ! CreatePipe (&impl->errRead, &errWrite, &inherit, 0))
        {
            impl->startError = GetLastError();
            return;
        }

        // Both pipe ends were created inheritable; the child should get only the write ends.
        SetHandleInformation (impl->outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation (impl->errRead, HANDLE_FLAG_INHERIT, 0);
        const auto nul = CreateFileW (L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

        std::wstring commandLine = quoteArgument (juce::File (ZELMO_CLI_PATH).getFullPathName().toWideCharPointer());

        for (const auto& a : arguments)
            commandLine += L" " + quoteArgument (a.toWideCharPointer());

        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;

        const auto folder = workingFolder.getFullPathName();
        // CreateProcessW may modify the command line, so it needs this writable buffer.
        impl->started = CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        workingFolder != juce::File() ? folder.toWideCharPointer() : nullptr,
                                        &startup, &impl->info) != 0;

        // Read before the CloseHandle calls below, which could replace the last error.
        if (! impl->started)
            impl->startError = GetLastError();

        // Only the child holds the write ends now, so the reads end when it does.
        CloseHandle (outWrite);
        CloseHandle (errWrite);

        if (nul != INVALID_HANDLE_VALUE)
            CloseHandle (nul);
    }

    CliProcess::~CliProcess()
    {
        for (auto h : { impl->outRead, impl->errRead, impl->info.hProcess, impl->info.hThread })
            if (h != nullptr)
                CloseHandle (h);
    }

    CliResult CliProcess::wait()
    {
        CliResult result;

        if (! impl->started)
        {
            result.err = "the process could not be started: error " + juce::String ((int) impl->startError) + "\n";
            return result;
        }

        std::string out, err;
        // Both pipes are drained at once: read in turn, a child blocked on a full stderr pipe
        // would never end its stdout.
        std::thread errReader ([&] { readAll (impl->errRead, err); });
        readAll (impl->outRead, out);
        errReader.join();

        // The pipes can end before the process does, and until then the exit code would read as
        // STILL_ACTIVE (259).
        WaitForSingleObject (impl->info.hProcess, INFINITE);
        DWORD code = 0;

        if (GetExitCodeProcess (impl->info.hProcess, &code))
            result.exitCode = (int) code;
        else
            err += "GetExitCodeProcess failed with error " + std::to_string (GetLastError()) + "\n";

        result.out = juce::String::fromUTF8 (out.data(), (int) out.size());
        result.err = juce::String::fromUTF8 (err.data(), (int) err.size());
        return result;
    }
}
