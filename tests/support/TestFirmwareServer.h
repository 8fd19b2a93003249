#pragma once

#include <juce_core/juce_core.h>

namespace zelmo
{
    /** Runs tests/fixtures/firmware_server.py on a free port of 127.0.0.1 for as long as the
        object lives. The server serves the root folder; its misbehaviour is picked per request
        by leading path segments (see getBaseUrl and the top of the script) or for every request
        by switches such as "--status", "404". */
    class TestFirmwareServer
    {
    public:
        explicit TestFirmwareServer (const juce::File& root, const juce::StringArray& switches = {});
        ~TestFirmwareServer();

        /** False when the server could not be started. */
        bool isRunning() const noexcept { return port > 0; }
        int getPort() const noexcept { return port; }

        /** "http://127.0.0.1:PORT/", with the behaviour segments (e.g. "status/404") and a slash
            after them when given. */
        juce::String getBaseUrl (const juce::String& behaviour = {}) const;

        /** The request paths so far, in order ("/firmware.xml", ...). */
        juce::StringArray getRequests() const;

        static juce::File getScript();

    private:
        bool readServerOutput (char*);

       #if JUCE_WINDOWS
        std::unique_ptr<juce::StreamingSocket> broker;
       #else
        juce::ChildProcess process;
       #endif
        juce::TemporaryFile requestLog;
        int port = 0;

        JUCE_DECLARE_NON_COPYABLE (TestFirmwareServer)
    };

    /** One index entry as the test server's indexes write it: pid, name, version, fw and, for
        the image it names, its "size" and "sha256" (an empty image: neither). */
    juce::String firmwareIndexEntry (int pid, const juce::String& name, const juce::String& version,
                                     const juce::String& fw, const juce::MemoryBlock& image);

    /** A temporary folder that is removed with everything in it when the object goes. */
    class ScopedTempFolder
    {
    public:
        ScopedTempFolder();
        ~ScopedTempFolder();

        const juce::File& getFolder() const noexcept { return folder; }
        juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (ScopedTempFolder)
    };
}
