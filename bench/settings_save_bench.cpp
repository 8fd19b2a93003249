// The settings written as edits happen, and only then: whether the editor writes its settings
// file at start-up or while idle (it must not), how often its message thread wakes while idle
// against a bare JUCE window, and how long after an edit (R, through xdotool) the edit is in
// the file (the goal: at most 2 s). Needs an X display and xdotool (make bench-release runs it
// under Xvfb); meaningful in a Release build.
#include <core/MappingSession.h>
#include <core/SettingsStore.h>
#include <model/Mapping.h>
#include <model/ModelIds.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Runs the editor as a child process on a throwaway settings folder and watches it from outside,
// through the settings file, /proc and xdotool. main first writes a settings file as an earlier
// run would leave it, then starts the editor, checks the file's change time, sends keys and polls
// the file's decoded content until each edit shows up. A Program object's scope is its child's
// lifetime, so the blocks in main decide which programs run at the same time. Every measurement
// waits for the window first, as keys and idle figures mean nothing before it is up.
extern char** environ;

using namespace zelmo;

namespace
{
    constexpr int edits = 5;
    constexpr int idleSeconds = 3;

    // Owns one child process, started by the constructor and killed by the destructor. A failed
    // start leaves pid at -1, which the other members tolerate.
    struct Program
    {
        Program (const char* path, const juce::File& folder)
        {
            std::vector<std::string> variables;

            // The inherited values are dropped, not just followed by new ones: with two entries of
            // the same name, a lookup commonly finds the first, and the child would use the real
            // user's settings.
            for (auto** v = environ; *v != nullptr; ++v)
            {
                const std::string entry (*v);

                if (entry.rfind ("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind ("XDG_RUNTIME_DIR=", 0) != 0)
                    variables.push_back (entry);
            }

            variables.push_back ("XDG_CONFIG_HOME=" + folder.getChildFile ("config").getFullPathName().toStdString());
            variables.push_back ("XDG_RUNTIME_DIR=" + folder.getChildFile ("runtime").getFullPathName().toStdString());
            folder.getChildFile ("runtime").createDirectory();
            // The XDG rules want the runtime folder open to its owner alone, whatever the umask
            // left.
            chmod (folder.getChildFile ("runtime").getFullPathName().toRawUTF8(), 0700);

            std::vector<char*> envp;

            // envp points into the strings of variables, so the list must be complete before this
            // loop and stay alive and unchanged until posix_spawn has returned.
            for (auto& v : variables)
                envp.push_back (v.data());

            envp.push_back (nullptr);
            char* argv[] = { const_cast<char*> (path), nullptr };
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

            // posix_spawn returns an error number and may leave pid undefined on failure, hence
            // the explicit -1.
            if (posix_spawn (&pid, path, &actions, nullptr, argv, envp.data()) != 0)
                pid = -1;

            posix_spawn_file_actions_destroy (&actions);
        }

        ~Program()
        {
            // The test matters beyond tidiness: kill with -1 would signal every process this user
            // may signal.
            if (pid > 0)
            {
                // SIGKILL leaves the editor no chance to save on exit, so whatever the file holds
                // was written while it ran. waitpid then reaps the child.
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        /** The main (message) thread's voluntary context switches: one per wake-up from a wait. */
        long mainThreadWakeUps() const
        {
            const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();

            for (const auto& line : juce::StringArray::fromLines (status))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

            return -1;
        }

        pid_t pid = -1;
    };

    juce::String output (const juce::StringArray& command)
    {
        // Blocks until the command closes its output. A command that can't start and one that
        // prints nothing both give an empty string.
        juce::ChildProcess process;
        return process.start (command) ? process.readAllProcessOutput().trim() : juce::String();
    }

    /** The id of the visible window with the title, waiting up to 20 s; empty when none came. */
    juce::String waitForWindow (const juce::String& title)
    {
        for (int i = 0; i < 200; ++i)
        {
            // xdotool takes the name as a regular expression; the anchors keep longer titles that
            // contain this one from matching.
            const auto ids = juce::StringArray::fromLines (output ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }));

            // The output can hold blank lines or error text as well as ids, so only a line made of
            // digits counts.
            for (const auto& id : ids)
                if (id.isNotEmpty() && id.containsOnly ("0123456789"))
                    return id;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        return {};
    }

    /** When the file last changed (ns), -1 when it is missing. */
    long long changedAt (const juce::File& file)
    {
        struct stat info {};

        if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return -1;

        return (long long) info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    }

    // Reads GTR button 1's value from the saved modes. Gives -1 when the file can't be read or the
    // control isn't there, which equals neither expected value, so a polling caller simply tries
    // again.
    int gtrValue (const juce::File& file)
    {
        const auto entries = SettingsStore::readEntries (file);

        if (! entries.has_value())
            return -1;

        const auto control = Mapping (juce::ValueTree::fromXml ((*entries)["modes"]).getChild (Mode::GTR)).getControlById (1);
        return control.isValid() ? (int) control[ModelIds::value] : -1;
    }

    // Stores the modes under the same key and in the same form as gtrValue reads them. The parent
    // folders are made first because nothing else has created them yet.
    void writeLastRun (const juce::File& file, int gtrButton1Value)
    {
        MappingSession lastRun;
        lastRun.setValue (1, gtrButton1Value);
        juce::StringPairArray entries;
        entries.set ("modes", lastRun.createSavedState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        const auto bytes = SettingsStore::toCompressedBinary (entries);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** Wake-ups per second of the program's message thread while it sits idle with its window up. */
    double idleWakeUpsPerSecond (const char* path, const juce::String& title, const juce::File& folder)
    {
        Program program (path, folder);

        if (waitForWindow (title).isEmpty())
            return -1.0;

        // Lets the work that follows the window's appearance settle before the first count.
        std::this_thread::sleep_for (std::chrono::seconds (1));
        const auto before = program.mainThreadWakeUps();
        std::this_thread::sleep_for (std::chrono::seconds (idleSeconds));
        // For example, counts of 1200 and 1230 over 3 s give 10 wake-ups per second.
        return (double) (program.mainThreadWakeUps() - before) / idleSeconds;
    }
}

int main()
{
    if (std::string (ZELMO_BUILD_TYPE) != "Release")
        std::printf ("settings_save_bench: a %s build; the goals are about Release builds (make bench-release)\n", ZELMO_BUILD_TYPE);

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || output ({ "xdotool", "version" }).isEmpty())
    {
        std::printf ("settings_save_bench: needs an X display and xdotool, not measured (make bench-release runs it under Xvfb)\n");
        return 0;
    }

    // Must match the editor's window title exactly, or each search runs until it times out.
    const juce::String title ("V-Larno Zelmo V1.03");
    const auto folder = juce::File::createTempFile ("zelmo-settings-bench");
    folder.createDirectory();
    // The config part is the folder that Program passes as XDG_CONFIG_HOME.
    const auto settingsFile = folder.getChildFile ("config/OrvexAudio/VLarno/VLarno.conf");

    // Start-up and idle: the file a last run left must stay untouched, and a first run writes none.
    writeLastRun (settingsFile, 60);
    // Taken after writeLastRun and before the editor starts, so a later difference comes from the
    // editor's run.
    const auto before = changedAt (settingsFile);
    int writesAtStart = 0, latencyFailures = 0;
    std::vector<double> latencies;

    {
        // This block ends the first editor before the next one starts: waitForWindow searches the
        // whole display by title and could otherwise find the old window.
        Program editor (ZELMO_APP_PATH, folder);
        const auto window = waitForWindow (title);

        if (window.isEmpty())
        {
            std::printf ("settings_save_bench: the editor showed no window\n");
            return 1;
        }

        std::this_thread::sleep_for (std::chrono::seconds (idleSeconds));
        writesAtStart += changedAt (settingsFile) != before ? 1 : 0;

        // Each edit: R puts GTR button 1 at its template (23); Escape on the reset's alert is its
        // Undo, back to 60.
        for (int i = 0; i < edits; ++i)
        {
            // The five rounds expect 23, 60, 23, 60, 23. Each differs from the value before it, so
            // the file's old content can't pass for the new edit.
            const auto expected = i % 2 == 0 ? 23 : 60;
            const auto target = i % 2 == 0 ? window : waitForWindow ("Reset Mapping");
            // The key goes to whichever window has the focus, so --sync waits for the focus to
            // arrive, before the clock starts.
            output ({ "xdotool", "windowfocus", "--sync", target });
            // Started before xdotool is launched, so its own running time and up to one 5 ms
            // polling step are part of the latency.
            const auto started = std::chrono::steady_clock::now();
            output ({ "xdotool", "key", "--clearmodifiers", i % 2 == 0 ? "r" : "Escape" });

            while (gtrValue (settingsFile) != expected
                   && std::chrono::steady_clock::now() - started < std::chrono::seconds (10))
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            if (gtrValue (settingsFile) == expected)
                latencies.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count());
            else
                ++latencyFailures;
        }
    }

    // No settings file is written here, which makes this a first run; Program creates the folder
    // along with its runtime folder.
    const auto fresh = folder.getChildFile ("fresh");
    const auto freshFile = fresh.getChildFile ("config/OrvexAudio/VLarno/VLarno.conf");

    {
        Program editor (ZELMO_APP_PATH, fresh);

        if (waitForWindow (title).isNotEmpty())
        {
            std::this_thread::sleep_for (std::chrono::seconds (idleSeconds));
            writesAtStart += freshFile.exists() ? 1 : 0;
        }
    }

    // The two programs run one after the other, each in its own folder, so neither disturbs the
    // other's count.
    const auto editorWakeUps = idleWakeUpsPerSecond (ZELMO_APP_PATH, title, folder.getChildFile ("idle-editor"));
    const auto bareWakeUps = idleWakeUpsPerSecond (ZELMO_BARE_WINDOW_PATH, "Bare Window", folder.getChildFile ("idle-bare"));
    folder.deleteRecursively();

    // Sorting puts the median in the middle (index 2 of 5) and the slowest edit last.
    std::sort (latencies.begin(), latencies.end());
    std::printf ("settings_save_bench: settings writes at start-up and in %d s idle: %d (goal 0; a last run's file and a first run)\n",
                 idleSeconds, writesAtStart);
    std::printf ("settings_save_bench: message thread wake-ups while idle: editor %.1f/s, bare JUCE window %.1f/s\n",
                 editorWakeUps, bareWakeUps);

    // With no successful edit there is no element to index or to call back() on.
    if (! latencies.empty())
        std::printf ("settings_save_bench: an edit in the file after %.0f ms (median of %d), at most %.0f ms (goal <= 2000 ms)%s\n",
                     latencies[latencies.size() / 2], (int) latencies.size(), latencies.back(),
                     latencyFailures > 0 ? "; some edits never reached the file" : "");
    // Missed goals show only in the printed figures, not in the exit code.
    return 0;
}
