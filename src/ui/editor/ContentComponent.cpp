/*
 * Builds the editor panel and ties its widgets to a MappingSession, which holds the mapping. User
 * actions go from buttonClicked(), comboBoxChanged() and handleKey() into the session; a change it
 * reports comes back through mappingSessionChanged(), which refills the widgets. File choice,
 * messages and device choice go through Dialogs. A separate path serves the test mode: TestInput
 * delivers MIDI messages, MessageMatcher compares them with the session's configuration, and
 * ButtonLights lights the matching buttons. Both paths end in showStatus(), which picks the one
 * line of text to show.
 */
#include "ContentComponent.h"

#include "AboutComponent.h"
#include "EditorDeviceSelectComponent.h"

#include <BinaryData.h>
#include <core/Veltro.h>
#include <dialogs/Dialogs.h>
#include <model/MessageMatcher.h>
#include <model/ValueLabels.h>
#include <wizard/FirmwareUpgradeComponent.h>
#include <upgrade/ProductCatalogue.h>

#include <utility>

namespace zelmo
{
    namespace
    {
        // The design size. Layout and painting mix shares of the width and height with fixed
        // pixels, such as x = 485 for the selector backdrop, so a change here means checking both.
        constexpr int panelWidth = 864;
        constexpr int panelHeight = 438;

        const juce::Colour labelTextColour (0xff000000);

        // The panel lives inside the running app, where Veltro always exists (and outlives the
        // window); the guards keep the panel's tests and a late call at shut-down safe.
        Veltro* model() { return Veltro::getInstance(); }

        // Null when no Veltro exists, which is what makes the first constructor create a session
        // of its own.
        MappingSession* veltroSession()
        {
            auto* veltro = model();
            return veltro != nullptr ? &veltro->getSession() : nullptr;
        }

        // Label i gets item id i + 1, because JUCE keeps id 0 for "nothing selected";
        // comboBoxChanged() and showSession() count on ids 1 and 2.
        template <size_t N, size_t M>
        void addOptionItems (juce::ComboBox& box, const std::array<std::array<char, N>, M>& labels)
        {
            for (size_t i = 0; i < M; ++i)
                box.addItem (juce::String (labels[i].data()), (int) i + 1);
        }
    }

    // Works on Veltro's session if there is one, else on its own. session is chosen by looking at
    // ownSession, so ownSession has to be initialised first, that is, declared before it in the
    // class.
    ContentComponent::ContentComponent()
        : ownSession (veltroSession() == nullptr ? std::make_unique<MappingSession>() : nullptr),
          session (ownSession != nullptr ? *ownSession : *veltroSession())
    {
        initialise();
    }

    // The caller keeps ownership: the session has to outlive the panel, whose destructor still
    // calls removeListener() on it.
    ContentComponent::ContentComponent (MappingSession& s) : session (s)
    {
        initialise();
    }

    void ContentComponent::initialise()
    {
        setLookAndFeel (&lookAndFeel);
        logoImage = juce::ImageCache::getFromMemory (BinaryData::OrvexLogo_png, BinaryData::OrvexLogo_pngSize);
        productImage = juce::ImageCache::getFromMemory (BinaryData::prod_png, BinaryData::prod_pngSize);
        tooltipWindow.setMillisecondsBeforeTipAppears (0);

        // Added first, so it lies behind everything added later: resized() gives it the panel's
        // full height from below the product image down, and in front it would cover the widgets
        // there and take their clicks.
        addAndMakeVisible (controlSection);

        const std::pair<juce::Label*, juce::ComboBox*> pairs[] {
            { &triggerModeLabel, &triggerModeSelector },
            { &deviceStatusLabel, &deviceStatusSelector },
            { &modeLabel, &modeSelector },
            { &channelLabel, &channelSelector },
            { &valueLabel, &valueSelector },
        };
        // Same order as pairs above: text i belongs to pair i. "MIDI Message" stands only until a
        // button is selected; setValueLabelText() then puts the name for the message type there.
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

        // Comes after the scans above, so testButton is given no listener by them; it acts through
        // its onClick alone.
        setUpTestAndStatus();

        addOptionItems (triggerModeSelector, ValueLabels::triggerModeLabels);
        addOptionItems (deviceStatusSelector, ValueLabels::deviceStatusLabels);

        session.addListener (this);
        showSession();
        refreshSendState();
        // Last, since it runs resized(), which needs the images and the widgets in place.
        setSize (panelWidth, panelHeight);
    }

