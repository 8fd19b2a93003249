// A fuzz target's body without libFuzzer: runs every file given (or every file of a folder)
// through LLVMFuzzerTestOneInput once, so the kept corpus and every past finding are tests
// of the ordinary build. A broken invariant aborts, as under the fuzzer; the last name
// printed is the input that broke it.
//
//     <target>_replay FILE_OR_FOLDER...
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>


extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    juce::Array<juce::File> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);

        if (path.isDirectory())
        {
            auto files = path.findChildFiles (juce::File::findFiles, false);
            files.sort();
            inputs.addArray (files);
        }
        else if (path.existsAsFile())
        {
            inputs.add (path);
        }
        else
        {
            std::fprintf (stderr, "no such file or folder: %s\n", path.getFullPathName().toRawUTF8());
            return 2;
        }
    }

    // An empty corpus would pass without testing anything: a fresh clone must bring one.
    if (inputs.isEmpty())
    {
        std::fprintf (stderr, "nothing to replay\nusage: %s FILE_OR_FOLDER...\n", argc > 0 ? argv[0] : "replay");
        return 2;
    }

    for (const auto& file : inputs)
    {
        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
        {
            std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
            return 2;
        }

        std::printf ("%s\n", file.getFileName().toRawUTF8());
        std::fflush (stdout);

        // A buffer of exactly the input's size, as libFuzzer gives: a sanitizer build then
        // catches a read past its end.
        const auto size = bytes.getSize();
        const std::unique_ptr<uint8_t[]> copy (new uint8_t[size]);
        std::memcpy (copy.get(), bytes.getData(), size);
        LLVMFuzzerTestOneInput (copy.get(), size);
    }

    std::printf ("%d inputs replayed\n", inputs.size());
    return 0;
}
