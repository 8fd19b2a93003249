/*
 * Keeps the one process-wide document and decides when its state reaches the settings. A change
 * starts or restarts a timer; when it fires, the state is described as text, compared with the
 * text of the last save, and written only if the two differ. A start reads everything back, makes
 * the result the new baseline and keeps a copy of a file that lost something. Deleting the
 * instance stores the values once more unless writing is switched off. Creation is guarded by a
 * lock, and a flag that is never cleared prevents a second instance.
 */
#include "VeltroImpl.h"

#include "SavedModes.h"

#include <atomic>

namespace zelmo
{
    namespace
    {
        const juce::String modesKey ("modes"), lastFolderKey ("lastFolder"), lastFirmwareFolderKey ("lastFirmwareFolder"), historyKey ("history");

        // Before the history: the last message per port, read once into revisions, then dropped.
        const juce::String sentKey ("sentConfigurations");

        std::atomic<Veltro*> instance { nullptr };
        juce::CriticalSection creationLock;
        bool everCreated = false;   // guarded by creationLock
        std::atomic<bool> writesSettings { true };
    }

    //==============================================================================
    Veltro::Impl::Impl()
    {
        // The baseline for saveNow: until something differs from this fresh state, there is
        // nothing to write.
        savedState = describeState();
        session.addListener (this);
    }

    Veltro::Impl::~Impl()
    {
        stopTimer();
        session.removeListener (this);
    }

    void Veltro::Impl::mappingSessionChanged (MappingSession&)
    {
        changedSettings();
    }

    void Veltro::Impl::changedSettings()
    {
        if (! writesSettings)
            return;

        const auto now = juce::Time::getMillisecondCounter();

        if (! changePending)
        {
            changePending = true;
            firstUnsavedChange = now;
        }

        // Each change restarts the pause, but never beyond saveDelayMs after the first unsaved
        // one. Were the pause 1000 and the limit 5000, a change 4600 ms after the first would wait
        // only 400 ms. The unsigned subtraction stays right when the millisecond counter wraps,
        // and jmax keeps the interval positive once the limit has passed.
        const auto waited = (int) (now - firstUnsavedChange);
        startTimer (juce::jmax (1, juce::jmin (pauseMs, saveDelayMs - waited)));
    }

    void Veltro::Impl::timerCallback()
    {
        stopTimer();
        saveNow();
    }

    void Veltro::Impl::saveNow()
    {
        // Cleared even when nothing is written, so that the next change starts a new saveDelayMs
        // period.
        changePending = false;
        const auto state = describeState();

        // Operations that change nothing kept (a mode chosen again, the panel's start) write nothing.
        if (state == savedState)
            return;

        // saveSettings only sets the values in the properties file object; saveChanges puts them
        // on disk.
        saveSettings();
        settings.saveChanges();
        savedState = state;
    }

    // The text serves only for comparison and is not what gets stored. State that is saved but
    // left out here would not trigger a write when it changes.
    juce::String Veltro::Impl::describeState() const
    {
        juce::String state;

        if (const auto xml = session.createSavedState().createXml())
            state << xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        return state << "\n" << lastFolder.getFullPathName() << "\n" << lastFirmwareFolder.getFullPathName() << "\n" << history.toText();
    }

