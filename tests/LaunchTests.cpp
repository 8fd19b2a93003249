// What the editor does before it opens a window: --version, no display, the per-user lock
// and hand-over (in-process, on temporary folders).
#include <gtest/gtest.h>

#include <app/InstanceHandover.h>

#include "support/SpawnedProcess.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace zelmo;

namespace
{
    /** A display number nothing listens on. */
    juce::String unusedDisplay()
    {
        // Tries numbers upwards without an upper bound and takes the first with neither a socket
        // nor a lock file: if 93 has either and 94 has none, the result is ":94". Nothing is
        // reserved, so the number is only free at the moment of looking.
        for (int n = 93;; ++n)
            if (! juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists() && ! juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
                return ":" + juce::String (n);
    }
}

TEST (LaunchTest, VersionPrintsTheProjectVersionAndOpensNoWindow)
{
    for (const auto* option : { "--version", "-V" })
    {
        SCOPED_TRACE (option);
        // No display at all: a window could not even be tried.
        SpawnedProcess app ({ ZELMO_APP_PATH, option }, { {}, { "DISPLAY" } });
        EXPECT_EQ (app.waitForExit(), 0);
        // The whole output is compared, so one extra line, such as a warning, fails the test as
        // well.
        EXPECT_EQ (app.getOutput(), std::string ("vlarno-zelmo ") + ZELMO_PROJECT_VERSION + "\n");
    }
}

namespace
{
    struct ArgumentCase
    {
        // Without the program's own path, which expectOutcomes puts in front.
        std::vector<std::string> arguments;
        std::string output;
        int exitCode;
    };

    /** Runs the program with each case's arguments (the display there, so that a window opening
        anyway would show) and checks its exit code and output; the runtime folder is returned. */
    juce::File expectOutcomes (const std::string& program, const std::vector<ArgumentCase>& cases)
    {
        // createTempFile only picks an unused name and creates nothing, so the folder has to be
        // made as a second step.
        const auto runtime = juce::File::createTempFile ("zelmo-runtime");
        runtime.createDirectory();
        // Set explicitly because the mode of a new folder depends on the umask, and a runtime
        // folder that others may enter is passed over for the fallback.
        chmod (runtime.getFullPathName().toRawUTF8(), 0700);

        // All cases share the one folder, so a file left by any of them is still there for the
        // caller to find.
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.output);
            auto arguments = c.arguments;
            arguments.insert (arguments.begin(), program);

