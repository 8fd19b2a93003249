// Which button sends an incoming message, read against a configuration, and the words for it.
#include <gtest/gtest.h>

#include <model/ConfigMessage.h>
#include <model/MessageMatcher.h>

using namespace zelmo;

namespace
{
    using Light = MessageMatcher::Light;

    /** The GTR template (CC 23 24 20 21 16 17 18 19, channel 1) with the given changes. */
    ConfigMessage gtrWith (int status, std::initializer_list<std::pair<int, int>> changes = {})
    {
        // Declared with plain auto, this is a copy, so the changes never reach the shared
        // template.
        auto config = *configTemplates[0];
        // The number is the upper half of a MIDI status byte: 9 for notes, 11 for control changes,
        // 12 for program changes.
        config[ConfigMessage::statusByte] = (uint8_t) status;

        // For button b, counted from 1, the channel lies at 6 + (b - 1) and the number at 14 + (b
        // - 1). Channels are stored one lower than they are spoken of, so { 6 + 2, 4 } puts button
        // 3 on channel 5.
        for (const auto& [index, value] : changes)
            config[index] = (uint8_t) value;

        return config;
    }

    // The escapes are UTF-8 bytes and need CharPointer_UTF8, as a juce::String made from a plain
    // char pointer expects ASCII.
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
}

TEST (MessageMatcher, FindsTheButtonByChannelTypeAndNumber)
{
    const auto cc = gtrWith (11);
    const auto ccChannel5 = gtrWith (11, { { 6 + 2, 4 } });           // button 3 on channel 5
    const auto notes = gtrWith (9, { { 14 + 7, 60 } });               // button 8 plays C(4)
    const auto toggle = gtrWith (11, { { ConfigMessage::triggerModeByte, 85 } });
    const auto programs = gtrWith (12, { { 6 + 1, 15 } });            // button 2: program 24 on channel 16
    // Button 5 normally sends 16. Giving it button 1's number makes one message fit two buttons,
    // and both have to be found.
    const auto shared = gtrWith (11, { { 14 + 4, 23 } });             // buttons 1 and 5 both send CC 23

    const struct { const char* what; ConfigMessage config; juce::MidiMessage message; std::vector<int> buttons; Light light; }
    // A button matches only if channel, type and number all agree. The light then follows the
    // value: 0 is off and anything above is on, as 64 shows. A note on at velocity 0 counts as a
    // note off, by MIDI convention. A program change has no off message, so it flashes.
    cases[] = {
        { "CC 20 on", cc, juce::MidiMessage::controllerEvent (1, 20, 127), { 3 }, Light::on },
        { "CC 20 off", cc, juce::MidiMessage::controllerEvent (1, 20, 0), { 3 }, Light::off },
        { "CC 19, the last button", cc, juce::MidiMessage::controllerEvent (1, 19, 64), { 8 }, Light::on },
        { "CC 20 on another channel", cc, juce::MidiMessage::controllerEvent (2, 20, 127), {}, Light::none },
        { "a number no button sends", cc, juce::MidiMessage::controllerEvent (1, 7, 127), {}, Light::none },
        { "the right number as a note", cc, juce::MidiMessage::noteOn (1, 20, (juce::uint8) 127), {}, Light::none },
        { "channel 5 as configured", ccChannel5, juce::MidiMessage::controllerEvent (5, 20, 127), { 3 }, Light::on },
        { "channel 1 after the change", ccChannel5, juce::MidiMessage::controllerEvent (1, 20, 127), {}, Light::none },
        { "note on", notes, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), { 8 }, Light::on },
        { "note off", notes, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), { 8 }, Light::off },
        { "note on at velocity 0", notes, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), { 8 }, Light::off },
        { "the note as a CC", notes, juce::MidiMessage::controllerEvent (1, 60, 127), {}, Light::none },
        { "toggle: on", toggle, juce::MidiMessage::controllerEvent (1, 16, 127), { 5 }, Light::on },
        { "toggle: off", toggle, juce::MidiMessage::controllerEvent (1, 16, 0), { 5 }, Light::off },
        { "program change", programs, juce::MidiMessage::programChange (16, 24), { 2 }, Light::flash },
        { "program on the wrong channel", programs, juce::MidiMessage::programChange (1, 24), {}, Light::none },
        { "two buttons send the same", shared, juce::MidiMessage::controllerEvent (1, 23, 127), { 1, 5 }, Light::on },
        { "pitch bend", cc, juce::MidiMessage::pitchWheel (1, 8192), {}, Light::none },
        { "the configuration message itself", cc, juce::MidiMessage (cc.bytes.data(), ConfigMessage::size), {}, Light::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto match = MessageMatcher::match (c.config, c.message);
        // Copied into a vector to compare with the expected list, order included: 1 comes before
        // 5.
        EXPECT_EQ (std::vector<int> (match.buttons.begin(), match.buttons.end()), c.buttons);
        EXPECT_EQ (match.light, c.light);
        // getButton gives the first match, or 0 when there is none, which cannot be mistaken for a
        // button because they count from 1.
        EXPECT_EQ (match.getButton(), c.buttons.empty() ? 0 : c.buttons.front());
    }
}

