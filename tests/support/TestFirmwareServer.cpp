#include "TestFirmwareServer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace zelmo
{

#ifndef ZELMO_PYTHON3
     #error "ZELMO_PYTHON3 is set by tests/upgrader.cmake"
#endif

    TestFirmwareServer::TestFirmwareServer (const juce::File& root, const juce::StringArray& switches)
        : requestLog (".log")
    {
        juce::StringArray args { getScript().getFullPathName(),
                                 "--root", root.getFullPathName(),
                                 "--port", "0",
                                 "--log", requestLog.getFile().getFullPathName(),
                                 "--exit-with-parent" };
        args.addArray (switches);

       #if JUCE_WINDOWS
        // Under Wine the Linux interpreter is out of reach: the broker that the test run started
        // (tests/fixtures/server_broker.py) starts the server and stops it when we hang up.
        args.remove (0);
        const auto brokerPort = juce::SystemStats::getEnvironmentVariable ("ZELMO_SERVER_BROKER_PORT", {}).getIntValue();
        broker = std::make_unique<juce::StreamingSocket>();

        if (brokerPort <= 0 || ! broker->connect ("127.0.0.1", brokerPort, 5000))
        {
            ADD_FAILURE() << "no test firmware server broker: run the tests through windows/run-tests.sh";
            return;
        }

        const auto request = args.joinIntoString ("\t") + "\n";
        broker->write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
       #else
        args.insert (0, ZELMO_PYTHON3);

        if (! process.start (args, juce::ChildProcess::wantStdOut))
            return;
       #endif

        // The first line is the port; read it a byte at a time, since a buffered read would wait for more.
        juce::String line;
        char c = 0;

        while (readServerOutput (&c) && c != '\n')
            line += c;

        port = line.trim().getIntValue();
    }

    bool TestFirmwareServer::readServerOutput (char* c)
    {
       #if JUCE_WINDOWS
        return broker->read (c, 1, true) == 1;
       #else
        return process.readProcessOutput (c, 1) == 1;
       #endif
    }

    TestFirmwareServer::~TestFirmwareServer()
    {
       #if JUCE_WINDOWS
        if (broker != nullptr)
            broker->close();
       #else
        if (process.isRunning())
            process.kill();

        process.waitForProcessToFinish (5000);
       #endif
    }

    juce::String TestFirmwareServer::getBaseUrl (const juce::String& behaviour) const
    {
        auto url = "http://127.0.0.1:" + juce::String (port) + "/";
        return behaviour.isEmpty() ? url : url + behaviour.trimCharactersAtEnd ("/") + "/";
    }

    juce::StringArray TestFirmwareServer::getRequests() const
    {
        juce::StringArray requests;

        for (auto& line : juce::StringArray::fromLines (requestLog.getFile().loadFileAsString()))
            if (line.startsWith ("GET "))
                requests.add (line.substring (4));

        return requests;
    }

    juce::File TestFirmwareServer::getScript()
    {
        return juce::File (ZELMO_TEST_FIXTURES).getChildFile ("firmware_server.py");
    }

    // A random name: the next free numbered name is the same for two test processes started
    // together (CTest runs two at once), and the first to finish deleted the other's files.
    ScopedTempFolder::ScopedTempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("zelmo_test_" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ScopedTempFolder::~ScopedTempFolder()
    {
        folder.deleteRecursively();
    }

    juce::String firmwareIndexEntry (int pid, const juce::String& name, const juce::String& version,
                                     const juce::String& fw, const juce::MemoryBlock& image)
    {
        juce::XmlElement entry ("firmware");
        entry.setAttribute ("pid", pid);
        entry.setAttribute ("name", name);
        entry.setAttribute ("version", version);
        entry.setAttribute ("fw", fw);

        if (image.getSize() > 0)
        {
            entry.setAttribute ("size", juce::String ((juce::int64) image.getSize()));
            entry.setAttribute ("sha256", juce::SHA256 (image.getData(), image.getSize()).toHexString().toLowerCase());
        }

        return entry.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    }
}