            // The first list is set in the child's environment and the second, empty here, is
            // removed from it.
            SpawnedProcess app (arguments, { { "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString() }, {} });
            EXPECT_EQ (app.waitForExit(), c.exitCode);
            EXPECT_EQ (app.getOutput(), c.output);
        }

        // The folder still exists on return; deleting it is left to the caller.
        return runtime;
    }
}

TEST (LaunchTest, UnknownArgumentsAreAOneLineUsageErrorWithExit2)
{
    // Starts with the semicolon because it is appended straight to the message about the argument.
    const auto usage = std::string ("; usage: vlarno-zelmo [--version | --help]\n");

    // With several unknown arguments the first one is named: "-x --bogus" complains about '-x'. An
    // empty argument is shown in double quotes, the others in single ones.
    const auto runtime = expectOutcomes (ZELMO_APP_PATH, {
        { { "--bogus" }, "vlarno-zelmo: unknown argument '--bogus'" + usage, 2 },
        { { "-x", "--bogus" }, "vlarno-zelmo: unknown argument '-x'" + usage, 2 },
        { { "live.zelmo" }, "vlarno-zelmo: unknown argument 'live.zelmo'" + usage, 2 },
        { { "--version=2" }, "vlarno-zelmo: unknown argument '--version=2'" + usage, 2 },
        { { "" }, "vlarno-zelmo: unknown argument \"\"" + usage, 2 },
        // As with zelmo, --version and --help answer whatever else is on the line.
        { { "--bogus", "-V" }, std::string ("vlarno-zelmo ") + ZELMO_PROJECT_VERSION + "\n", 0 },
        { { "--device-log", "log.jsonl" }, "vlarno-zelmo: unknown argument '--device-log'" + usage, 2 },   // the demo's only
    });

    // Has to be checked before the folder is deleted, since afterwards it would hold whatever the
    // program had done.
    EXPECT_FALSE (runtime.getChildFile ("vlarno-zelmo.lock").exists()) << "the instance lock was not even tried";
    runtime.deleteRecursively();
}

TEST (LaunchTest, TheDemoTakesADeviceLogFileAndSaysWhenItsValueIsMissing)
{
    // No leading semicolon here, because the --help case prints this text at the very start of its
    // output.
    const auto usage = std::string ("usage: zelmo-demo [--version | --help] [--device-log FILE]");

    // The word after --device-log is consumed as its value: in the second case log.jsonl passes
    // and '--bogus' is the first unknown argument. In the third, --help still answers with exit
    // code 0 after a complete option.
    expectOutcomes (ZELMO_DEMO_PATH, {
        { { "--device-log" }, "zelmo-demo: --device-log needs a value; " + usage + "\n", 2 },
        { { "--device-log", "log.jsonl", "--bogus" }, "zelmo-demo: unknown argument '--bogus'; " + usage + "\n", 2 },
        { { "--device-log", "log.jsonl", "--help" }, usage + "\nStarts the V-Larno Zelmo editor, or brings this user's running one to the front.\n", 0 },
    }).deleteRecursively();
}

TEST (LaunchTest, WithoutADisplayOneLineAndExit1)
{
    const auto display = unusedDisplay();

    // An unset DISPLAY and an empty one must give the same line; a display that is named but
    // cannot be reached gets a line quoting that name.
    const struct { std::vector<std::string> set, unset; juce::String line; } cases[] = {
        { {}, { "DISPLAY" }, "vlarno-zelmo: no display: set DISPLAY" },
        { { "DISPLAY=" }, {}, "vlarno-zelmo: no display: set DISPLAY" },
        { { "DISPLAY=" + display.toStdString() }, {}, "vlarno-zelmo: cannot open display '" + display + "'" },
    };

    const auto runtime = juce::File::createTempFile ("zelmo-runtime");
    runtime.createDirectory();
    chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        // A copy, as the cases are const and each run needs the runtime folder added to its own
        // variables.
        auto set = c.set;
        set.push_back ("XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString());

        SpawnedProcess app ({ ZELMO_APP_PATH }, { set, c.unset });
        // Exit code 1 sets a missing display apart from a usage error, which exits with 2.
        EXPECT_EQ (app.waitForExit(), 1);
        EXPECT_EQ (app.getOutput(), (c.line + "\n").toStdString());
    }

    runtime.deleteRecursively();
}

//==============================================================================
namespace
{
    // Gives each test its own temporary and runtime folder through the environment. The fields are
    // initialised before the constructor's body runs, so both names are picked in the usual
    // temporary folder, before TMPDIR is changed.
    struct RuntimeFolders : ::testing::Test
    {
        RuntimeFolders()
        {
            temp.createDirectory();
            runtime.createDirectory();
            chmod (runtime.getFullPathName().toRawUTF8(), 0700);
            setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
        }

        ~RuntimeFolders() override
        {
            unsetenv ("TMPDIR");
            unsetenv ("XDG_RUNTIME_DIR");
            // The handovers a test keeps as local variables are destroyed before the fixture, so
            // their files are no longer in use when the folders go.
            temp.deleteRecursively();
            runtime.deleteRecursively();
        }

        const juce::File temp = juce::File::createTempFile ("zelmo-tmpdir");
        const juce::File runtime = juce::File::createTempFile ("zelmo-runtime");
        // Only a path at this point, nothing is created. It must match the name getRuntimeFolder
        // builds under TMPDIR, for instance vlarno-zelmo-1000 for user id 1000.
        const juce::File fallback = temp.getChildFile ("vlarno-zelmo-" + juce::String ((int) getuid()));
    };

