#include "ContentComponent.h"

#include "AboutComponent.h"
#include "EditorDeviceSelectComponent.h"

#include <BinaryData.h>
#include <core/Veltro.h>
#include <dialogs/Dialogs.h>
#include <model/ConfigMessage.h>
#include <model/ValueLabels.h>
#include <wizard/FirmwareUpgradeComponent.h>
#include <upgrade/ProductCatalogue.h>

#include <utility>

namespace
{
    constexpr int panelWidth = 864;
    constexpr int panelHeight = 438;

    const juce::Colour labelTextColour (0xff000000);

    // The panel lives inside the running app, where Veltro always exists; the guards keep a
    // panel that outlives it (a late repaint at shut-down) from touching a null model.
    Veltro* model() { return Veltro::getInstance(); }

    Mapping currentMapping()
    {
        if (auto* veltro = model())
            return veltro->getCurrentMapping();

        return Mapping (juce::ValueTree());
    }

    template <size_t N, size_t M>
    void addOptionItems (juce::ComboBox& box, const std::array<std::array<char, N>, M>& labels)
    {
        for (size_t i = 0; i < M; ++i)
            box.addItem (juce::String (labels[i].data()), (int) i + 1);
    }
}

ContentComponent::ContentComponent()
{
    setLookAndFeel (&lookAndFeel);
    logoImage = juce::ImageCache::getFromMemory (BinaryData::OrvexLogo_png, BinaryData::OrvexLogo_pngSize);
    productImage = juce::ImageCache::getFromMemory (BinaryData::prod_png, BinaryData::prod_pngSize);
    tooltipWindow.setMillisecondsBeforeTipAppears (0);

    addAndMakeVisible (controlSection);

    const std::pair<juce::Label*, juce::ComboBox*> pairs[] {
        { &triggerModeLabel, &triggerModeSelector },
        { &deviceStatusLabel, &deviceStatusSelector },
        { &modeLabel, &modeSelector },
        { &channelLabel, &channelSelector },
        { &valueLabel, &valueSelector },
    };
    const char* labelTexts[] { "Trigger Mode", "Device Status", "Mode", "Channel", "MIDI Message" };

    for (size_t i = 0; i < std::size (pairs); ++i)
    {
        auto& [label, selector] = pairs[i];
        addAndMakeVisible (*label);
        addAndMakeVisible (*selector);
        label->setText (labelTexts[i], juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, labelTextColour);
        label->setJustificationType (juce::Justification::centred);
        selector->setTitle (labelTexts[i]);   // what a screen reader announces for the selector
    }

    // Every selector takes the key focus, so Tab reaches them all; the traversal follows
    // the layout: the eight buttons row by row, the selectors, then the command buttons.
    for (auto& [label, selector] : pairs)
        selector->addListener (this);

    const std::pair<CommandButton*, const char*> commands[] {
        { &saveButton, "Save File" },
        { &loadButton, "Load File" },
        { &sendButton, "Send Data" },
        { &upgradeButton, "Firmware Upgrade" },
        { &connectButton, "Connect" },
    };

    for (auto& [button, text] : commands)
    {
        addAndMakeVisible (*button);
        button->setButtonText (text);
        button->setTitle (text);
    }

    // By type, not by member list: every command button and every button of the section.
    for (auto* child : getChildren())
        if (auto* command = dynamic_cast<CommandButton*> (child))
            command->addListener (this);

    for (auto* child : controlSection.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->addListener (this);

    addOptionItems (triggerModeSelector, ValueLabels::triggerModeLabels);
    addOptionItems (deviceStatusSelector, ValueLabels::deviceStatusLabels);

    // Start-up: the current mode's template with the current tree (restored from the
    // settings, or fresh) on top.
    if (auto* veltro = model())
        veltro->loadStartConfiguration();

    refreshFromModel();

    triggerModeSelector.setSelectedItemIndex (liveConfig[ConfigMessage::triggerModeByte] != 0 ? 1 : 0,
                                              juce::dontSendNotification);
    deviceStatusSelector.setSelectedItemIndex (liveConfig[ConfigMessage::deviceStatusByte], juce::dontSendNotification);

    setSize (panelWidth, panelHeight);
}

ContentComponent::~ContentComponent()
{
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<int> ContentComponent::getLogoArea() const
{
    return { 34, 24, logoImage.getWidth() / 2, logoImage.getHeight() / 2 };
}

juce::Rectangle<int> ContentComponent::getProductArea() const
{
    return { 416 - productImage.getWidth() / 2, 24, productImage.getWidth(), productImage.getHeight() };
}

//==============================================================================
void ContentComponent::mouseMove (const juce::MouseEvent& e)
{
    lastMousePosition = e.position;
    logoHover = getLogoArea().contains (e.position.roundToInt());
    repaint();
}

void ContentComponent::mouseExit (const juce::MouseEvent&)
{
    logoHover = false;
    repaint();
}

void ContentComponent::mouseDown (const juce::MouseEvent& e)
{
    if (getLogoArea().contains (e.position.roundToInt()))
    {
        logoHover = false;
        repaint();
        showAboutBox();
    }
}

void ContentComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (juce::Colour (0xffeeeeee));

    const juce::Rectangle<float> selectorBackdrop (485.0f, 330.0f, 0.37f * w, 0.15f * h);
    g.setColour (juce::Colour (0xffd8d8d8));
    g.fillRoundedRectangle (selectorBackdrop, 5.0f);
    g.setColour (juce::Colour (0xffbbbbbb));
    g.drawRoundedRectangle (selectorBackdrop, 5.0f, 2.0f);

    const juce::Rectangle<float> controlBackdrop (62.0f, 80.0f, w - 124.0f, 230.0f);
    g.setColour (juce::Colour (0xffc8c8c8));
    g.fillRoundedRectangle (controlBackdrop, 15.0f);
    g.setColour (juce::Colour (0xffbbbbbb));
    g.drawRoundedRectangle (controlBackdrop, 15.0f, 2.0f);

    drawArtwork (g);

    if (logoHover)
    {
        const auto x = lastMousePosition.x;
        const auto y = lastMousePosition.y - 10.0f;
        g.setColour (juce::Colour (0xdfffffff));
        g.fillRoundedRectangle (x, y, 51.8f, 20.0f, 5.0f);
        g.setColour (juce::Colour (0xff000000));
        g.drawText ("About..", juce::Rectangle<int> ((int) x, (int) y, 51, 20), juce::Justification::centred, true);
    }
}

void ContentComponent::drawArtwork (juce::Graphics& g)
{
    const auto logo = getLogoArea();
    g.drawImage (logoImage, logo.getX(), logo.getY(), logo.getWidth(), logo.getHeight(),
                 0, 0, logoImage.getWidth(), logoImage.getHeight());

    const auto product = getProductArea();
    g.drawImageAt (productImage, product.getX(), product.getY());
}

bool ContentComponent::keyPressed (const juce::KeyPress& key)
{
    keyPassedPanel = true;
    handleKey (key);

    // Never consumed, so Escape and every other key reach the main window.
    return juce::Component::keyPressed (key);
}

void ContentComponent::handleKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    // The R key: 0x52 as the controller's Windows tool sees it; X11 reports the typed letter.
    if (code == 'R' || code == 'r')
    {
        // applyModeDefaults copies the whole GTR template, options included; the user's
        // trigger mode and device status stay, as the selectors still show them.
        const auto triggerMode = liveConfig[ConfigMessage::triggerModeByte];
        const auto deviceStatus = liveConfig[ConfigMessage::deviceStatusByte];

        currentMapping().applyModeDefaults();

        liveConfig[ConfigMessage::triggerModeByte] = triggerMode;
        liveConfig[ConfigMessage::deviceStatusByte] = deviceStatus;
        loadModeDefaultsAndRefresh();
    }
    else if (code == juce::KeyPress::F1Key)
    {
        showAboutBox();
    }
}

