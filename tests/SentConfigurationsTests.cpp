// What each controller was last sent: kept per port name with its time, in the settings.
#include <gtest/gtest.h>

#include <core/SentConfigurations.h>
#include <model/ConfigMessage.h>

using namespace zelmo;

namespace
{
    ConfigMessage gtr() { return *configTemplates[0]; }

    ConfigMessage live()
    {
        auto config = *configTemplates[1];
        config[ConfigMessage::modeByte] = 1;
        return config;
    }

    const juce::Time twoPm (2026, 11, 16, 14, 2, 0, 0, true);   // months count from 0
}

TEST (SentConfigurations, SaysWhetherTheScreenDiffersFromWhatThePortWasSent)
{
    SentConfigurations sent;
    const auto later = twoPm + juce::RelativeTime::hours (1);

    EXPECT_EQ (sent.describe ({}, gtr(), later).text, "Not sent yet");
    EXPECT_EQ (sent.describe ("V-Larno MIDI 1", gtr(), later).text, "Not sent yet to V-Larno MIDI 1");
    EXPECT_TRUE (sent.describe ("V-Larno MIDI 1", gtr(), later).changed);

    sent.record ("V-Larno MIDI 1", gtr(), twoPm);
    auto state = sent.describe ("V-Larno MIDI 1", gtr(), later);
    EXPECT_FALSE (state.changed);
    EXPECT_EQ (state.text, "Sent to V-Larno MIDI 1 at 14:02");

    state = sent.describe ("V-Larno MIDI 1", live(), later);
    EXPECT_TRUE (state.changed);
    EXPECT_EQ (state.text, "Changed since last sent to V-Larno MIDI 1 at 14:02");

    // Each port has its own record; a later send to one replaces only its own.
    EXPECT_EQ (sent.describe ("V-Larno MIDI 2", gtr(), later).text, "Not sent yet to V-Larno MIDI 2");
    sent.record ("V-Larno MIDI 2", live(), later);
    EXPECT_FALSE (sent.describe ("V-Larno MIDI 2", live(), later).changed);
    EXPECT_FALSE (sent.describe ("V-Larno MIDI 1", gtr(), later).changed);

    // Another day shows the date.
    EXPECT_EQ (sent.describe ("V-Larno MIDI 1", live(), twoPm + juce::RelativeTime::days (2)).text,
               "Changed since last sent to V-Larno MIDI 1 at 14:02 on 16 Dec 2026");
}

TEST (SentConfigurations, RoundTripsThroughTextAndRefusesDamagedLines)
{
    SentConfigurations sent;
    sent.record ("V-Larno MIDI 1", gtr(), twoPm);
    sent.record ("Desk\tport", live(), twoPm + juce::RelativeTime::minutes (5));   // a tab inside a name stays
    sent.record ("Line\nbreak", live(), twoPm);                                  // kept for this run only

    const auto text = sent.toText();
    const auto back = SentConfigurations::fromText (text);
    ASSERT_EQ (back.getEntries().size(), 2u);
    EXPECT_EQ (back.getEntries()[0].portName, "Desk\tport");
    EXPECT_TRUE (back.getEntries()[0].message == live());
    EXPECT_EQ (back.getEntries()[1].portName, "V-Larno MIDI 1");
    EXPECT_EQ (back.getEntries()[1].time, twoPm);

    const auto good = juce::StringArray::fromLines (text)[1];
    const auto hex = good.fromFirstOccurrenceOf ("\t", false, false).upToFirstOccurrenceOf ("\t", false, false);

    const juce::String damaged[] {
        "",
        "12345",
        "12345\t" + hex,                                        // no name
        "12345\t" + hex + "\t",                                 // empty name
        "-5\t" + hex + "\tport",                                // a time with a sign
        "1234567890123456\t" + hex + "\tport",                  // a time beyond any plausible one
        "12345\t" + hex.substring (2) + "\tport",               // a byte short
        "12345\t" + hex.replace ("F0", "00") + "\tport",        // no system-exclusive start
        "12345\t" + hex.replaceSection (2, 2, "1E") + "\tport", // another maker's header
        "12345\t" + hex.replaceSection (10, 2, "ZZ") + "\tport",
    };

    for (const auto& line : damaged)
    {
        SCOPED_TRACE (line);
        EXPECT_TRUE (SentConfigurations::fromText (line).getEntries().empty());
        // A damaged line costs only itself.
        EXPECT_EQ (SentConfigurations::fromText (line + "\n" + good).getEntries().size(), 1u);
    }
}

