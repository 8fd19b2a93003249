// The Test view's list: the newest 200 messages with their time, bytes, buttons and words,
// copied as text in zelmo monitor --timestamps' form.
#include <gtest/gtest.h>

#include <midi/MessageLog.h>

using namespace zelmo;

TEST (MessageLog, KeepsTheNewestTwoHundredAndCopiesThemAsLines)
{
    const auto gtr = *configTemplates[0];
    MessageLog log;

    // With room for 200 this adds 250, so entries 0 to 49 fall out and the first one left is
    // number 50, at 50 * 0.5 = 25 s. The last is number 249, whose value 249 % 128 = 121 is 79 in
    // hex.
    for (int i = 0; i < MessageLog::capacity + 50; ++i)
    {
        const auto message = juce::MidiMessage::controllerEvent (1, 20, i % 128);
        log.add (message, MessageMatcher::match (gtr, message), i * 0.5);
    }

    ASSERT_EQ (log.size(), MessageLog::capacity);
    EXPECT_EQ (log[0].seconds, 25.0) << "the oldest 50 dropped off the front";
    EXPECT_EQ (log[log.size() - 1].bytes, "B0 14 79");

    log.clear();
    EXPECT_EQ (log.size(), 0);

    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const auto press = juce::MidiMessage::controllerEvent (1, 20, 127);
    const auto other = juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100);
    // Fifteen bytes are enough to be cut: the copied line shows the first twelve and an ellipsis,
    // while the words still give the full length.
    const juce::uint8 longSysEx[] = { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xF7 };
    const juce::MidiMessage sysEx (longSysEx, (int) sizeof (longSysEx));

    log.add (press, MessageMatcher::match (gtr, press), 0.0631);
    log.add (other, MessageMatcher::match (gtr, other), 1.5);
    log.add (sysEx, MessageMatcher::match (gtr, sysEx), 12.25);

    // Button 5 now shares CC 20 with button 3, so one message names both, as "3,5". A message that
    // fits no button gets "-".
    auto twoButtons = gtr;
    twoButtons.setValue (5, 20);
    log.add (press, MessageMatcher::match (twoButtons, press), 13);

    EXPECT_EQ (log.toText(), "0.063\tB0 14 7F\t3\tCC 20" + dot + "ch 1" + dot + "127\n"
                             "1.500\t91 3D 64\t-\tNote 61 C#(4)" + dot + "ch 2" + dot + "100\n"
                             "12.250\tF0 01 02 03 04 05 06 07 08 09 0A 0B" + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\xa6"))
                               + "\t-\tSystem exclusive, 15 bytes\n"
                             "13.000\tB0 14 7F\t3,5\tCC 20" + dot + "ch 1" + dot + "127\n");
}