    /** Hands the command line over on a thread of its own while this, the message thread,
        turns its loop, as the running instance's does. */
    bool sendWhileTheLoopTurns (const InstanceHandover& sender, const juce::String& commandLine)
    {
        // -1 while the sender is still busy, then 1 for taken or 0 for not taken.
        std::atomic<int> sent { -1 };
        std::thread sending ([&] { sent = sender.sendToRunningInstance (commandLine) ? 1 : 0; });

        // The receiver's callback runs from this loop. Calling sendToRunningInstance directly on
        // this thread would block the loop and the callback could not answer.
        while (sent < 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        sending.join();
        // A little longer, so that a message still in the queue reaches the receiver before the
        // caller looks at what came.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return sent == 1;
    }

    // Uses lstat, so a link is judged itself and not its target. The mask leaves the permission
    // bits only: 0100600 becomes 0600. A missing file gives -1, which equals no mode.
    int modeOf (const juce::File& f)
    {
        struct stat info {};
        return lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    }
}

TEST_F (RuntimeFolders, OnlyAPrivateFolderOfOursHoldsTheLock)
{
    EXPECT_EQ (InstanceHandover::getRuntimeFolder(), runtime);

    // A runtime folder others may enter is not used; the fallback is made private.
    chmod (runtime.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (InstanceHandover::getRuntimeFolder(), fallback);
    EXPECT_EQ (modeOf (fallback), 0700);

    // A missing variable leads to the same place as an unsuitable folder.
    unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_EQ (InstanceHandover::getRuntimeFolder(), fallback);

    // A fallback someone else prepared: open to others, or a link to a private folder.
    fallback.deleteRecursively();
    fallback.createDirectory();
    // The chmod is needed because the umask would normally strip write access for others from a
    // new folder.
    chmod (fallback.getFullPathName().toRawUTF8(), 0777);
    // An existing fallback that is open to others is refused with an empty File, not tightened and
    // used.
    EXPECT_EQ (InstanceHandover::getRuntimeFolder(), juce::File());

    fallback.deleteRecursively();
    ASSERT_EQ (symlink (runtime.getFullPathName().toRawUTF8(), fallback.getFullPathName().toRawUTF8()), 0);
    // The link's target is made private again, so the link itself is the only ground left for
    // refusing it.
    chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    EXPECT_EQ (InstanceHandover::getRuntimeFolder(), juce::File());
    // With no usable folder there is nowhere to put a lock; the claim reports that as a result of
    // its own, neither first nor taken.
    EXPECT_EQ (InstanceHandover ("vlarno-zelmo").claim(), InstanceHandover::Claim::unguarded);

    // Giving a folder to another user takes root's rights, so this part is skipped for ordinary
    // users.
    if (geteuid() == 0)
    {
        // Removes the link and not the runtime folder it points to.
        fallback.deleteFile();
        fallback.createDirectory();
        chmod (fallback.getFullPathName().toRawUTF8(), 0700);
        // The mode is already 0700, which leaves the owner as the only reason to refuse.
        ASSERT_EQ (chown (fallback.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_EQ (InstanceHandover::getRuntimeFolder(), juce::File()) << "another user's folder";
    }
}

TEST_F (RuntimeFolders, SecondClaimHandsItsCommandLineToTheFirst)
{
    InstanceHandover first ("vlarno-zelmo");
    ASSERT_EQ (first.claim(), InstanceHandover::Claim::first);
    EXPECT_EQ (InstanceHandover::getClaimed(), &first);
    EXPECT_EQ (modeOf (runtime.getChildFile ("vlarno-zelmo.lock")), 0600);

    juce::StringArray received;
    // The returned true is what makes the sender's call report the command line as taken.
    first.listen ([&] (const juce::String& commandLine) { received.add (commandLine); return true; });

    InstanceHandover second ("vlarno-zelmo");
    // Both objects live in this one process, so the lock has to keep objects apart and not just
    // processes.
    EXPECT_EQ (second.claim(), InstanceHandover::Claim::taken);

    // Taken means handled on the first one's message thread, so that loop turns meanwhile.
    const auto sent = sendWhileTheLoopTurns (second, "--from-second \"a b\"");
    EXPECT_TRUE (sent);
    // The text arrives once and as a single string, with its inner quotes and spaces unchanged.
    EXPECT_EQ (received, juce::StringArray ("--from-second \"a b\""));

    // The demo has a lock of its own.
    InstanceHandover demo ("zelmo-demo");
    EXPECT_EQ (demo.claim(), InstanceHandover::Claim::first);
}

TEST_F (RuntimeFolders, AStoppedHandOverTakesNothingMoreAndLeavesNoSocket)
{
    InstanceHandover first ("vlarno-zelmo");
    ASSERT_EQ (first.claim(), InstanceHandover::Claim::first);
    juce::StringArray received;
    first.listen ([&] (const juce::String& commandLine) { received.add (commandLine); return true; });

    // Quitting: from here on a new start must not be swallowed.
    first.stop();
    // stop() removes the socket but keeps the lock, so the two are checked separately here and
    // below.
    EXPECT_FALSE (runtime.getChildFile ("vlarno-zelmo.sock").exists());

    InstanceHandover second ("vlarno-zelmo");
    EXPECT_EQ (second.claim(), InstanceHandover::Claim::taken) << "the lock is held to the end";
    EXPECT_FALSE (sendWhileTheLoopTurns (second, "--late"));
    // The helper turned the loop for a moment after the send failed, so a late delivery would have
    // shown up here.
    EXPECT_TRUE (received.isEmpty());
}

TEST_F (RuntimeFolders, AHandOverTheReceiverRefusesIsNotTaken)
{
    // An editor asked to quit, whose socket still listens until its shut-down closes it.
    InstanceHandover first ("vlarno-zelmo");
    ASSERT_EQ (first.claim(), InstanceHandover::Claim::first);
    int asked = 0;
    first.listen ([&asked] (const juce::String&) { ++asked; return false; });

    InstanceHandover second ("vlarno-zelmo");
    EXPECT_FALSE (sendWhileTheLoopTurns (second, "--after-quit"));
    // At least once and not exactly once, as the test does not fix how often a sender may try.
    EXPECT_GE (asked, 1) << "it reached the receiver, which left it untaken";
}

TEST_F (RuntimeFolders, AStartWhoseHandOverIsNotTakenWaitsForTheLockAndStartsItself)
{
    // Held by pointer so that another thread can end it while this one is waiting in
    // claimOrHandOver.
    auto first = std::make_unique<InstanceHandover> ("vlarno-zelmo");
    ASSERT_EQ (first->claim(), InstanceHandover::Claim::first);
    first->listen ([] (const juce::String&) { return true; });
    // Listening and then stopping leaves the state needed here: the lock is held but nobody takes
    // a hand-over.
    first->stop();

    // The first one ends a moment later, its settings written.
    std::thread ending ([&first] { juce::Thread::sleep (300); first.reset(); });

    InstanceHandover second ("vlarno-zelmo");
    juce::String whyNot;
    // The first attempt finds the lock taken and no one to hand over to. The default waiting time
    // must outlast the 300 ms until the first one is destroyed.
    EXPECT_EQ (second.claimOrHandOver ("", whyNot), InstanceHandover::Claim::first) << whyNot;
    ending.join();

    // The second one never called listen(), so it is the successful claim that creates the socket.
    EXPECT_TRUE (runtime.getChildFile ("vlarno-zelmo.sock").exists());
    EXPECT_EQ (InstanceHandover::getClaimed(), &second);
}

TEST_F (RuntimeFolders, AStartThatNeitherHandsOverNorGetsTheLockSaysWhy)
{
    // A first instance that holds the lock and never answers (hung, or stopped in a debugger).
    InstanceHandover first ("vlarno-zelmo");
    // Neither listen() nor a message loop follows, so the lock is held while no hand-over gets an
    // answer.
    ASSERT_EQ (first.claim(), InstanceHandover::Claim::first);

    InstanceHandover second ("vlarno-zelmo");
    juce::String whyNot;
    // Passes 500 in place of the default, so the test need not sit through the usual wait.
    EXPECT_EQ (second.claimOrHandOver ("", whyNot, 500), InstanceHandover::Claim::refused);
    EXPECT_TRUE (whyNot.contains ("did not answer")) << whyNot;
    // The message has to name the lock file, so that the user can see what is in the way.
    EXPECT_TRUE (whyNot.contains (runtime.getChildFile ("vlarno-zelmo.lock").getFullPathName())) << whyNot;
}

// The lock belongs to the settings file: two starts that share one but not a runtime folder
// (su, sudo -u, some ssh sessions) never both run; the second says which editor holds it.
TEST_F (RuntimeFolders, OneSettingsFileHasOneEditorWhateverTheRuntimeFolders)
{
    // The config folder does not exist yet, so a successful claim has to create it along with the
    // lock file.
    const auto settingsLock = temp.getChildFile ("config/VLarno.conf.lock");
    InstanceHandover first ("vlarno-zelmo", settingsLock);
    ASSERT_EQ (first.claim(), InstanceHandover::Claim::first);
    EXPECT_EQ (modeOf (settingsLock), 0600);

    const auto otherRuntime = juce::File::createTempFile ("zelmo-other-runtime");
    otherRuntime.createDirectory();
    chmod (otherRuntime.getFullPathName().toRawUTF8(), 0700);
    // From here on a new handover looks in a different runtime folder, where the first one's
    // socket is not to be found. The settings lock is all the two still share.
    setenv ("XDG_RUNTIME_DIR", otherRuntime.getFullPathName().toRawUTF8(), 1);

    InstanceHandover second ("vlarno-zelmo", settingsLock);
    juce::String whyNot;
    EXPECT_EQ (second.claimOrHandOver ("", whyNot, 500), InstanceHandover::Claim::refused);
    // The holder is named by process id, which is the test's own because both handovers live in
    // it.
    EXPECT_TRUE (whyNot.contains ("another editor (process " + juce::String ((int) getpid()) + ")")) << whyNot;
    EXPECT_TRUE (whyNot.contains (settingsLock.getFullPathName())) << whyNot;

    // Another settings file is another editor's to run.
    InstanceHandover third ("vlarno-zelmo", temp.getChildFile ("other-config/VLarno.conf.lock"));
    // The refused second one still exists and has the same name and runtime folder, so this works
    // only if a refused start keeps nothing that blocks another.
    EXPECT_EQ (third.claim(), InstanceHandover::Claim::first);
    otherRuntime.deleteRecursively();
}

TEST_F (RuntimeFolders, ASenderThatStallsCannotHoldUpTheNextHandOver)
{
    InstanceHandover first ("vlarno-zelmo");
    ASSERT_EQ (first.claim(), InstanceHandover::Claim::first);
    juce::StringArray received;
    first.listen ([&] (const juce::String& commandLine) { received.add (commandLine); return true; });

    // Connects and trickles a byte now and then, for longer than any hand-over may take.
    std::atomic<bool> stopTrickling { false };
    std::thread trickler ([this, &stopTrickling]
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = runtime.getChildFile ("vlarno-zelmo.sock").getFullPathName().toStdString();
        // Copies the characters without a terminator, which the zero-filled address supplies; the
        // path therefore has to be shorter than sun_path.
        std::copy (path.begin(), path.end(), address.sun_path);
        const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (connect (fd, (const sockaddr*) &address, sizeof (address)) == 0)
        {
            // At most 100 bytes, 100 ms apart, so about ten seconds. MSG_NOSIGNAL turns a
            // connection closed by the receiver into a failed send that ends the loop, where
            // SIGPIPE would end the whole test process.
            for (int i = 0; i < 100 && ! stopTrickling && send (fd, "x", 1, MSG_NOSIGNAL) == 1; ++i)
                juce::Thread::sleep (100);
        }

        ::close (fd);
    });

    // Gives the trickler time to connect first, so that the next hand-over really arrives behind a
    // stalled one.
    juce::Thread::sleep (200);
    InstanceHandover second ("vlarno-zelmo");
    EXPECT_TRUE (sendWhileTheLoopTurns (second, "--next"));
    EXPECT_TRUE (received.contains ("--next")) << received.joinIntoString ("|");
    EXPECT_FALSE (received.contains ("xxx")) << "a hand-over cut off at its deadline is dropped";

    // Set before the join, which could otherwise wait for the rest of the ten seconds.
    stopTrickling = true;
    trickler.join();
}

TEST_F (RuntimeFolders, LockIsFreeOnceTheHolderEnds)
{
    {
        // The inner scope ends the holder through its destructor alone, without a call to stop().
        InstanceHandover first ("vlarno-zelmo");
        ASSERT_EQ (first.claim(), InstanceHandover::Claim::first);
        EXPECT_TRUE (runtime.getChildFile ("vlarno-zelmo.sock").exists());
    }

    EXPECT_FALSE (runtime.getChildFile ("vlarno-zelmo.sock").exists());
    // The destructor must also clear the pointer to the claimed instance, or it would point to a
    // destroyed object.
    EXPECT_EQ (InstanceHandover::getClaimed(), nullptr);

    InstanceHandover next ("vlarno-zelmo");
    // The same name can be claimed again within the same process, so the lock does not last until
    // the process exits.
    EXPECT_EQ (next.claim(), InstanceHandover::Claim::first);
}
