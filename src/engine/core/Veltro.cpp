/*
 * Creates, hands out and tears down the process's one document, and moves its state to and from
 * the settings store. Restoring is a separate call that reads the stored values, while saving is
 * part of destruction. Sending a mapping also updates the record that later comparisons and the
 * next save use.
 */
#include "VeltroImpl.h"

#include "SavedModes.h"

#include <atomic>

namespace zelmo
{
    namespace
    {
        const juce::String modesKey ("modes"), lastFolderKey ("lastFolder"), sentKey ("sentConfigurations");

        std::atomic<Veltro*> instance { nullptr };
        juce::CriticalSection creationLock;
        bool everCreated = false;   // guarded by creationLock
        std::atomic<bool> writesSettings { true };
    }

    //==============================================================================
    void Veltro::Impl::saveSettings()
    {
        auto* file = settings.getCommonSettings();

        if (file == nullptr)
            return;

        if (const auto xml = session.createSavedState().createXml())
            file->setValue (modesKey, xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

        // An unset folder or an empty record sets nothing, so the value the store loaded under
        // that key stays.
        if (lastFolder != juce::File())
            file->setValue (lastFolderKey, lastFolder.getFullPathName());

        if (! sent.getEntries().empty())
            file->setValue (sentKey, sent.toText());
    }

    bool Veltro::Impl::restoreSettings()
    {
        const auto folder = settings.readStoredValue (lastFolderKey);

        // A missing key reads as empty text, which is not an absolute path, so the folder then
        // stays as it was.
        if (juce::File::isAbsolutePath (folder))
            lastFolder = juce::File (folder);

        sent = SentConfigurations::fromText (settings.readStoredValue (sentKey));

        const auto restored = SavedModes::read (settings.readStoredValue (modesKey));

        if (restored.isValid())
            session.restoreSavedState (restored);

        return restored.isValid();
    }

    //==============================================================================
    Veltro::Veltro() = default;

    Veltro::~Veltro()
    {
        // Saving only fills the store's pending properties; resetting impl destroys the store,
        // which writes the file, so this has to come first.
        if (impl != nullptr && writesSettings)
            impl->saveSettings();

        impl.reset();

        // After deleteInstance the pointer is already null and this does nothing; it matters when
        // the object is deleted directly.
        auto* self = this;
        instance.compare_exchange_strong (self, nullptr);
    }

    Veltro* Veltro::getInstance()
    {
        if (auto* existing = instance.load())
            return existing;

        const juce::ScopedLock lock (creationLock);

        if (auto* existing = instance.load())
            return existing;

        // Also covers a re-entrant call from inside the constructor: everCreated is already set.
        if (everCreated)
            return nullptr;

        everCreated = true;
        auto* created = new Veltro();
        created->impl = std::make_unique<Impl>();
        // Published only once impl exists, because the first check above takes no lock and the
        // accessors dereference impl unchecked.
        instance = created;
        return created;
    }

    void Veltro::setWritesSettings (bool shouldWrite)
    {
        writesSettings = shouldWrite;
    }

    void Veltro::deleteInstance()
    {
        if (auto* existing = instance.exchange (nullptr))
            delete existing;
    }

    MappingSession& Veltro::getSession() noexcept         { return impl->session; }
    const SentConfigurations& Veltro::getSentConfigurations() const { return impl->sent; }

    juce::Result Veltro::sendMapping()
    {
        auto& session = impl->session;
        // Taken before the send but recorded only on success, so a failed send leaves the record
        // as it was.
        const auto message = session.getMessage();
        const auto result = session.send();

        if (result.wasOk())
            impl->sent.record (session.getPortName(), message, juce::Time::getCurrentTime());

        return result;
    }

    SentConfigurations::State Veltro::describeSendState() const
    {
        const auto& session = impl->session;
        return impl->sent.describe (session.getPortName(), session.getMessage(), juce::Time::getCurrentTime());
    }
    bool Veltro::restoreSettings()                       { return impl->restoreSettings(); }
    juce::File Veltro::getLastFolder() const             { return impl->lastFolder; }
    void Veltro::setLastFolder (const juce::File& f)     { impl->lastFolder = f; }
}