TEST (SentConfigurations, KeepsTheMostRecentPortsOnly)
{
    SentConfigurations sent;

    for (int i = 0; i < SentConfigurations::maxEntries + 5; ++i)
        sent.record ("port " + juce::String (i), gtr(), twoPm + juce::RelativeTime::minutes (i));

    const auto back = SentConfigurations::fromText (sent.toText());
    EXPECT_EQ ((int) back.getEntries().size(), SentConfigurations::maxEntries);
    EXPECT_FALSE (back.find ("port 4").has_value());
    EXPECT_TRUE (back.find ("port 5").has_value());

    // Sending to a known port again moves it to the front instead of adding a second line.
    sent.record ("port 10", live(), twoPm);
    EXPECT_EQ (sent.getEntries().front().portName, "port 10");
    EXPECT_EQ ((int) sent.getEntries().size(), SentConfigurations::maxEntries);
}

//==============================================================================
// Through the central object and the settings file (each test makes Veltro: a process of its own).
#include <core/SettingsStore.h>
#include <core/Veltro.h>
#include <SimulatedController.h>

#include "support/TempSettingsFolder.h"

using namespace zelmo::sim;

#if JUCE_LINUX
TEST (SentSettings, ASuccessfulSendIsRecordedPerPortAndWrittenAtExit)
{
    TempSettingsFolder folder;
    VirtualMidiService service;
    SimulatedController controller (service);
    MidiService::install (&service);

    auto& veltro = *Veltro::getInstance();
    auto& session = veltro.getSession();
    EXPECT_EQ (veltro.describeSendState().text, "Not sent yet");

    session.setPortName (SimulatedController::normalPortName);
    EXPECT_EQ (veltro.describeSendState().text, "Not sent yet to V-Larno MIDI 1");
    ASSERT_TRUE (veltro.sendMapping().wasOk());

    auto state = veltro.describeSendState();
    EXPECT_FALSE (state.changed);
    EXPECT_TRUE (state.text.startsWith ("Sent to V-Larno MIDI 1 at ")) << state.text;

    // An edit marks it; the same edit taken back clears it, as the device holds that again.
    session.setValue (3, 99);
    state = veltro.describeSendState();
    EXPECT_TRUE (state.changed);
    EXPECT_TRUE (state.text.startsWith ("Changed since last sent to V-Larno MIDI 1 at ")) << state.text;
    session.setValue (3, 20);
    EXPECT_FALSE (veltro.describeSendState().changed);

    // A mode switch marks it too; a failed send records nothing.
    session.chooseMode (Mode::Live);
    EXPECT_TRUE (veltro.describeSendState().changed);
    session.setPortName ("Gone");
    EXPECT_TRUE (veltro.sendMapping().failed());
    EXPECT_FALSE (veltro.getSentConfigurations().find ("Gone").has_value());

    const auto held = controller.getLastConfiguration();
    ASSERT_TRUE (held.has_value());
    Veltro::deleteInstance();
    MidiService::install (nullptr);

    const auto entries = SettingsStore::readEntries (folder.settingsFile());
    ASSERT_TRUE (entries.has_value());
    const auto stored = SentConfigurations::fromText ((*entries)["sentConfigurations"]);
    ASSERT_TRUE (stored.find ("V-Larno MIDI 1").has_value());
    EXPECT_TRUE (stored.find ("V-Larno MIDI 1")->message == *held) << "what the device received";
}

TEST (SentSettings, TheRecordComesBackAtStartAndADamagedOneIsLeftOut)
{
    TempSettingsFolder folder;
    SentConfigurations sent;
    sent.record ("V-Larno MIDI 1", *configTemplates[0], juce::Time (2025, 0, 5, 14, 2, 0, 0, true));

    folder.settingsFile().getParentDirectory().createDirectory();
    {
        auto options = SettingsStore::getOptions();
        options.commonToAllUsers = false;
        juce::PropertiesFile settings (folder.settingsFile(), options);
        settings.setValue ("sentConfigurations", sent.toText() + "\nnot a line\t00\tDamaged");
        ASSERT_TRUE (settings.save());
    }

    auto& veltro = *Veltro::getInstance();
    veltro.restoreSettings();
    veltro.getSession().setPortName ("V-Larno MIDI 1");
    EXPECT_EQ (veltro.describeSendState().text, "Sent to V-Larno MIDI 1 at 14:02 on 05 Jan 2025");
    EXPECT_FALSE (veltro.describeSendState().changed) << "a fresh start shows what was sent then";
    EXPECT_EQ (veltro.getSentConfigurations().getEntries().size(), 1u);
    Veltro::deleteInstance();
}
#endif