    ContentComponent::~ContentComponent()
    {
        // The session can outlive the panel, so it must not keep a pointer to it; and JUCE wants a
        // look-and-feel detached before it is destroyed.
        session.removeListener (this);
        setLookAndFeel (nullptr);
    }

    //==============================================================================
    juce::Rectangle<int> ContentComponent::getLogoArea() const
    {
        // Half the image's pixel size. Drawing, hover and click all use this one area, so they
        // stay in step.
        return { 34, 24, logoImage.getWidth() / 2, logoImage.getHeight() / 2 };
    }

    juce::Rectangle<int> ContentComponent::getProductArea() const
    {
        // Centred on x = 416: an image 200 pixels wide would start at 316. The bottom edge is also
        // where controlSection begins.
        return { 416 - productImage.getWidth() / 2, 24, productImage.getWidth(), productImage.getHeight() };
    }

    //==============================================================================
    void ContentComponent::mouseMove (const juce::MouseEvent& e)
    {
        // paint() draws the "About.." hint at this position; the whole panel is repainted, because
        // the hint has to vanish from its old place as well as appear in the new one.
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

        // At 864 by 438 this is 319.7 by 65.7 pixels, from x = 485 to about 805: just enough to
        // frame the channel and value selectors, which span 488 to 801.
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

    // The dot has to be drawn here: children are painted after paint(), so the button would cover
    // it there.
    void ContentComponent::paintOverChildren (juce::Graphics& g)
    {
        // The "not sent yet" dot, in the corner of "Send Data".
        if (sendState.changed)
        {
            const auto send = sendButton.getBounds().toFloat();
            g.setColour (juce::Colour (notSentColour));
            g.fillEllipse (send.getRight() - 10.0f, send.getY() + 3.0f, 7.0f, 7.0f);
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
        // Tells WindowKeys, which sees the same key next on its way up, that it has been handled;
        // without the flag one press of R would reset twice and open two boxes.
        keyPassedPanel = true;
        handleKey (key);

        // Never consumed, so Escape and every other key reach the main window.
        return juce::Component::keyPressed (key);
    }

    // Reached by two routes, the panel's keyPressed() and WindowKeys, so a key works whether or
    // not a widget of the panel has the focus. Neither route reports these keys as consumed.
    void ContentComponent::handleKey (const juce::KeyPress& key)
    {
        const auto code = key.getKeyCode();

        // Ctrl+Z (Cmd+Z on a Mac) takes back the last reset; X11 may report the letter in either case.
        if ((code == 'Z' || code == 'z') && key.getModifiers().isCommandDown())
        {
            session.undoReset();
        }
        // The R key: 0x52 as the controller's Windows tool sees it; X11 reports the typed letter.
        else if ((code == 'R' || code == 'r') && ! key.getModifiers().isCommandDown())
        {
            resetMode();
        }
        else if (code == juce::KeyPress::F1Key)
        {
            showAboutBox();
        }
    }

    // Listens on the top-level window for keys typed while nothing in the panel has the focus. The
    // window is held as a SafePointer, which turns null if the window is deleted first, so neither
    // the destructor nor attachTo() touches a dead one.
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

    // Tab enters at the first control and Shift+Tab at the last. False, when nothing can take the
    // focus, lets the Tab key pass on unconsumed.
    bool ContentComponent::focusFirstControl (bool forwards)
    {
        const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);

        if (controls.empty())
            return false;

        (forwards ? controls.front() : controls.back())->grabKeyboardFocus();
        return true;
    }

    // JUCE calls this when the panel gains, loses or changes a parent, so the listener follows it
    // to the current window. A panel without a parent is its own top-level component; its
    // keyPressed() already gets the keys, so nothing is attached.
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
        // Order matters: Test is placed from connectButton's bounds, which layoutCommandButtons()
        // sets. With Connect at x = 343 it gets x = 237 and ends at 331, leaving the same 12-pixel
        // gap as among the four buttons to its right.
        layoutSelectors();
        layoutCommandButtons();
        controlSection.setBounds (0, getProductArea().getBottom(), getWidth(), getHeight());

        // Under the eight buttons, inside the grey field; Test beside Connect.
        statusLine.setBounds (72, 286, getWidth() - 144, 20);
        testButton.setBounds (connectButton.getX() - 106, connectButton.getY(), 94, 23);
    }

