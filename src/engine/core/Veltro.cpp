#include "VeltroImpl.h"

#include "ControllerLink.h"
#include "MappingFile.h"
#include "SavedModes.h"

#include <model/ConfigMessage.h>
#include <model/ModelIds.h>

#include <atomic>

namespace
{
    const juce::String modesKey ("modes"), lastFolderKey ("lastFolder"), sentKey ("sentConfigurations");

    std::atomic<Veltro*> instance { nullptr };
    juce::CriticalSection creationLock;
    bool everCreated = false;   // guarded by creationLock
    std::atomic<bool> writesSettings { true };
}

//==============================================================================
Veltro::Impl::Impl() : modes (ModelIds::modes), currentMode (Mode::GTR)
{
    buildDefaultModes();
}

Veltro::Impl::~Impl() = default;

void Veltro::Impl::buildDefaultModes()
{
    if (modes.getNumChildren() > 0)
        return;

    for (int m = 0; m < Mode::count; ++m)
        modes.appendChild (Mapping (Mode (m)).getTree(), nullptr);

    setCurrentMode (Mode::GTR);
}

juce::ValueTree Veltro::Impl::getModeTree (Mode mode) const
{
    const auto name = shortModeName (mode);

    for (const auto& child : modes)
        if (child[ModelIds::mode].toString() == name)
            return child;

    return {};
}

void Veltro::Impl::setCurrentMode (Mode mode)
{
    currentMode = mode;
    current = getModeTree (mode);
    modes.setProperty (ModelIds::current, shortModeName (mode), nullptr);
}

void Veltro::Impl::saveModes()
{
    auto* file = settings.getCommonSettings();

    if (file == nullptr)
        return;

    if (const auto xml = modes.createXml())
        file->setValue (modesKey, xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    if (lastFolder != juce::File())
        file->setValue (lastFolderKey, lastFolder.getFullPathName());

    if (! sent.getEntries().empty())
        file->setValue (sentKey, sent.toText());
}

bool Veltro::Impl::restoreSettings()
{
    const auto folder = settings.readStoredValue (lastFolderKey);

    if (juce::File::isAbsolutePath (folder))
        lastFolder = juce::File (folder);

    sent = SentConfigurations::fromText (settings.readStoredValue (sentKey));

    const auto restored = SavedModes::read (settings.readStoredValue (modesKey));

    if (restored.isValid())
    {
        modes.removeAllChildren (nullptr);

        for (const auto& tree : restored)
            modes.appendChild (tree.createCopy(), nullptr);
    }

    setCurrentMode (Mode::GTR);
    return restored.isValid();
}

void Veltro::Impl::applyCurrentTreeToConfig()
{
    // Missing controls give channel 1 and value 0, as a loaded file's do.
    const Mapping mapping (current);

    for (int id = 1; id <= 8; ++id)
    {
        const auto control = mapping.getControlById (id);
        liveConfig.setChannel (id, (int) control.getProperty (ModelIds::chan, 1));
        liveConfig.setValue (id, (int) control.getProperty (ModelIds::value, 0));
    }
}

void Veltro::Impl::takeConfigIntoCurrentTree()
{
    const Mapping mapping (current);

    for (int id = 1; id <= 8; ++id)
    {
        auto control = mapping.getControlById (id);

        if (control.isValid())
        {
            control.setProperty (ModelIds::chan, liveConfig.getChannel (id), nullptr);
            control.setProperty (ModelIds::value, liveConfig.getValue (id), nullptr);
        }
    }
}

juce::Result Veltro::Impl::sendToDevice()
{
    const auto mode = Mapping (current).getMode();
    const auto result = ControllerLink::sendConfiguration (deviceName, mode);

    if (result.wasOk())
        sent.record (deviceName, ControllerLink::buildConfiguration (mode), juce::Time::getCurrentTime());

    return result;
}

juce::Result Veltro::Impl::loadMapping (const juce::File& file)
{
    return loadMappingTree (MappingFile::read (file));
}

juce::Result Veltro::Impl::loadMappingTree (const juce::ValueTree& loaded)
{
    if (! loaded.isValid())
        return juce::Result::fail ("Could not load mapping data");

    const auto mode = Mapping (loaded).getMode();

    // The tree takes its mode's exact names, so every mode keeps exactly one tree and
    // the current tree is always found again (a foreign "mode" text falls back to GTR).
    const auto tree = MappingFile::withModeNames (loaded, mode);
    const auto position = modes.indexOf (getModeTree (mode));

    if (position >= 0)
        modes.removeChild (position, nullptr);

    modes.addChild (tree, position, nullptr);
    setCurrentMode (mode);
    applyCurrentTreeToConfig();
    return juce::Result::ok();
}

juce::Result Veltro::Impl::saveMapping (const juce::File& file) const
{
    if (! current.isValid())
        return juce::Result::fail ("Could not save current mapping to disk");

    return MappingFile::write (current, file);
}

//==============================================================================
Veltro::Veltro() = default;

Veltro::~Veltro()
{
    if (impl != nullptr && writesSettings)
        impl->saveModes();

    impl.reset();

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

Mapping Veltro::getCurrentMapping()                  { return Mapping (impl->current); }
Mode Veltro::getCurrentMode()                        { return parseMode (impl->current[ModelIds::mode].toString()); }
void Veltro::setCurrentMode (Mode mode)              { impl->setCurrentMode (mode); }
void Veltro::setDeviceName (const juce::String& n)   { impl->deviceName = n; }
juce::String Veltro::getDeviceName() const           { return impl->deviceName; }
juce::ValueTree Veltro::getModes() const             { return impl->modes; }
juce::Result Veltro::sendMapping()                   { return impl->sendToDevice(); }
const SentConfigurations& Veltro::getSentConfigurations() const { return impl->sent; }

SentConfigurations::State Veltro::describeSendState() const
{
    return impl->sent.describe (impl->deviceName, ControllerLink::buildConfiguration (Mapping (impl->current).getMode()),
                                juce::Time::getCurrentTime());
}
bool Veltro::restoreSettings()                       { return impl->restoreSettings(); }
juce::File Veltro::getLastFolder() const             { return impl->lastFolder; }
void Veltro::setLastFolder (const juce::File& f)     { impl->lastFolder = f; }

void Veltro::loadStartConfiguration()
{
    liveConfig.loadModeTemplate (getCurrentMode());
    impl->applyCurrentTreeToConfig();
}

void Veltro::loadModeConfiguration()
{
    liveConfig.loadModeTemplate (getCurrentMode());
    impl->takeConfigIntoCurrentTree();
}

juce::Result Veltro::loadMapping (const juce::File& file)  { return impl->loadMapping (file); }
juce::Result Veltro::saveMapping (const juce::File& file)  { return impl->saveMapping (file); }

juce::Result Veltro::loadMappingData (const void* data, size_t size)
{
    return impl->loadMappingTree (MappingFile::fromData (data, size));
}
