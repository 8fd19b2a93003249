/*
 * Ties the editing session to the widgets of the main panel. A click on a controller button
 * selects it and shows its assignment in the selectors; when the session reports a change, the
 * widgets, the status line and the dot on "Send Data" are refreshed from it. Keys come in by three
 * ways, a listener on each control, the panel's own keyPressed and the window forwarder, and all
 * try the same shortcuts. Test mode opens the listener, makes the panel taller for the message
 * list and takes over the status line until it ends.
 */
#include "ContentComponent.h"

#include <BinaryData.h>
#include <core/Veltro.h>

#include <utility>

namespace zelmo
{
    namespace
    {
        constexpr int panelWidth = 864;
        // The height of the panel without the message list. Layout and backdrop use it instead of
        // getHeight(), which is larger while testing.
        constexpr int panelHeight = 438;

        // The panel lives inside the running app, where Veltro always exists (and outlives the
        // window); the guards keep the panel's tests and a late call at shut-down safe.
        Veltro* model() { return Veltro::getInstance(); }

        // Null when there is no Veltro; the default constructor then makes a session of its own.
        MappingSession* veltroSession()
        {
            auto* veltro = model();
            return veltro != nullptr ? &veltro->getSession() : nullptr;
        }

        // The tooltip is also what a screen reader says about the control.
        template <typename Control>
        void explain (Control& control, const juce::String& text)
        {
            control.setTooltip (text);
            control.setDescription (text);
        }
    }

    // Members are initialised in the order they are declared, ownSession before session, so the
    // reference can bind to the session just made. With a Veltro, ownSession stays null and the
    // reference goes to Veltro's session.
    ContentComponent::ContentComponent()
        : ownSession (veltroSession() == nullptr ? std::make_unique<MappingSession>() : nullptr),
          session (ownSession != nullptr ? *ownSession : *veltroSession())
    {
        initialise();
    }

    // The caller keeps ownership: the session must outlive the panel, whose destructor still
    // unregisters from it.
    ContentComponent::ContentComponent (MappingSession& s) : session (s)
    {
        initialise();
    }

    // The order matters. The command buttons must exist before explainControls reads the Send
    // tooltip, and that tooltip must be stored before refreshSendState builds on it. setSize comes
    // last, so the layout it starts finds every widget in place.
    void ContentComponent::initialise()
    {
        setLookAndFeel (&lookAndFeel);
        logoImage = juce::ImageCache::getFromMemory (BinaryData::OrvexLogo_png, BinaryData::OrvexLogo_pngSize);
        productImage = juce::ImageCache::getFromMemory (BinaryData::prod_png, BinaryData::prod_pngSize);
        tooltipWindow.setMillisecondsBeforeTipAppears (0);

        addAndMakeVisible (controlSection);

        selectors.addTo (*this);
        selectors.getSelectedButton = [this] { return selectedButton; };

        controlSection.onButtonClicked = [this] (MappableButton& button) { selectButton (button); };

        setUpCommands();
        setUpTestAndStatus();
        explainControls();

        // Nothing of the panel holds the focus: JUCE moves it with Tab only from a focused
        // component, so Tab starts the walk.
        windowKeys.onKey = [this] (const juce::KeyPress& key)
        {
            if (key.isKeyCode (juce::KeyPress::tabKey))
                return focusFirstControl (! key.getModifiers().isShiftDown());

            // Returning false lets the window go on handling the key even when it ran a command
            // here; only a Tab that found a control is consumed.
            handleKey (key);
            return false;
        };

        session.addListener (this);
        showSession();
        refreshSendState();
        setSize (panelWidth, panelHeight);
    }

    ContentComponent::~ContentComponent()
    {
        // Unregisters first, so no session change can reach a panel whose members are being
        // destroyed.
        session.removeListener (this);
        // The look-and-feel is a member and dies before the Component base does, so the base must
        // let go of it here.
        setLookAndFeel (nullptr);
    }

    //==============================================================================
    juce::Rectangle<int> ContentComponent::getLogoArea() const
    {
        // Integer halves of the image size, so an image 201 pixels wide gives an area 100 wide.
        return { 34, 24, logoImage.getWidth() / 2, logoImage.getHeight() / 2 };
    }

    juce::Rectangle<int> ContentComponent::getProductArea() const
    {
        // Centred on x = 416, not on the panel's middle at 432: an image 200 pixels wide starts at
        // 316.
        return { 416 - productImage.getWidth() / 2, 24, productImage.getWidth(), productImage.getHeight() };
    }