    void ContentComponent::layoutSelectors()
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        const float weightSum = 2.0f + 2.0f + 4.0f + 2.0f + 2.0f + 4.0f;   // six slots of the design, five used
        const float numGaps = 5.0f;
        // The weights add up to 16. At width 864 the gap is 864 / 16 / 5 = 10.8 and a unit is (864
        // - 54) / 16 = 50.625, so a selector of 2 units is 101 pixels wide and one of 4 is 202.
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

        // At width 864 the selectors start at 54, 165, 276, 488 and 599. Each start is cut to a
        // whole pixel: 54 + 101 + 10.8 = 165.8 gives 165.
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

        // Firmware Upgrade stands alone on the left, ending at 159. The other four start at 343
        // and go on in steps of 106, the 94-pixel width plus a 12-pixel gap: 343, 449, 555 and
        // 661.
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

    // Handles the user's choices. showAssignment() and the two option selectors in showSession()
    // set their selections with dontSendNotification; otherwise showing a value would write it
    // back to the session.
    void ContentComponent::comboBoxChanged (juce::ComboBox* box)
    {
        using Session = MappingSession;

        if (box == &triggerModeSelector)
        {
            session.setTriggerMode (triggerModeSelector.getSelectedId() == 1 ? Session::TriggerMode::trigger
                                                                              : Session::TriggerMode::toggle);
        }
        else if (box == &deviceStatusSelector)
        {
            session.setDeviceStatus (deviceStatusSelector.getSelectedId() == 1 ? Session::DeviceStatus::master
                                                                                : Session::DeviceStatus::slave);
        }
        else if (box == &modeSelector)
        {
            session.chooseMode (modeSelector.getSelectedMode());
        }
        else if (box == &channelSelector)
        {
            // The item id is the channel itself, 1 to 16. With no button selected there is nothing
            // to assign it to, and the choice changes nothing in the session.
            if (auto* button = getSelectedButton())
                session.setChannel (button->getControlId(), channelSelector.getSelectedId());
        }
        else if (box == &valueSelector)
        {
            if (auto* button = getSelectedButton())
                session.setValue (button->getControlId(), valueSelector.getSelectedValue());
        }
    }

    void ContentComponent::resetMode()
    {
        session.resetMode();

        // Asynchronous, so Ctrl+Z works as well once it is closed; Undo is the same step.
        juce::Component::SafePointer<ContentComponent> self (this);
        Dialogs::get().showChoiceAsync (DialogIcon::InfoIcon, "Reset Mapping",
                                        "The " + modeDisplayName (session.getCurrentMode())
                                            + " mapping is back to its defaults.\nUndo, or Ctrl+Z, brings the edits back.",
                                        "OK", "Undo",
                                        [self] (bool ok)
                                        {
                                            // The box may be answered after the panel is gone,
                                            // hence the null test. JuceDialogs passes false for
                                            // Escape as well as for the second button, so Escape
                                            // also undoes the reset.
                                            if (! ok && self != nullptr)
                                                self->session.undoReset();
                                        });
    }

