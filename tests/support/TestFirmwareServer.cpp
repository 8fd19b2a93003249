#include "TestFirmwareServer.h"

#ifndef ZELMO_PYTHON3
 #error "ZELMO_PYTHON3 is set by tests/upgrader.cmake"
#endif

TestFirmwareServer::TestFirmwareServer (const juce::File& root, const juce::StringArray& switches)
    : requestLog (".log")
{
    juce::StringArray args { ZELMO_PYTHON3, getScript().getFullPathName(),
                             "--root", root.getFullPathName(),
                             "--port", "0",
                             "--log", requestLog.getFile().getFullPathName(),
                             "--exit-with-parent" };
    args.addArray (switches);

    if (! process.start (args, juce::ChildProcess::wantStdOut))
        return;

    // The first line on stdout is the port; read it a byte at a time, since a buffered
    // read would wait for more.
    juce::String line;
    char c = 0;

    while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line += c;

    port = line.trim().getIntValue();
}

TestFirmwareServer::~TestFirmwareServer()
{
    if (process.isRunning())
        process.kill();

    process.waitForProcessToFinish (5000);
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

ScopedTempFolder::ScopedTempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("zelmo_test_", {}, false))
{
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder()
{
    folder.deleteRecursively();
}
