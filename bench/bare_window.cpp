// The yardstick for the editor's start-up: a JUCE GUI program that opens one window of the
// editor's size and kind (native title bar, fixed size, centred) with nothing in it, linked
// with the same JUCE libraries and built with the same flags as vlarno-zelmo.
#include <juce_gui_basics/juce_gui_basics.h>


class BareWindowApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Bare Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override           { return true; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Bare Window", juce::Colour (0xffeeeeee),
                                                         juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                                         true);
        window->setUsingNativeTitleBar (true);

        auto* content = new juce::Component();
        content->setSize (864, 438);
        window->setContentOwned (content, true);
        window->centreWithSize (window->getWidth(), window->getHeight());
        window->setVisible (true);
        window->setResizable (false, false);
    }

    void shutdown() override
    {
        window.reset();
    }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};

START_JUCE_APPLICATION (BareWindowApp)