    //==============================================================================
    void ContentComponent::connectToDevice()
    {
        auto chooser = std::make_unique<EditorDeviceSelectComponent>();

        Dialogs::DialogOptions options;
        options.title = "Select your device";
        options.content = chooser.get();
        // Owned here and not by the dialog, because the chosen name is read from it after the
        // dialog has closed.
        options.contentOwned = false;
        options.centreAround = this;
        options.escapeKeyCloses = true;
        options.nativeTitleBar = true;
        options.resizable = false;
        options.cornerResizer = false;

        // Dismissing the dialog gives 0, which leaves the port and a running test alone.
        // setPortName() has to precede setTesting(), which reads the name from the session.
        if (Dialogs::get().runModalDialog (options) > 0)
        {
            session.setPortName (chooser->getChosenDeviceName());

            // A test listens to the port now chosen.
            if (testInput.isOpen())
                setTesting (true);
        }
    }

    void ContentComponent::sendData()
    {
        if (session.getPortName().isEmpty())
        {
            Dialogs::get().showMessage (DialogIcon::WarningIcon, "Send Mapping",
                                        "No device selected\nClick Connect first to choose the controller's MIDI port.", {}, true);
            return;
        }

        // Through Veltro, which records what the port was sent (the panel's own session: no record).
        auto* veltro = model();
        const auto result = veltro != nullptr && &veltro->getSession() == &session ? veltro->sendMapping() : session.send();
        // Done on failure too, and before the message, so the dot and the status line are already
        // up to date when the box appears.
        refreshSendState();

        if (result.failed())
            Dialogs::get().showMessage (DialogIcon::WarningIcon, "Send Mapping", result.getErrorMessage(), {}, true);
        else
            Dialogs::get().showMessage (DialogIcon::InfoIcon, "Send Mapping", "Done!", {}, true);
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

        // Remembered before the load, so the next chooser opens here even if this file turns out
        // unreadable.
        if (auto* veltro = model())
            veltro->setLastFolder (file.getParentDirectory());

        // The text names the file and says why on its second line: the chooser is gone by then.
        if (const auto result = session.loadFile (file); result.failed())
            Dialogs::get().showMessage (DialogIcon::WarningIcon, "Load Mapping", result.getErrorMessage(), {}, true);
    }

    void ContentComponent::saveFile()
    {
        const auto chosen = Dialogs::get().browseForFileToSave ("Save Mapping", chooserStartFolder(), "*.zelmo", true);

        if (chosen == juce::File())
            return;

        // Load lists "*.zelmo" only: a name without that ending gets it ("gig v1.2" too). The
        // chooser warned about the name as typed, so a file under the completed name is asked about here.
        const auto file = MappingSession::withMappingExtension (chosen);

        // Asks only if the extension was added: "gig" becoming "gig.zelmo" names a file the
        // chooser never checked. For an unchanged name the chooser was told to warn by the last
        // argument above. Cancel leaves before the folder is stored or anything is written.
        if (file != chosen && file.exists()
             && ! Dialogs::get().askOkCancel (DialogIcon::WarningIcon, "File already exists",
                                              "There's already a file called: " + file.getFullPathName()
                                                + "\n\nAre you sure you want to overwrite it?",
                                              "Overwrite", "Cancel"))
            return;

        if (auto* veltro = model())
            veltro->setLastFolder (file.getParentDirectory());

        const auto result = session.saveFile (file);

        if (result.failed())
            Dialogs::get().showMessage (DialogIcon::WarningIcon, "Save Mapping",
                                        result.getErrorMessage(), {}, true);
    }

    // Nothing is read back from this box, so it can own its content and run without blocking,
    // unlike the device chooser.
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
        // The toggle states are the only record of the selection; null means that no button is
        // selected.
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

    // Clearing all before setting one keeps at most one button toggled, which getSelectedButton()
    // relies on when it returns the first it finds.
    void ContentComponent::selectButton (MappableButton& button)
    {
        deselectAllButtons();
        button.setToggleState (true, juce::dontSendNotification);

        // JUCE can give the focus only to a component that is on screen.
        if (button.isShowing())
            button.grabKeyboardFocus();

        showAssignment (button);
    }

