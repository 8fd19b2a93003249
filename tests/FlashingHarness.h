#pragma once

// Shared by the flashing and bootloader tests: a virtual upgrade-mode port pair, a device
// that records the wire, and an owner that records what the run reports.

#include "support/TestFirmwareServer.h"

#include <SimulatedBootloader.h>
#include <VirtualMidiService.h>
#include <flashing/MidiInputHandler.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace zelmo
{
    namespace flashing_test
    {
        inline const juce::String upgradePortName { "Orvex firmware upgrade" };

        /** Installs a virtual MIDI service for the test's lifetime. */
        struct InstalledService
        {
            sim::VirtualMidiService service;

            InstalledService()  { MidiService::install (&service); }
            ~InstalledService() { MidiService::install (nullptr); }
        };

        /** Records every message sent to it and may answer through respond (index, message). */
        class RecordingDevice final : public sim::VirtualMidiDevice
        {
        public:
            std::function<void (size_t index, const juce::MidiMessage&)> respond;
            sim::VirtualMidiDevice* forwardTo = nullptr;

            void handleMessage (int portId, const juce::MidiMessage& message) override
            {
                size_t index;

                {
                    const std::lock_guard<std::mutex> guard (lock);
                    index = messages.size();
                    messages.push_back (message);
                }

                if (respond)
                    respond (index, message);

                if (forwardTo != nullptr)
                    forwardTo->handleMessage (portId, message);
            }

            std::vector<juce::MidiMessage> getMessages() const
            {
                const std::lock_guard<std::mutex> guard (lock);
                return messages;
            }

        private:
            mutable std::mutex lock;
            std::vector<juce::MidiMessage> messages;
        };

        /** Stands in for the wizard. */
        struct RecordingOwner final : public orvex::UpgradeLinkOwner
        {
            int productId = 81;
            std::vector<std::pair<int, int>> progress;
            juce::StringArray statuses;
            std::function<void (const juce::String&)> onStatus;

            int getProductId() const override { return productId; }
            void setFlashProgress (int done, int total) override { progress.emplace_back (done, total); }

            void setStatusText (const juce::String& text) override
            {
                statuses.add (text);

                if (onStatus)
                    onStatus (text);
            }
        };

        /** Short slices so that a time-out costs a fraction of a second (180 ms, a block 360 ms). */
        inline orvex::FlashTimings quickTimings()
        {
            orvex::FlashTimings timings;
            timings.sliceMs = 1.0;
            return timings;
        }

        /** An "Orvex firmware upgrade" input and output on the service, the output recorded and
            forwarded to a simulated bootloader that answers on the input. */
        struct UpgradePorts
        {
            explicit UpgradePorts (sim::VirtualMidiService& s)
                : service (s),
                  inputId (s.addInput (upgradePortName)),
                  bootloader (s, inputId),
                  outputId (s.addOutput (upgradePortName, &wire))
            {
                wire.forwardTo = &bootloader;
            }

            sim::VirtualMidiService& service;
            const int inputId;
            sim::SimulatedBootloader bootloader;
            RecordingDevice wire;
            const int outputId;
        };

        inline juce::File writeImage (const juce::File& folder, const juce::String& name, const std::vector<juce::uint8>& bytes)
        {
            auto file = folder.getChildFile (name);
            file.replaceWithData (bytes.data(), bytes.size());
            return file;
        }

        /** Bytes that differ from block to block and from the erased value. */
        inline std::vector<juce::uint8> makeImage (size_t size, juce::uint32 seed = 7)
        {
            std::vector<juce::uint8> bytes (size);
            juce::Random random ((juce::int64) seed);

            for (auto& b : bytes)
                b = (juce::uint8) random.nextInt (256);

            return bytes;
        }

        inline std::vector<juce::uint8> bytesOf (const juce::MidiMessage& m)
        {
            return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
        }

        /** The virtual MIDI service installed, an owner that records the run, and a folder for images. */
        class FlashingFixture : public ::testing::Test
        {
        protected:
            InstalledService installed;
            sim::VirtualMidiService& service = installed.service;
            RecordingOwner owner;
            ScopedTempFolder temp;
            const juce::File folder = temp.getFolder();
        };
    }
}