    //==============================================================================
    void ContentComponent::mouseMove (const juce::MouseEvent& e)
    {
        lastMousePosition = e.position;
        logoHover = getLogoArea().contains (e.position.roundToInt());
        // Repaints on every move because the tip is drawn at the mouse position, and leaving the
        // logo has to erase it.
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
            // The tip is cleared before the About box opens, so it does not stay painted under the
            // box.
            logoHover = false;
            repaint();
            actions.showAbout();
        }
    }

    void ContentComponent::paint (juce::Graphics& g)
    {
        EditorLookAndFeel::drawPanelBackdrop (g, (float) getWidth(), (float) panelHeight);
        drawArtwork (g);

        if (logoHover)
            EditorLookAndFeel::drawAboutTip (g, lastMousePosition);
    }

    void ContentComponent::paintOverChildren (juce::Graphics& g)
    {
        // The "not sent yet" dot, in the corner of "Send Data".
        if (sendState.changed)
        {
            // The dot is 7 pixels across and ends 3 pixels short of the button's right edge, so it
            // lies wholly inside the button's bounds. refreshSendState relies on that when it
            // repaints only those bounds.
            const auto send = getSendButton().getBounds().toFloat();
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
        // The forwarder's onKey ends in handleKey too, so it is told of the key before the panel
        // acts on it.
        windowKeys.keyPassedPanel();
        handleKey (key);

        // Never consumed, so Escape and every other key reach the main window.
        return juce::Component::keyPressed (key);
    }

    void ContentComponent::handleKey (const juce::KeyPress& key)
    {
        const auto code = key.getKeyCode();

        // Command keys and undo or redo come first; a key they take never gets to the plain R and
        // F1 below. R with Ctrl (Cmd on a Mac) held does not reset the mode.
        if (runShortcut (key) || actions.undoOrRedo (key))
            return;

        // The R key: 0x52 as the controller's Windows tool sees it; X11 reports the typed letter.
        if ((code == 'R' || code == 'r') && ! key.getModifiers().isCommandDown())
        {
            actions.resetMode();
        }
        else if (code == juce::KeyPress::F1Key)
        {
            actions.showAbout();
        }
    }

    bool ContentComponent::focusFirstControl (bool forwards)
    {
        const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);

        // False tells the forwarder that the Tab was not used, so it is left to the window.
        if (controls.empty())
            return false;

        (forwards ? controls.front() : controls.back())->grabKeyboardFocus();
        return true;
    }

    void ContentComponent::parentHierarchyChanged()
    {
        // A component without a parent is its own top level; null then stands for "no window to
        // listen to".
        auto* top = getTopLevelComponent();
        windowKeys.attachTo (top != this ? top : nullptr);
    }

    //==============================================================================
    void ContentComponent::resized()
    {
        // The message list below the panel, while testing, leaves its layout as it is.
        selectors.layout (getWidth(), panelHeight);

        // Under the eight buttons, inside the grey field: the status line, its buttons at its end.
        auto statusRow = juce::Rectangle<int> (72, 284, getWidth() - 144, 22);
        commandButtons.layout (panelHeight, statusRow);
        // The row is 22 pixels high and the label 20, so centring puts the label's top at 285, one
        // pixel below the row's.
        statusLine.setBounds (statusRow.withSizeKeepingCentre (statusRow.getWidth(), 20));
        controlSection.setBounds (0, getProductArea().getBottom(), getWidth(), panelHeight);
        messageList.setBounds (0, panelHeight, getWidth(), MessageListComponent::preferredHeight);
    }

    //==============================================================================
    void ContentComponent::setUpCommands()
    {
        commandButtons.create (*this, actions, [this] { refreshSendState(); },
                               [this] (bool on) { setTesting (on); });

        // A test listens to the port now chosen.
        actions.onPortChosen = [this]
        {
            // setTesting (true) during a test opens the listener again, this time on the session's
            // new port name.
            if (listener.isOpen())
                setTesting (true);
        };

        // Ends a running test with an empty note, so the status line falls back to the send state.
        actions.onInputWanted = [this] { if (listener.isOpen()) endTest ({}); };
    }

    void ContentComponent::explainControls()
    {
        commandButtons.explain();
        // Keeps the plain text: refreshSendState rewrites the button's tooltip from this copy each
        // time, so the sentence about the dot is never added twice.
        sendTooltip = getSendButton().getTooltip();
        selectors.explain();

        controlSection.explainButtons();
        explain (statusLine, "Whether the controller holds what the screen shows; while testing, what the controller sent");

        // Only the controls the traverser finds at this moment get the listener; a control added
        // later needs its own attachTo.
        for (auto* control : createKeyboardFocusTraverser()->getAllComponents (this))
            controlKeys.attachTo (*control);
    }

    juce::String ContentComponent::getTooltip()
    {
        // The empty string elsewhere means that no tooltip is shown for the bare panel.
        return getLogoArea().contains (getMouseXYRelative()) ? "About V-Larno Zelmo (F1)" : juce::String();
    }

    bool ContentComponent::runShortcut (const juce::KeyPress& key)
    {
        return commandButtons.runShortcut (key);
    }

    //==============================================================================
    void ContentComponent::selectButton (MappableButton& button)
    {
        // Off comes before on, so clicking the selected button again leaves it on. No notification
        // is sent, which keeps these changes from counting as new clicks.
        if (selectedButton != nullptr)
            selectedButton->setToggleState (false, juce::dontSendNotification);

        selectedButton = &button;
        button.setToggleState (true, juce::dontSendNotification);

        // The click runs after the keys typed before it: a Tab typed right after Space has moved
        // the focus on by then, and it stays there.
        if (button.isShowing() && ! isParentOf (juce::Component::getCurrentlyFocusedComponent()))
            button.grabKeyboardFocus();

        selectors.showAssignment (button);
    }

    void ContentComponent::mappingSessionChanged (MappingSession&)
    {
        showSession();
        note.clear();   // the user acted: a note about an ended test has been read
        // Lights switched on under the old mapping may no longer fit the new one.
        listener.forgetLights();
        // Runs after the note is cleared, because it ends in showStatus, which would otherwise
        // show the old note again.
        refreshSendState();
    }

    void ContentComponent::showSession()
    {
        selectors.showSession();
        controlSection.showSession (session);
    }

    //==============================================================================
    void ContentComponent::setUpTestAndStatus()
    {
        addAndMakeVisible (statusLine);
        statusLine.setJustificationType (juce::Justification::centred);
        statusLine.setColour (juce::Label::textColourId, juce::Colour (0xff2a2a2a));
        statusLine.setFont (juce::Font (13.0f));
        statusLine.setTitle ("Status");

        // Asks the session each time, so a test in progress follows edits made on the panel.
        listener.getConfiguration = [this] { return session.getMessage(); };
        listener.getLights().onChange = [this] (int id, bool lit) { controlSection.getButtonById (id).setLit (lit); };
        listener.onStatusChanged = [this] { showStatus(); };
        listener.onPortGone = [this] (const juce::String&) { endTest (listener.getStatusText()); };
        listener.onMessages = [this] (const auto& arrivals, const auto*) { messageList.add (arrivals); };
        // Added but hidden; showMessageList makes it visible when a test starts.
        addChildComponent (messageList);
    }

    void ContentComponent::setTesting (bool on)
    {
        note.clear();

        // A port that fails to open falls through to endTest, which turns the toggle off again and
        // leaves the listener's reason as the note.
        if (on && listener.open (session.getPortName()).wasOk())
        {
            getTestButton().setToggleState (true, juce::dontSendNotification);
            messageList.start();
            showMessageList (true);
            showStatus();
            return;
        }

        endTest (on ? listener.getStatusText() : juce::String());
    }

    void ContentComponent::endTest (const juce::String& noteText)
    {
        const auto text = noteText;   // may be the listener's own status, which close keeps
        listener.close();
        showMessageList (false);
        // The toggle goes off before showStatus runs: while it is on, the listener's status would
        // hide the note.
        getTestButton().setToggleState (false, juce::dontSendNotification);
        note = text;
        showStatus();
    }

    void ContentComponent::showMessageList (bool on)
    {
        messageList.setVisible (on);
        // The new size runs resized(), but the panel's own layout stays put because it is based on
        // panelHeight.
        setSize (panelWidth, panelHeight + (on ? MessageListComponent::preferredHeight : 0));
    }

    void ContentComponent::refreshSendState()
    {
        const auto before = sendState.changed;

        // Veltro's send state counts only for Veltro's own session. For another session an empty
        // SendHistory is asked, so nothing sent from elsewhere affects the dot.
        if (auto* veltro = model(); veltro != nullptr && &veltro->getSession() == &session)
            sendState = veltro->describeSendState();
        else
            sendState = SendHistory().describeSendState (session.getPortName(), {}, session.getMessage(), juce::Time::getCurrentTime());

        auto& sendButton = getSendButton();
        // The orange dot says why it is there.
        const auto sendText = sendState.changed ? sendTooltip + "\nThe orange dot: " + sendState.text : sendTooltip;
        sendButton.setDescription (sendText);
        sendButton.setTooltip (sendText);

        // The dot is painted by the panel and not by the button, so the panel repaints that spot,
        // and only when the dot comes or goes.
        if (before != sendState.changed)
            repaint (sendButton.getBounds());

        showStatus();
    }

    void ContentComponent::showStatus()
    {
        // A running test comes first, then a note, then the send state. With the toggle off and
        // the note empty, the line tells whether the controller is up to date.
        const auto& text = getTestButton().getToggleState() ? listener.getStatusText() : note.isNotEmpty() ? note : sendState.text;
        statusLine.setText (text, juce::dontSendNotification);
    }
}