    void ContentComponent::setValueLabelText (const juce::String& text)
    {
        valueLabel.setText (text, juce::dontSendNotification);
        valueSelector.setTitle (text);
    }

    // Shows one button's channel and value. The value list is rebuilt each time, because its texts
    // depend on the message type, which is read from the session.
    void ContentComponent::showAssignment (const MappableButton& button)
    {
        const auto type = session.getStatusNibble();
        const juce::String valueLabelTexts[] { "Note Value", "CC Number", "Program Number" };
        setValueLabelText (valueLabelTexts[ValueLabels::typeIndexForStatus (type)]);

        channelSelector.clear (juce::dontSendNotification);
        channelSelector.getItemValues().clear();

        for (int channel = 1; channel <= 16; ++channel)
            channelSelector.addItem (juce::String (channel), channel);

        const auto id = button.getControlId();
        channelSelector.setSelectedItemIndex (session.getChannel (id) - 1, juce::dontSendNotification);

        valueSelector.clear (juce::dontSendNotification);
        // Emptied along with the items, since entry i has to belong to item i; leftovers would
        // push the new values out of line.
        valueSelector.getItemValues().clear();

        const auto numValues = ValueLabels::getNumSelectableValues (ControlKind::button);

        for (int i = 0; i < numValues; ++i)
        {
            valueSelector.addItem (juce::String (i) + ") " + ValueLabels::getValueLabel (ControlKind::button, i, type), i + 1);
            valueSelector.getItemValues().add (ValueLabels::getSelectableValue (ControlKind::button, i));
        }

        // The stored value is the item index, as the list holds 0..127 in order.
        valueSelector.setSelectedItemIndex (session.getValue (id), juce::dontSendNotification);
    }

    // The note has to be emptied before refreshSendState(), whose last step is showStatus(): that
    // would show the old note ahead of the send state.
    void ContentComponent::mappingSessionChanged (MappingSession&)
    {
        showSession();
        note.clear();   // the user acted: a note about an ended test has been read
        refreshSendState();
    }

    void ContentComponent::showSession()
    {
        modeSelector.showMode (session.getCurrentMode());
        triggerModeSelector.setSelectedId (session.getTriggerMode() == MappingSession::TriggerMode::toggle ? 2 : 1,
                                           juce::dontSendNotification);
        deviceStatusSelector.setSelectedId (session.getDeviceStatus() == MappingSession::DeviceStatus::slave ? 2 : 1,
                                            juce::dontSendNotification);
        controlSection.showSession (session);

        // With no button selected the channel and value boxes stay as they are.
        if (auto* button = getSelectedButton())
            showAssignment (*button);
    }

    //==============================================================================
    void ContentComponent::setUpTestAndStatus()
    {
        addAndMakeVisible (statusLine);
        statusLine.setJustificationType (juce::Justification::centred);
        statusLine.setColour (juce::Label::textColourId, juce::Colour (0xff2a2a2a));
        statusLine.setFont (juce::Font (13.0f));
        statusLine.setTitle ("Status");

        addAndMakeVisible (testButton);
        testButton.setButtonText ("Test");
        testButton.setTitle ("Test");
        // JUCE flips the state before it calls onClick, so the state read there is already the one
        // the user wants.
        testButton.setClickingTogglesState (true);
        testButton.setTooltip ("Listen to the controller: each foot switch lights its button here");
        testButton.onClick = [this] { setTesting (testButton.getToggleState()); };

        lights.onChange = [this] (int id, bool lit)
        {
            if (auto* button = buttonForId (id))
                button->setLit (lit);
        };

        testInput.onMessages = [this] (const std::vector<juce::MidiMessage>& messages, const TestInput::Overflow* overflow)
        {
            showTestMessages (messages, overflow);
        };

        testInput.onPortGone = [this] (const juce::String& port) { endTest (port + " went away: Test is off"); };
    }