class ContentComponent::WindowKeys : public juce::KeyListener
{
public:
    explicit WindowKeys (ContentComponent& p) : panel (p) {}

    ~WindowKeys() override
    {
        if (window != nullptr)
            window->removeKeyListener (this);
    }

    void attachTo (juce::Component* newWindow)
    {
        if (window == newWindow)
            return;

        if (window != nullptr)
            window->removeKeyListener (this);

        window = newWindow;

        if (window != nullptr)
            window->addKeyListener (this);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        // A key typed while a widget of the panel had the focus travels up through the panel
        // first, and this listener is next in line. Asking for the focus here would not do:
        // the About box that F1 opened may hold it by now.
        if (std::exchange (panel.keyPassedPanel, false))
            return false;

        // Nothing of the panel holds the focus (right after start, or after a click on the bare
        // window): JUCE moves it with Tab only from a focused component, so Tab starts the walk.
        if (key.isKeyCode (juce::KeyPress::tabKey))
            return panel.focusFirstControl (! key.getModifiers().isShiftDown());

        panel.handleKey (key);
        return false;
    }

private:
    ContentComponent& panel;
    juce::Component::SafePointer<juce::Component> window;
};

bool ContentComponent::focusFirstControl (bool forwards)
{
    const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);

    if (controls.empty())
        return false;

    (forwards ? controls.front() : controls.back())->grabKeyboardFocus();
    return true;
}

void ContentComponent::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();

    if (windowKeys == nullptr)
        windowKeys = std::make_unique<WindowKeys> (*this);

    windowKeys->attachTo (top != this ? top : nullptr);
}

