#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zelmo
{
    /** Firmware images and files for the upgrade tests: the session's and the wizard's share them,
        so both drive the same bytes. */
    namespace testimages
    {
        using Bytes = std::vector<juce::uint8>;

        /** Size bytes of noise, the same for the same seed. */
        inline Bytes makeImage (size_t size, int seed)
        {
            Bytes bytes (size);
            juce::Random random (seed);

            for (auto& b : bytes)
                b = (juce::uint8) random.nextInt (256);

            return bytes;
        }

        /** Writes the bytes to the file, making its folder; returns the file. */
        inline juce::File writeFile (const juce::File& file, const Bytes& bytes)
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithData (bytes.data(), bytes.size());
            return file;
        }
    }
}
