// The simulated bootloader stands in for the hardware in every flashing test, so its frame
// decoder must hold up under any message stream: garbage, cut-off frames, frames out of
// turn. Whatever came before, a well-formed frame after a lead-in is taken or refused by
// the rules, never lost, and the image it keeps only ever grows by whole acknowledged blocks.
#include "FuzzCheck.h"

#include <SimulatedBootloader.h>
#include <flashing/BootloaderFrames.h>
#include <flashing/BootloaderReply.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    using namespace orvex;
    namespace bl = orvex::BootloaderFrames;

    /** Fed synchronously: every reply reaches the sink before handleMessage returns, so
        no delivery thread, no waits, and the counts are exact after each message. */
    class Session
    {
    public:
        explicit Session (zelmofuzz::FuzzInput& in)
            : input (in),
              bootloader ([this] (const juce::MidiMessage& reply, double) { countReply (reply); },
                          [this] { ++restarts; })
        {
        }

        void run()
        {
            while (! input.isEmpty())
            {
                // Cases 3 to 6 fall to the default and feed a single encoded byte, so frames can
                // also build up or break off between the structured steps. A byte of 27 gives 7, a
                // command frame.
                switch (input.byte() % 10)
                {
                    case 0:  send (bl::makeLeadInMessage()); break;
                    case 1:  sendRaw (3); break;
                    case 2:  sendRaw ((size_t) (input.byte() % 4) + 1); break;
                    case 7:  sendCommandFrame(); break;
                    case 8:  sendBlockFrame(); break;
                    case 9:  setFaults(); break;
                    default: send (bl::encodeFrameByte (input.byte())); break;
                }

                const auto image = bootloader.getImage();
                const auto counters = bootloader.getCounters();
                ZELMO_FUZZ_CHECK (image.size() % bl::blockSize == 0, juce::String ((int) image.size()));
                // An upper bound rather than an equality, so an image emptied after blocks were
                // written still passes.
                ZELMO_FUZZ_CHECK (image.size() <= (size_t) counters.blocksWritten * bl::blockSize, juce::String ((int) image.size()));
            }

            const auto counters = bootloader.getCounters();
            ZELMO_FUZZ_CHECK (restarts == counters.resets, "every reset restarts the unit once");
        }

    private:
        zelmofuzz::FuzzInput& input;
        SimulatedBootloader bootloader;
        int replies = 0, powerCycles = 0;
        int restarts = 0;

        void countReply (const juce::MidiMessage& reply)
        {
            ++replies;

            if (decodeBootloaderReply (reply) == BootloaderReply::powerCycle)
                ++powerCycles;
        }

        void send (const juce::MidiMessage& message)
        {
            bootloader.handleMessage (0, message);
        }

        void sendRaw (size_t length)
        {
            uint8_t bytes[4] {};

            // All bytes are drawn before the deliverability test, so the input advances by the
            // same amount whether or not the message is sent. The callers ask for 1 to 4 bytes,
            // which the buffer just holds.
            for (size_t i = 0; i < length; ++i)
                bytes[i] = input.byte();

            if (zelmofuzz::isDeliverable (bytes, length))
                send (juce::MidiMessage (bytes, (int) length));
        }

        template <size_t n>
        void sendFrame (const std::array<juce::uint8, n>& frame)
        {
            for (auto b : frame)
                send (bl::encodeFrameByte (b));
        }

        // Sums frames taken and refused, not replies, so silenced answers still count. If the sum
        // was 9 before a frame it must be 10 after it: 9 would mean a lost frame, 11 one handled
        // twice.
        int totalAnswers (const SimulatedBootloader::Counters& c) const
        {
            return c.connects + c.erases + c.blocksWritten + c.resets + c.refusedFrames;
        }

        /** A lead-in, then a command frame, spoilt or whole: it is either taken (one of the
            phase counters moves) or refused, exactly once. */
        void sendCommandFrame()
        {
            static constexpr juce::uint8 codes[] = { bl::connectCode, bl::eraseCode, bl::resetCode, 0x33 };
            const auto code = codes[input.byte() % 4];
            // An even byte gives parameter 0, the value the connect and reset checks below need;
            // an odd one draws a further byte, so 5 then 9 gives 9.
            const auto parameter = (juce::uint8) ((input.byte() & 1) != 0 ? input.byte() : 0);
            const bool spoilt = (input.byte() & 3) == 0;

            auto frame = bl::makeCommandFrame (code, parameter);

            // Flipping one bit always changes the chosen byte, 0x33 to 0x23 for instance, so a
            // spoilt frame differs from the whole one at exactly one position.
            if (spoilt)
                frame[(size_t) (input.byte() % bl::commandFrameSize)] ^= 0x10;

            const auto before = bootloader.getCounters();
            const auto repliesBefore = replies;
            const auto powerCyclesBefore = powerCycles;
            send (bl::makeLeadInMessage());
            // Counters are read again here because the lead-in may cause the refusal of a frame
            // left unfinished by earlier steps, which must not be charged to the frame sent next.
            // The reply counts are taken before the lead-in, so the reply checks below also
            // require the lead-in to go unanswered.
            const auto afterLeadIn = bootloader.getCounters();
            sendFrame (frame);
            const auto after = bootloader.getCounters();

            ZELMO_FUZZ_CHECK (totalAnswers (after) == totalAnswers (afterLeadIn) + 1, "a frame after a lead-in is dealt with once");
            ZELMO_FUZZ_CHECK (afterLeadIn.refusedFrames - before.refusedFrames <= 1, "a lead-in refuses at most the frame it cuts off");

            const auto faults = bootloader.getFaults();
            const bool sameFrame = frame == bl::makeCommandFrame (code, parameter);

            if (spoilt && ! sameFrame)
                ZELMO_FUZZ_CHECK (after.refusedFrames == afterLeadIn.refusedFrames + 1, "a damaged frame is refused");

            if (! spoilt && code == bl::connectCode && parameter == 0)
            {
                ZELMO_FUZZ_CHECK (after.connects == before.connects + 1, "connect is always taken");
                ZELMO_FUZZ_CHECK (replies == repliesBefore + (faults.silentConnect ? 0 : 1), "connect answered unless silenced");
            }

            if (! spoilt && code == bl::resetCode && parameter == 0)
            {
                ZELMO_FUZZ_CHECK (after.resets == before.resets + 1, "reset is always taken");
                // A power-cycle fault outranks silence: with both set there is still one reply,
                // and it asks for a power cycle. Silence alone gives no reply; neither fault gives
                // one ordinary reply.
                const bool answered = faults.powerCycleReset || ! faults.silentReset;
                ZELMO_FUZZ_CHECK (replies == repliesBefore + (answered ? 1 : 0), "reset answered unless silenced");
                ZELMO_FUZZ_CHECK (powerCycles == powerCyclesBefore + (faults.powerCycleReset ? 1 : 0), "a power cycle asked for only by that fault");
            }
            else
            {
                // Also reached by resets that are spoilt or carry a non-zero parameter, which must
                // not ask for a power cycle either.
                ZELMO_FUZZ_CHECK (powerCycles == powerCyclesBefore, "only a reset asks for a power cycle");
            }

            if (after.refusedFrames > afterLeadIn.refusedFrames)
                ZELMO_FUZZ_CHECK (replies == repliesBefore, "a refused frame is never answered");
        }

        /** A lead-in to line the decoder up, then a block frame numbered as the unit
            expects it or otherwise, its bytes from the input. */
        void sendBlockFrame()
        {
            std::array<juce::uint8, bl::blockSize> data {};
            const auto fill = input.byte();
            const auto step = input.byte();

            // Two input bytes describe a whole block, so short inputs can fill one. Values wrap at
            // 256: fill 250 and step 5 give 250, 255, 4.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = (juce::uint8) (fill + i * step);

            const auto imageBefore = bootloader.getImage();
            // Blocks are numbered from 0, so with three blocks kept the next is 3. The cast keeps
            // the low eight bits, so after 256 blocks the number is 0 again.
            const auto expectedNumber = (juce::uint8) (imageBefore.size() / bl::blockSize);
            const auto number = (input.byte() & 1) != 0 ? expectedNumber : input.byte();
            const auto frame = bl::makeBlockFrame (number, data.data(), data.size(), 0);

            send (bl::makeLeadInMessage());
            // Read after the lead-in, so the refusal of a frame it cuts off is not counted against
            // the block frame.
            const auto before = bootloader.getCounters();
            sendFrame (frame);
            const auto after = bootloader.getCounters();

            ZELMO_FUZZ_CHECK (totalAnswers (after) == totalAnswers (before) + 1, "a block frame is dealt with once");

            if (after.blocksWritten > before.blocksWritten)
            {
                const auto image = bootloader.getImage();
                ZELMO_FUZZ_CHECK (number == expectedNumber, "blocks are taken in order only");
                ZELMO_FUZZ_CHECK (image.size() == imageBefore.size() + bl::blockSize, "a block adds one block");
                // Relies on the size check before it, which ensures the image holds at least one
                // block to step back over.
                ZELMO_FUZZ_CHECK (std::equal (data.begin(), data.end(), image.end() - bl::blockSize), "the block is kept as sent");
                // setFaults uses -1 for no damaged block, which an unsigned byte cannot equal.
                ZELMO_FUZZ_CHECK (number != bootloader.getFaults().corruptBlock, "a damaged block is never taken");
            }
        }

        void setFaults()
        {
            const auto bits = input.byte();
            // A fresh Faults replaces the earlier set instead of adding to it. A block fault draws
            // its number, 0 to 3, only when its bit is set: bits 40 (8 + 32) followed by 6 turn on
            // powerCycleReset and set corruptBlock to 2, while silentBlock stays -1.
            SimulatedBootloader::Faults faults;
            faults.silentConnect = (bits & 1) != 0;
            faults.silentErase = (bits & 2) != 0;
            faults.silentReset = (bits & 4) != 0;
            faults.powerCycleReset = (bits & 8) != 0;
            faults.silentBlock = (bits & 16) != 0 ? input.byte() % 4 : -1;
            faults.corruptBlock = (bits & 32) != 0 ? input.byte() % 4 : -1;
            bootloader.setFaults (faults);
        }
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zelmofuzz::FuzzInput input (data, size);
    // Each input gets its own session, so image, counters and faults do not carry over. The
    // session keeps a reference to the input, which therefore has to be declared first.
    Session session (input);
    session.run();
    return 0;
}