    void Veltro::Impl::saveSettings()
    {
        auto* file = settings.getCommonSettings();

        if (file == nullptr)
            return;

        if (const auto xml = session.createSavedState().createXml())
            file->setValue (modesKey, xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

        if (lastFolder != juce::File())
            file->setValue (lastFolderKey, lastFolder.getFullPathName());

        if (lastFirmwareFolder != juce::File())
            file->setValue (lastFirmwareFolderKey, lastFirmwareFolder.getFullPathName());

        // The old key is removed only once there are revisions to store in its place; with an
        // empty history both keys stay as they are.
        if (! history.getRevisions().empty())
        {
            file->setValue (historyKey, history.toText());
            file->removeValue (sentKey);
        }
    }

    Veltro::RestoreReport Veltro::Impl::restoreSettings()
    {
        RestoreReport report;
        const auto stored = settings.readStored();
        const auto folder = stored.entries[lastFolderKey];

        // A missing key yields an empty string, which is no absolute path, so the folder then
        // keeps its default.
        if (juce::File::isAbsolutePath (folder))
            lastFolder = juce::File (folder);

        if (const auto firmwareFolder = stored.entries[lastFirmwareFolderKey]; juce::File::isAbsolutePath (firmwareFolder))
            lastFirmwareFolder = juce::File (firmwareFolder);

        // The new key wins whenever it is present, even with an empty value; the old one is read
        // only in its absence.
        history = stored.entries.containsKey (historyKey) ? SendHistory::fromText (stored.entries[historyKey])
                                                          : SendHistory::fromSentConfigurations (stored.entries[sentKey]);

        auto restored = SavedModes::restore (stored.entries[modesKey]);

        if (restored.modes.isValid())
        {
            session.restoreSavedState (restored.modes);
            report.restored = true;
        }

        // What came back is what the file holds: nothing to write until the user changes it.
        // (A file that lost something is written at the first change, its copy kept first.)
        stopTimer();
        // Also drops a save that restoring the session may have scheduled through
        // mappingSessionChanged. The baseline must be taken after session, folders and history are
        // all in place.
        changePending = false;
        savedState = describeState();

        report.problems = restored.problems;

        if (! stored.whole)
        {
            report.problems.insert (0, "the settings file is damaged");

            // A size of 1 means the only entry is the damage line just inserted, so nothing yet
            // tells the user that the modes were lost.
            if (! restored.modes.isValid() && report.problems.size() == 1)
                report.problems.add ("every mode was reset");
        }

        // Kept before anything can write over it: what could not be read may still be mended by hand.
        if (! report.problems.isEmpty() && stored.file.existsAsFile())
        {
            const auto copied = SettingsStore::keepDamagedCopy (stored.file, report.damagedCopy);

            if (copied.failed())
                report.copyFailure = copied.getErrorMessage();
        }

        return report;
    }

    juce::String Veltro::RestoreReport::describe() const
    {
        if (problems.isEmpty())
            return {};

        // Two problems read as "Some saved settings could not be read: the settings file is
        // damaged; every mode was reset."
        auto text = "Some saved settings could not be read: " + problems.joinIntoString ("; ") + ".";

        if (damagedCopy != juce::File())
            text << " The file as it was is kept as " << damagedCopy.getFullPathName() << ".";
        else if (copyFailure.isNotEmpty())
            text << " The file as it was could not be kept: " << copyFailure << ".";

        return text;
    }

    //==============================================================================
    Veltro::Veltro() = default;

    Veltro::~Veltro()
    {
        // Must run before the reset, which destroys the settings store; that store's destructor
        // writes what was changed.
        if (impl != nullptr && writesSettings)
            impl->saveSettings();

        impl.reset();

        auto* self = this;
        // Clears the pointer only if it still refers to this object; after deleteInstance it is
        // already null and this does nothing.
        instance.compare_exchange_strong (self, nullptr);
    }

    Veltro* Veltro::getInstance()
    {
        if (auto* existing = instance.load())
            return existing;

        const juce::ScopedLock lock (creationLock);

        // Another thread may have finished creating it while this one waited for the lock.
        if (auto* existing = instance.load())
            return existing;

        // Also covers a re-entrant call from inside the constructor: everCreated is already set.
        if (everCreated)
            return nullptr;

        everCreated = true;
        auto* created = new Veltro();
        created->impl = std::make_unique<Impl>();
        // Published only after impl is set, so a thread that takes the pointer without the lock
        // finds a complete object.
        instance = created;
        return created;
    }

    void Veltro::setWritesSettings (bool shouldWrite)
    {
        // While this is false, changes start no timer and the destructor does not store the
        // settings.
        writesSettings = shouldWrite;
    }

    void Veltro::deleteInstance()
    {
        // The exchange hands the pointer to one caller only, so a second call finds null and
        // deletes nothing.
        if (auto* existing = instance.exchange (nullptr))
            delete existing;
    }

    MappingSession& Veltro::getSession() noexcept         { return impl->session; }
    const SendHistory& Veltro::getHistory() const          { return impl->history; }

    juce::Result Veltro::sendMapping()
    {
        auto& session = impl->session;
        // Taken before the send, so the revision records the message as it stood when sending
        // began.
        const auto message = session.getMessage();
        const auto result = session.send();

        if (result.wasOk())
        {
            impl->history.record ({ juce::Time::getCurrentTime(), session.getPortName(), SendHistory::unitOf (session.getPort()),
                                    message, session.createSavedState() });
            impl->changedSettings();
        }

        return result;
    }

    void Veltro::restoreRevision (int index)
    {
        const auto& revisions = impl->history.getRevisions();

        // The sign is checked before the cast to size_t, and an empty history refuses every index.
        if (index >= 0 && index < (int) revisions.size())
            impl->session.takeSavedState (revisions[(size_t) index].state, "Restore Revision");
    }

    SendHistory::State Veltro::describeSendState() const
    {
        const auto& session = impl->session;
        // Port name and unit are formed as in sendMapping, so the lookup uses the same values the
        // revision was recorded with.
        return impl->history.describeSendState (session.getPortName(), SendHistory::unitOf (session.getPort()), session.getMessage(),
                                                juce::Time::getCurrentTime());
    }

    Veltro::RestoreReport Veltro::restoreSettings()      { return impl->restoreSettings(); }
    juce::File Veltro::getLastFolder() const             { return impl->lastFolder; }
    void Veltro::setLastFolder (const juce::File& f)     { impl->lastFolder = f; impl->changedSettings(); }
    juce::File Veltro::getLastFirmwareFolder() const     { return impl->lastFirmwareFolder; }
    void Veltro::setLastFirmwareFolder (const juce::File& f) { impl->lastFirmwareFolder = f; impl->changedSettings(); }
    void Veltro::saveSettingsNow()                       { impl->saveNow(); }
}