//==============================================================================
void ContentComponent::resized()
{
    layoutSelectors();
    layoutCommandButtons();
    controlSection.setBounds (0, getProductArea().getBottom(), getWidth(), getHeight());
}

void ContentComponent::layoutSelectors()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float weightSum = 2.0f + 2.0f + 4.0f + 2.0f + 2.0f + 4.0f;   // six slots of the design, five used
    const float numGaps = 5.0f;
    const auto gap = w / weightSum / numGaps;
    const auto unit = (w - numGaps * gap) / weightSum;
    const auto y = (int) (h - 85.0f);

    const std::tuple<juce::ComboBox*, juce::Label*, float> slots[] {
        { &triggerModeSelector, &triggerModeLabel, 2.0f },
        { &deviceStatusSelector, &deviceStatusLabel, 2.0f },
        { &modeSelector, &modeLabel, 4.0f },
        { &channelSelector, &channelLabel, 2.0f },
        { &valueSelector, &valueLabel, 4.0f },
    };

    auto x = (int) (4.0f + unit);

    for (auto& [selector, label, units] : slots)
    {
        const auto width = (int) (units * unit);
        selector->setBounds (x, y, width, 22);
        label->setBounds (x, y - 20, width, 22);
        x = (int) ((float) x + ((float) width + gap));
    }
}

void ContentComponent::layoutCommandButtons()
{
    const auto y = getHeight() - 33;
    upgradeButton.setBounds (65, y, 94, 23);

    auto x = 65 + 94 + 184;

    for (auto* button : { &connectButton, &sendButton, &loadButton, &saveButton })
    {
        button->setBounds (x, y, 94, 23);
        x += 106;
    }
}

//==============================================================================
void ContentComponent::buttonClicked (juce::Button* button)
{
    if (button == &connectButton)        connectToDevice();
    else if (button == &sendButton)      sendData();
    else if (button == &loadButton)      loadFile();
    else if (button == &saveButton)      saveFile();
    else if (button == &upgradeButton)   orvex::runWizardDialogModal (orvex::vLarnoProductId, this, true, true);
    else if (auto* mappable = dynamic_cast<MappableButton*> (button))
        selectButton (*mappable);
}

void ContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &triggerModeSelector)
    {
        liveConfig.setTriggerMode (triggerModeSelector.getSelectedId());
    }
    else if (box == &deviceStatusSelector)
    {
        liveConfig.setDeviceStatus (deviceStatusSelector.getSelectedId());
    }
    else if (box == &modeSelector)
    {
        const auto mode = modeSelector.getSelectedMode();

        if (auto* veltro = model())
            veltro->setCurrentMode (mode);

        // GTR, Live, Logic and Samplitude load their template; Note, CC and Program keep the
        // channels and values. Either way the new mode's tree takes what the screen shows.
        loadModeDefaultsAndRefresh();
    }
    else if (box == &channelSelector)
    {
        if (auto* button = getSelectedButton())
            button->setChannel (channelSelector.getSelectedId());
    }
    else if (box == &valueSelector)
    {
        if (auto* button = getSelectedButton())
            button->setValue (valueSelector.getSelectedValue());
    }
}

//==============================================================================
void ContentComponent::connectToDevice()
{
    auto chooser = std::make_unique<EditorDeviceSelectComponent>();

    Dialogs::DialogOptions options;
    options.title = "Select your device";
    options.content = chooser.get();
    options.contentOwned = false;
    options.centreAround = this;
    options.escapeKeyCloses = true;
    options.nativeTitleBar = true;
    options.resizable = false;
    options.cornerResizer = false;

    if (Dialogs::get().runModalDialog (options) > 0)
        if (auto* veltro = model())
            veltro->setDeviceName (chooser->getChosenDeviceName());
}

void ContentComponent::sendData()
{
    auto* veltro = model();
    const auto result = veltro != nullptr ? veltro->sendMapping() : juce::Result::fail ("No device selected");

    Dialogs::get().showMessage (DialogIcon::WarningIcon, "Send Mapping",
                                result.failed() ? result.getErrorMessage() : juce::String ("Done!"), {}, true);
}

