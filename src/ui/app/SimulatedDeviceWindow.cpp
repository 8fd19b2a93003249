/*
 * Shows a simulated controller as text lines above a grid of foot switches, and passes presses
 * back to it. State flows one way by polling: ten times a second View::refresh reads the latched
 * switches and the lines from describe, and repaints only when the text differs. Presses flow the
 * other way, from FootSwitch to the controller and then to the window's onFootSwitch. The
 * controller is held by reference down to the switches' destructors, so it must outlive the
 * window.
 */
#include "SimulatedDeviceWindow.h"

#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <model/ConfigMessage.h>
#include <model/ValueLabels.h>

#include <juce_cryptography/juce_cryptography.h>

namespace zelmo
{
    namespace
    {
        juce::String messageTypeName (int status)
        {
            // The labels have no entry for status 0 of the table, so the search starts at 1 and
            // the label index is one lower: a match at item 3 gives label 2.
            for (size_t item = 1; item < ValueLabels::messageTypeStatus.size(); ++item)
                if (ValueLabels::messageTypeStatus[item] == status)
                    return juce::String (ValueLabels::messageTypeLabels[item - 1].data());

            return "unknown";
        }
    }

    //==============================================================================
    // One of the unit's eight foot switches: down and up as the mouse (or Space, Return) presses
    // it, so a Trigger switch held down stays on; lit while a Toggle switch is latched.
    class SimulatedDeviceWindow::FootSwitch : public juce::TextButton
    {
    public:
        FootSwitch (sim::SimulatedController& c, int n, std::function<void (int, bool)> changed)
            : juce::TextButton ("Foot switch " + juce::String (n)), controller (c), number (n), onChange (std::move (changed))
        {
            setButtonText (juce::String (n));
            setTitle ("Foot switch " + juce::String (n));
            setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a4a5c));
            setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2e9e5b));
        }

        ~FootSwitch() override
        {
            // A switch destroyed while held is released first, or the controller would keep it
            // down. onChange is not called here: the window's base class deletes the content,
            // after onFootSwitch has already been destroyed.
            if (down)
                controller.footSwitchUp (number);
        }

        void buttonStateChanged() override
        {
            // JUCE also calls this for hovering and for toggle state changes, including those
            // refresh makes. Comparing with the last known state lets just real presses and
            // releases through, so downs and ups reach the controller in strict alternation.
            const bool isDownNow = getState() == juce::Button::buttonDown;

            if (isDownNow == down)
                return;

            down = isDownNow;

            if (down)
                controller.footSwitchDown (number);
            else
                controller.footSwitchUp (number);

            // The controller is told first, so a listener that looks at it finds the press already
            // handled.
            if (onChange)
                onChange (number, down);
        }

    private:
        sim::SimulatedController& controller;
        const int number;
        const std::function<void (int, bool)> onChange;
        bool down = false;
    };

    //==============================================================================
    // Polls the simulator: it changes on MIDI threads, and the demo wants no hooks in it.
    class SimulatedDeviceWindow::View : public juce::Component,
                                        private juce::Timer
    {
    public:
        View (sim::SimulatedController& c, BootloaderSource b, std::function<void (int, bool)> footSwitchChanged)
            : controller (c), bootloader (std::move (b))
        {
            for (int n = 1; n <= sim::FootSwitches::count; ++n)
                addAndMakeVisible (switches.add (std::make_unique<FootSwitch> (controller, n, footSwitchChanged)));

            // The switches must exist before this: setSize calls resized, which indexes eight of
            // them.
            setSize (getContentSize (false).x, getContentSize (false).y);
            // Fills the lines now, so the first paint does not wait for the first timer tick.
            refresh();
            startTimer (100);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff1e2a38));
            g.setColour (juce::Colour (0xffe8eef4));
            g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));

            // The text gets what the switches leave: in the full form 430 - 100 = 330 pixels, less
            // 10 at top and bottom, which holds 17 lines of 18 pixels.
            auto area = getLocalBounds().removeFromTop (getHeight() - switchesHeight).reduced (12, 10);

            for (const auto& line : compact ? compactLines() : lines)
                g.drawText (line, area.removeFromTop (lineHeight), juce::Justification::centredLeft, true);
        }

        void resized() override
        {
            // Two rows of four, as on the unit and on the editor's picture.
            auto area = getLocalBounds().removeFromBottom (switchesHeight).reduced (12, 8);
            const auto rowHeight = area.getHeight() / 2;

            for (int row = 0; row < 2; ++row)
            {
                auto rowArea = area.removeFromTop (rowHeight);
                // With a width of 480 the area is 456 wide and 84 high, so a cell is 114 by 42 and
                // a button, after its margins, 102 by 34. Row 1, column 2 is index 6, foot switch
                // 7.
                const auto width = rowArea.getWidth() / 4;

                for (int column = 0; column < 4; ++column)
                    switches[row * 4 + column]->setBounds (rowArea.removeFromLeft (width).reduced (6, 4));
            }
        }

        // Numbers are 1-based and the array is 0-based; number must name an existing switch, as
        // the pointer is dereferenced unchecked.
        FootSwitch& getFootSwitch (int number) { return *switches[number - 1]; }

        void setCompact (bool shouldBeCompact)
        {
            compact = shouldBeCompact;
            const auto size = getContentSize (compact);
            // The window was told to fit its content, so it follows this size.
            setSize (size.x, size.y);
            repaint();
        }

        bool isCompact() const noexcept { return compact; }

        static constexpr int width = 480, lineHeight = 18, textMargin = 20, switchesHeight = 100;
        // compactLineCount must match the number of lines compactLines picks, or the compact form
        // clips text or leaves a gap. textMargin is the 10 pixels paint takes off at top and at
        // bottom.
        static constexpr int textHeight = 330, compactLineCount = 3;

    private:
        bool compact = false;

        // The state, the configurations counted and the firmware's size: what a walkthrough changes.
        juce::StringArray compactLines() const
        {
            juce::StringArray shown;

            // These prefixes must stay in step with the texts in describe. The hash lines carry
            // none of them and are left out.
            for (const auto& line : lines)
                if (line.startsWith ("State:") || line.startsWith ("Configurations") || line.startsWith ("Firmware:"))
                    shown.add (line);

            return shown;
        }

        sim::SimulatedController& controller;
        BootloaderSource bootloader;
        juce::StringArray lines;
        juce::OwnedArray<FootSwitch> switches;

        void timerCallback() override { refresh(); }

        void refresh()
        {
            // The lit state comes from the controller alone, since a click does not toggle these
            // buttons. No notification is sent, so polling never looks like a click.
            for (int n = 1; n <= switches.size(); ++n)
                switches[n - 1]->setToggleState (controller.isFootSwitchLatched (n), juce::dontSendNotification);

            // The source is asked again at each poll, because the bootloader may come into being
            // later; an empty source counts as no bootloader.
            auto now = describe (controller, bootloader ? bootloader() : nullptr);

            if (now != lines)
            {
                lines = std::move (now);
                repaint();
            }
        }
    };

    //==============================================================================
    SimulatedDeviceWindow::SimulatedDeviceWindow (sim::SimulatedController& controller, BootloaderSource bootloader)
        : juce::DocumentWindow ("Simulated V-Larno", juce::Colour (0xff1e2a38), minimiseButton, true)
    {
        // The title bar is chosen before the content is set, so that the content keeps its
        // designed size.
        setUsingNativeTitleBar (true);
        // The lambda looks at onFootSwitch at each press, so it may be assigned or replaced after
        // construction.
        setContentOwned (new View (controller, std::move (bootloader), [this] (int number, bool down)
                                   {
                                       if (onFootSwitch)
                                           onFootSwitch (number, down);
                                   }),
                         true);
        setResizable (false, false);

        // Beside the editor rather than over it.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // Without a display JUCE gives a null pointer, and a fixed area stands in.
        const auto area = screen != nullptr ? screen->userArea : juce::Rectangle<int> (0, 0, 1280, 1024);
        setTopLeftPosition (area.getX() + 10, area.getY() + 10);
        setVisible (true);
    }

    SimulatedDeviceWindow::~SimulatedDeviceWindow() = default;

    juce::Button& SimulatedDeviceWindow::getFootSwitch (int number)
    {
        // The cast holds because the constructor installs a View as the content; setCompact and
        // isCompact rely on the same.
        return static_cast<View*> (getContentComponent())->getFootSwitch (number);
    }

    void SimulatedDeviceWindow::setCompact (bool compact)
    {
        static_cast<View*> (getContentComponent())->setCompact (compact);
    }

    bool SimulatedDeviceWindow::isCompact() const
    {
        return static_cast<View*> (getContentComponent())->isCompact();
    }

    juce::Point<int> SimulatedDeviceWindow::getContentSize (bool compact)
    {
        // Full is 480 by 330 + 100 = 430; compact is 480 by 3 * 18 + 20 + 100 = 174.
        const auto text = compact ? View::compactLineCount * View::lineHeight + View::textMargin : View::textHeight;
        return { View::width, text + View::switchesHeight };
    }

    void SimulatedDeviceWindow::closeButtonPressed()
    {
        setMinimised (true);   // the device stays plugged in while the editor runs
    }

    // Both the poll and compactLines depend on this text: an unchanged state must give equal
    // lines, or the window would repaint at every tick. A null bootloader is allowed.
    juce::StringArray SimulatedDeviceWindow::describe (const sim::SimulatedController& controller, const sim::SimulatedBootloader* bootloader)
    {
        juce::StringArray lines;
        const auto upgrade = controller.isInUpgradeMode();

        lines.add (juce::String ("State: ") + (upgrade ? "upgrade mode (ports \"" + juce::String (sim::SimulatedController::upgradePortName) + "\")"
                                                       : "normal (ports \"" + juce::String (sim::SimulatedController::normalPortName) + "\")"));
        lines.add ("Configurations received: " + juce::String (controller.getNumConfigurations()));

        if (const auto config = controller.getLastConfiguration())
        {
            const auto& c = *config;
            const auto status = (int) c[ConfigMessage::statusByte];

            // The raw number follows the name, so a value without a known name can still be read.
            lines.add ("Mode: " + modeDisplayName (Mode ((int) c[ConfigMessage::modeByte]))
                       + " (" + juce::String ((int) c[ConfigMessage::modeByte]) + ")");
            lines.add ("Message type: " + messageTypeName (status) + " (" + juce::String (status) + ")");
            // Zero means Trigger and Master; any other value is shown as Toggle and Slave.
            lines.add (juce::String ("Trigger mode: ") + (c[ConfigMessage::triggerModeByte] == 0 ? "Trigger" : "Toggle")
                       + juce::String ("   Device status: ") + (c[ConfigMessage::deviceStatusByte] == 0 ? "Master" : "Slave"));

            for (int id = ControllerLayout::firstButtonId; id <= ControllerLayout::lastButtonId; ++id)
            {
                const auto value = c.getValue (id);
                // Padding keeps the columns aligned in the monospaced font: value 7 becomes two
                // spaces and a 7. The label depends on the message type as well as the value.
                lines.add ("Button " + juce::String (id) + ": channel " + juce::String (c.getChannel (id)).paddedLeft (' ', 2)
                           + "  value " + juce::String (value).paddedLeft (' ', 3)
                           + "  " + ValueLabels::getValueLabel (ControlKind::button, value, status).trim());
            }
        }
        else
        {
            lines.add ("Nothing received yet: press \"Send Data\" in the editor.");
        }

        // A missing bootloader and one without an image both end as an empty vector, and so as the
        // same line.
        const auto image = bootloader != nullptr ? bootloader->getImage() : std::vector<juce::uint8>();

        if (image.empty())
        {
            lines.add ("Firmware: none given");
        }
        else
        {
            const auto hash = juce::SHA256 (image.data(), image.size()).toHexString();
            lines.add ("Firmware: " + juce::String ((int) image.size()) + " bytes");
            // The hash is 64 hex digits, split into two halves of 32; the nine spaces below match
            // the width of "SHA-256: ".
            lines.add ("SHA-256: " + hash.substring (0, 32));
            lines.add ("         " + hash.substring (32));
        }

        return lines;
    }
}