TEST (MessageMatcher, SaysItInMusiciansTerms)
{
    const auto cc = gtrWith (11, { { 14 + 1, 7 } });   // button 2 sends Volume
    // Button 4 plays note 61 on channel 2, stored as 1. The other buttons keep their template
    // numbers, none of which is 60, so note 60 below has no sender.
    const auto notes = gtrWith (9, { { 14 + 3, 61 }, { 6 + 3, 1 } });

    // The wording depends on the message. A note off ends in "off" where a note on gives its
    // velocity, and a program change ends after the channel because it carries no value. A message
    // that fits no button is still described in full, after "not from this mapping".
    const struct { ConfigMessage config; juce::MidiMessage message; juce::String text; } cases[] = {
        { cc, juce::MidiMessage::controllerEvent (1, 20, 127), "Button 3" + dot + "CC 20" + dot + "ch 1" + dot + "127" },
        { cc, juce::MidiMessage::controllerEvent (1, 7, 0), "Button 2" + dot + "CC 7 Volume*(GM)" + dot + "ch 1" + dot + "0" },
        { cc, juce::MidiMessage::controllerEvent (3, 20, 127), "not from this mapping: CC 20" + dot + "ch 3" + dot + "127" },
        { notes, juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100), "Button 4" + dot + "Note 61 C#(4)" + dot + "ch 2" + dot + "100" },
        { notes, juce::MidiMessage::noteOff (2, 61), "Button 4" + dot + "Note 61 C#(4)" + dot + "ch 2" + dot + "off" },
        { notes, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), "not from this mapping: Note 60 C(4)" + dot + "ch 1" + dot + "1" },
        { gtrWith (12), juce::MidiMessage::programChange (1, 23), "Button 1" + dot + "Program 23" + dot + "ch 1" },
        { gtrWith (11, { { 14 + 4, 23 } }), juce::MidiMessage::controllerEvent (1, 23, 127),
          "Buttons 1, 5" + dot + "CC 23" + dot + "ch 1" + dot + "127" },
        { cc, juce::MidiMessage::pitchWheel (4, 0), "not from this mapping: Pitch bend" + dot + "ch 4" + dot + "0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The match supplies the buttons and the message supplies the type, number, channel and
        // value, so both are passed on.
        EXPECT_EQ (MessageMatcher::describe (MessageMatcher::match (c.config, c.message), c.message), c.text);
    }

    // Real-time messages are a single status byte with no channel, so they can never belong to a
    // button. An ordinary control change must not be taken for one.
    EXPECT_TRUE (MessageMatcher::isRealTime (juce::MidiMessage (0xFE)));   // active sensing
    EXPECT_TRUE (MessageMatcher::isRealTime (juce::MidiMessage::midiClock()));
    EXPECT_FALSE (MessageMatcher::isRealTime (juce::MidiMessage::controllerEvent (1, 20, 127)));
}