juce::File ContentComponent::chooserStartFolder() const
{
    if (auto* veltro = model())
        if (const auto last = veltro->getLastFolder(); last.isDirectory())
            return last;

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void ContentComponent::loadFile()
{
    const auto file = Dialogs::get().browseForFileToOpen ("Load Mapping", chooserStartFolder(), "*.zelmo");

    if (file == juce::File())
        return;

    auto* veltro = model();

    if (veltro == nullptr)
        return;

    veltro->setLastFolder (file.getParentDirectory());
    const auto result = veltro->loadMapping (file);

    modeSelector.setSelectedItemIndex (veltro->getCurrentMapping().getMode().toInt(), juce::dontSendNotification);
    refreshFromModel();

    // Which file it was: the chooser is gone by the time the warning shows.
    if (result.failed())
        Dialogs::get().showMessage (DialogIcon::WarningIcon, "Load Mapping",
                                    result.getErrorMessage() + "\n" + file.getFullPathName(), {}, true);
}

void ContentComponent::saveFile()
{
    auto file = Dialogs::get().browseForFileToSave ("Save Mapping", chooserStartFolder(), "*.zelmo", true);

    if (file == juce::File())
        return;

    auto* veltro = model();

    if (veltro == nullptr)
        return;

    // Load lists "*.zelmo" only: a name without an extension gets it. The chooser warned
    // about the name as typed, so a file under the completed name is asked about here.
    if (file.getFileExtension().isEmpty())
    {
        file = file.withFileExtension ("zelmo");

        if (file.exists()
             && ! Dialogs::get().askOkCancel (DialogIcon::WarningIcon, "File already exists",
                                              "There's already a file called: " + file.getFullPathName()
                                                + "\n\nAre you sure you want to overwrite it?",
                                              "Overwrite", "Cancel"))
            return;
    }

    veltro->setLastFolder (file.getParentDirectory());
    const auto result = veltro->saveMapping (file);

    if (result.failed())
        Dialogs::get().showMessage (DialogIcon::WarningIcon, "Save Mapping",
                                    result.getErrorMessage(), {}, true);
}

void ContentComponent::showAboutBox()
{
    Dialogs::DialogOptions options;
    options.title = "About V-Larno Zelmo";
    options.content = new AboutComponent();   // owned by the dialog, which deletes it when dismissed
    options.contentOwned = true;
    options.centreAround = nullptr;
    options.escapeKeyCloses = true;
    options.nativeTitleBar = false;
    options.resizable = false;
    options.cornerResizer = false;

    Dialogs::get().launchAsyncDialog (options);
}

//==============================================================================
MappableButton* ContentComponent::getSelectedButton() const
{
    for (auto* child : controlSection.getChildren())
        if (auto* button = dynamic_cast<MappableButton*> (child))
            if (button->getToggleState())
                return button;

    return nullptr;
}

void ContentComponent::deselectAllButtons()
{
    for (auto* child : controlSection.getChildren())
        if (auto* button = dynamic_cast<MappableButton*> (child))
            button->setToggleState (false, juce::dontSendNotification);
}

void ContentComponent::selectButton (MappableButton& button)
{
    deselectAllButtons();
    button.setToggleState (true, juce::dontSendNotification);

    if (button.isShowing())
        button.grabKeyboardFocus();

    showAssignment (button);
}

void ContentComponent::setValueLabelText (const juce::String& text)
{
    valueLabel.setText (text, juce::dontSendNotification);
    valueSelector.setTitle (text);
}

void ContentComponent::showAssignment (MappableButton& button)
{
    const auto type = (int) liveConfig[ConfigMessage::statusByte];
    const juce::String valueLabelTexts[] { "Note Value", "CC Number", "Program Number" };
    setValueLabelText (valueLabelTexts[ValueLabels::typeIndexForStatus (type)]);

    channelSelector.clear (juce::dontSendNotification);
    channelSelector.getItemValues().clear();

    for (int channel = 1; channel <= 16; ++channel)
        channelSelector.addItem (juce::String (channel), channel);

    channelSelector.setSelectedItemIndex ((button.getAssignedChannel() - 1) & 0x0f, juce::dontSendNotification);

    valueSelector.clear (juce::dontSendNotification);
    valueSelector.getItemValues().clear();

    const auto numValues = ValueLabels::getNumSelectableValues (ControlKind::button);

    for (int i = 0; i < numValues; ++i)
    {
        valueSelector.addItem (juce::String (i) + ") " + ValueLabels::getValueLabel (ControlKind::button, i, type), i + 1);
        valueSelector.getItemValues().add (ValueLabels::getSelectableValue (ControlKind::button, i));
    }

    // The stored value is the item index, as the list holds 0..127 in order.
    valueSelector.setSelectedItemIndex (button.getAssignedValue(), juce::dontSendNotification);

    button.refreshLabel();
}

void ContentComponent::refreshFromModel()
{
    const auto mode = currentMapping().getMode();
    liveConfig.stampMode (mode);
    controlSection.bindButtonsToMapping();

    if (auto* button = getSelectedButton())
        showAssignment (*button);
}

void ContentComponent::loadModeDefaultsAndRefresh()
{
    if (auto* veltro = model())
        veltro->loadModeConfiguration();   // the tree takes what the screen will show
    else
        liveConfig.loadModeTemplate (currentMapping().getMode());

    refreshFromModel();
}
