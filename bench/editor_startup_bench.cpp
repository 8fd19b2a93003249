// The editor's start-up against a bare JUCE window built with the same flags: the median time
// from starting the program to the X server mapping its first window, the processor time its
// threads had used by then (which the machine's load changes far less than the wall time),
// and the resident memory at that moment. Each program starts many times, alternately, with
// fresh settings and runtime folders, and is killed once its window shows. Needs an X display
// (make bench-release runs it under Xvfb); meaningful in a Release build.
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


extern char** environ;

namespace
{
    constexpr int runs = 40;
    constexpr int mapTimeoutMs = 20000;

    struct Start
    {
        double ms = -1.0;       // to the first map; negative when it never came
        double cpuMs = -1.0;    // the process's threads on a processor until then
        long rssKb = -1;
    };

    /** The time all the process's threads have run, from the scheduler's own count (ns). */
    double readCpuMs (pid_t pid)
    {
        const auto tasks = "/proc/" + std::to_string (pid) + "/task";
        auto* folder = opendir (tasks.c_str());

        if (folder == nullptr)
            return -1.0;

        double total = 0.0;

        while (auto* entry = readdir (folder))
        {
            if (entry->d_name[0] == '.')
                continue;

            std::ifstream schedstat (tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0.0;

            if (schedstat >> ns)
                total += ns / 1.0e6;
        }

        closedir (folder);
        return total;
    }

    long readRssKb (pid_t pid)
    {
        std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::strtol (line.c_str() + 6, nullptr, 10);

        return -1;
    }

    /** The environment of a first start: settings and runtime folders of its own, no scale. */
    std::vector<std::string> makeEnvironment (const std::string& folder)
    {
        std::vector<std::string> variables;

        for (auto** v = environ; *v != nullptr; ++v)
        {
            const std::string entry (*v);

            if (entry.rfind ("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind ("XDG_RUNTIME_DIR=", 0) != 0
                && entry.rfind ("GDK_SCALE=", 0) != 0)
                variables.push_back (entry);
        }

        variables.push_back ("XDG_CONFIG_HOME=" + folder + "/config");
        variables.push_back ("XDG_RUNTIME_DIR=" + folder + "/runtime");
        return variables;
    }

    /** One start, timed to the first top-level window the server maps. */
    Start timeOneStart (Display* display, const char* program, const std::string& folder)
    {
        mkdir (folder.c_str(), 0700);
        mkdir ((folder + "/config").c_str(), 0700);
        mkdir ((folder + "/runtime").c_str(), 0700);

        auto variables = makeEnvironment (folder);
        std::vector<char*> envp;

        for (auto& v : variables)
            envp.push_back (v.data());

        envp.push_back (nullptr);
        char* argv[] = { const_cast<char*> (program), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        // Events from an earlier run must not count for this one.
        XSync (display, True);

        Start result;
        pid_t pid = 0;
        const auto started = std::chrono::steady_clock::now();
        const auto spawned = posix_spawn (&pid, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
            return result;

        const auto elapsedMs = [&started]
        {
            return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        };

        while (result.ms < 0.0 && elapsedMs() < mapTimeoutMs)
        {
            if (XPending (display) == 0)
            {
                pollfd entry { ConnectionNumber (display), POLLIN, 0 };
                poll (&entry, 1, 100);
                continue;
            }

            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow (display))
            {
                result.ms = elapsedMs();
                result.cpuMs = readCpuMs (pid);
                result.rssKb = readRssKb (pid);
            }
        }

        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        return result;
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    double loadAverage()
    {
        double load[1] {};
        return getloadavg (load, 1) == 1 ? load[0] : -1.0;
    }
}

int main()
{
    if (std::string (ZELMO_BUILD_TYPE) != "Release")
        std::printf ("editor_startup_bench: a %s build; the goals are about Release builds (make bench-release)\n", ZELMO_BUILD_TYPE);

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::printf ("editor_startup_bench: no X display, not measured (make bench-release runs it under Xvfb)\n");
        return 0;
    }

    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);

    char folderTemplate[] = "/tmp/zelmo-editor-bench-XXXXXX";

    if (mkdtemp (folderTemplate) == nullptr)
        return 1;

    const std::string folder (folderTemplate);
    const char* programs[] = { ZELMO_APP_PATH, ZELMO_BARE_WINDOW_PATH };
    std::vector<double> times[2], cpu[2], rss[2];
    const auto loadBefore = loadAverage();

    // The first starts warm the page cache and the dynamic loader's caches.
    for (int i = 0; i < runs + 2; ++i)
    {
        for (int p = 0; p < 2; ++p)
        {
            const auto start = timeOneStart (display, programs[p], folder + "/" + std::to_string (i * 2 + p));

            if (start.ms < 0.0)
            {
                std::printf ("editor_startup_bench: %s showed no window\n", programs[p]);
                return 1;
            }

            if (i >= 2)
            {
                times[p].push_back (start.ms);
                cpu[p].push_back (start.cpuMs);
                rss[p].push_back ((double) start.rssKb);
            }
        }
    }

    XCloseDisplay (display);
    [[maybe_unused]] const auto removed = std::system (("rm -rf '" + folder + "'").c_str());

    const auto editorMs = median (times[0]), bareMs = median (times[1]);
    const auto editorCpu = median (cpu[0]), bareCpu = median (cpu[1]);
    const auto editorRss = median (rss[0]), bareRss = median (rss[1]);

    std::printf ("editor_startup_bench: vlarno-zelmo %.1f ms to its first window, bare JUCE window %.1f ms (median of %d): "
                 "%.2f x (goal <= 1.1 x)\n", editorMs, bareMs, runs, editorMs / bareMs);
    std::printf ("editor_startup_bench: processor time until then %.1f ms against %.1f ms: %.2f x\n",
                 editorCpu, bareCpu, editorCpu / bareCpu);
    std::printf ("editor_startup_bench: resident memory then %.1f MB against %.1f MB: %.2f x; load average %.1f to %.1f\n",
                 editorRss / 1024.0, bareRss / 1024.0, editorRss / bareRss, loadBefore, loadAverage());
    return 0;
}