    // Turns the test on or off, and also restarts it when the port changes. A failure goes through
    // endTest() too, which sets the button back after the click has toggled it on.
    void ContentComponent::setTesting (bool on)
    {
        note.clear();

        if (! on)
        {
            endTest ({});
            return;
        }

        const auto port = session.getPortName();
        const auto result = testInput.open (port);

        if (result.failed())
        {
            endTest (port.isEmpty() ? juce::String ("No device selected: click Connect first") : result.getErrorMessage());
            return;
        }

        // Lights left from an earlier test go out. The toggle state is set before showStatus(),
        // which shows testText only while it is on.
        lights.clear();
        testButton.setToggleState (true, juce::dontSendNotification);
        testText = "Testing " + port + ": press a foot switch";
        showStatus();
    }

    // Also used when opening the port fails, to leave a note. An empty text means no note, so
    // showStatus() falls back to the send state. The toggle is set without notification, so
    // onClick doesn't call setTesting() again.
    void ContentComponent::endTest (const juce::String& noteText)
    {
        testInput.close();
        lights.clear();
        testButton.setToggleState (false, juce::dontSendNotification);
        testText.clear();
        note = noteText;
        showStatus();
    }

    void ContentComponent::showTestMessages (const std::vector<juce::MidiMessage>& messages, const TestInput::Overflow* overflow)
    {
        const auto configuration = session.getMessage();
        const juce::MidiMessage* last = nullptr;
        MessageMatcher::Match lastMatch;

        // Every message moves the lights; only the last one is worth the words.
        for (const auto& message : messages)
        {
            // Real-time messages are left out altogether, so a running clock neither touches the
            // lights nor replaces the last message's text.
            if (MessageMatcher::isRealTime (message))
                continue;

            lastMatch = MessageMatcher::match (configuration, message);
            lights.apply (lastMatch);
            last = &message;
        }

        // A burst beyond the queue: the lights take the state the input saw last for each button,
        // so no release that was dropped leaves a button lit.
        if (overflow != nullptr)
        {
            // Each button's own channel and value are looked up in the overflow's record. This
            // comes after the loop, so it overrides what the queued messages did to the lights.
            for (int id = 1; id <= 8; ++id)
                lights.setHeld (id, overflow->isOn (configuration.getStatusNibble(), configuration.getChannel (id),
                                                    configuration.getValue (id)));

            lastMatch = MessageMatcher::match (configuration, overflow->lastMessage);
            last = &overflow->lastMessage;
        }

        if (last == nullptr)
            return;

        testText = MessageMatcher::describe (lastMatch, *last);

        // A button message that matches no button hints that the controller and the panel hold
        // different configurations; other messages get the description alone.
        if (lastMatch.isButtonMessage() && ! lastMatch.isMatched())
            testText << juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "))
                     << "the controller may hold another configuration: Send Data sends this one";

        if (overflow != nullptr)
            testText << " (" << overflow->dropped << " more not shown)";

        showStatus();
    }

    void ContentComponent::refreshSendState()
    {
        // Remembered so that only a real change repaints the button, whose bounds contain the dot.
        const auto before = sendState.changed;

        if (auto* veltro = model(); veltro != nullptr && &veltro->getSession() == &session)
            sendState = veltro->describeSendState();
        else
            sendState = SentConfigurations().describe (session.getPortName(), session.getMessage(), juce::Time::getCurrentTime());

        sendButton.setDescription (sendState.changed ? sendState.text : juce::String());
        sendButton.setTooltip (sendState.changed ? sendState.text : juce::String());

        if (before != sendState.changed)
            repaint (sendButton.getBounds());

        showStatus();
    }

    // A running test comes first, then a note such as why a test ended, then the send state.
    void ContentComponent::showStatus()
    {
        const auto& text = testButton.getToggleState() ? testText : note.isNotEmpty() ? note : sendState.text;
        statusLine.setText (text, juce::dontSendNotification);
    }

    // Null if no button has this id; the lights' onChange checks for that.
    MappableButton* ContentComponent::buttonForId (int id)
    {
        for (auto* child : controlSection.getChildren())
            if (auto* button = dynamic_cast<MappableButton*> (child))
                if (button->getControlId() == id)
                    return button;

        return nullptr;
    }
}
