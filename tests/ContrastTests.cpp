// Readable text: every text of the editor panel, the About box, the upgrade wizard and the
// choosers against what is drawn behind it, at least 4.5:1 (WCAG AA for text). Texts are taken
// from the colours the look-and-feel gives them; backgrounds are read from the component as it
// paints itself, so translucent fills count as they show. Disabled controls are left out (WCAG
// asks nothing of inactive controls).
#include <gtest/gtest.h>

#include <core/Veltro.h>
#include <editor/AboutComponent.h>
#include <editor/ContentComponent.h>
#include <editor/EditorDeviceSelectComponent.h>
#include <editor/EditorLookAndFeel.h>
#include <model/ValueLabels.h>
#include <wizard/UpgradeDeviceSelectComponent.h>
#include <wizard/FirmwareSelectComponent.h>
#include <wizard/FirmwareUpgradeComponent.h>
#include <upgrade/ProductCatalogue.h>

#include <iostream>

using namespace zelmo;

namespace
{
    /** The contrast ratio of a text colour (blended if translucent) on an opaque background. */
    double contrast (juce::Colour text, juce::Colour background)
    {
        return EditorLookAndFeel::contrastRatio (background.overlaidWith (text), background);
    }

    struct Pair
    {
        juce::String what;
        juce::Colour text, background;
    };

    /** What the root shows, on the window background it sits on. */
    juce::Image render (juce::Component& root, juce::Colour windowBackground)
    {
        juce::Image image (juce::Image::ARGB, root.getWidth(), root.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (windowBackground);
        root.paintEntireComponent (g, false);
        return image;
    }

    juce::Colour pixelAt (const juce::Image& image, juce::Component& root, juce::Component& c, int x, int y)
    {
        const auto p = root.getLocalPoint (&c, juce::Point<int> (x, y));
        return image.getPixelAt (p.x, p.y);
    }

    /** Every text shown by the enabled labels, buttons, selectors and links under the root. The
        background is read just inside each one's edge, where no text is drawn. */
    void collectPairs (juce::Component& root, juce::Colour windowBackground, const juce::String& where,
                       std::vector<Pair>& pairs)
    {
        const auto image = render (root, windowBackground);

        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if ((&c != &root && ! c.isVisible()) || ! c.isEnabled())
                return;

            const auto name = where + ": ";

            if (auto* hyperlink = dynamic_cast<juce::HyperlinkButton*> (&c))
            {
                pairs.push_back ({ name + "link " + hyperlink->getButtonText().quoted(), hyperlink->findColour (juce::HyperlinkButton::textColourId),
                                   pixelAt (image, root, c, 1, 1) });
            }
            else if (auto* label = dynamic_cast<juce::Label*> (&c))
            {
                if (label->getText().isNotEmpty() && label->getParentComponent() != nullptr
                     && dynamic_cast<juce::ComboBox*> (label->getParentComponent()) == nullptr)
                    pairs.push_back ({ name + "label " + label->getText().quoted(), label->findColour (juce::Label::textColourId),
                                       pixelAt (image, root, c, 1, 1) });
            }
            else if (auto* button = dynamic_cast<juce::TextButton*> (&c))
            {
                const auto id = button->getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
                pairs.push_back ({ name + "button " + button->getButtonText().quoted(), button->findColour (id),
                                   pixelAt (image, root, c, 3, c.getHeight() / 2) });
            }
            else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            {
                pairs.push_back ({ name + "selector " + box->getTitle().quoted(), box->findColour (juce::ComboBox::textColourId),
                                   pixelAt (image, root, c, 3, c.getHeight() / 2) });
            }
            else if (auto* bar = dynamic_cast<juce::ProgressBar*> (&c))
            {
                // The percentage lies over the filled and the empty part: each in its own colour
                // with the app's look, one grey for both with JUCE's.
                const auto empty = windowBackground.overlaidWith (bar->findColour (juce::ProgressBar::backgroundColourId));
                const auto filled = windowBackground.overlaidWith (bar->findColour (juce::ProgressBar::foregroundColourId));
                const auto ours = dynamic_cast<EditorLookAndFeel*> (&bar->getLookAndFeel()) != nullptr;
                const auto grey = juce::Colour::contrasting (bar->findColour (juce::ProgressBar::backgroundColourId),
                                                             bar->findColour (juce::ProgressBar::foregroundColourId));
                pairs.push_back ({ name + "progress percentage on the empty part",
                                   ours ? EditorLookAndFeel::readableTextOn (empty) : grey, empty });
                pairs.push_back ({ name + "progress percentage on the filled part",
                                   ours ? EditorLookAndFeel::readableTextOn (filled) : grey, filled });
            }

            for (auto* child : c.getChildren())
                visit (*child);
        };

        visit (root);
    }

    void expectReadable (const std::vector<Pair>& pairs)
    {
        ASSERT_FALSE (pairs.empty());

        for (const auto& pair : pairs)
        {
            const auto ratio = contrast (pair.text, pair.background);
            std::cout << juce::String (ratio, 2) << ":1  " << pair.what << "  text " << pair.text.toDisplayString (true)
                      << " on " << pair.background.toDisplayString (true) << "\n";
            EXPECT_GE (ratio, 4.5) << pair.what << ": " << pair.text.toDisplayString (true)
                                   << " on " << pair.background.toDisplayString (true);
        }
    }

    // What a dialog shows behind content that paints nothing (the wizard's, the choosers').
    juce::Colour dialogBackground() { return juce::DialogWindow::LaunchOptions().dialogBackgroundColour; }
}

TEST (Contrast, ContrastRatioMatchesKnownValues)
{
    EXPECT_NEAR (contrast (juce::Colours::black, juce::Colours::white), 21.0, 0.01);
    EXPECT_NEAR (contrast (juce::Colour (0xff777777), juce::Colours::white), 4.48, 0.01);
    EXPECT_NEAR (contrast (juce::Colours::white, juce::Colours::white), 1.0, 0.001);
}

TEST (Contrast, PanelTextsInEveryButtonState)
{
    Veltro::getInstance();
    ContentComponent panel;
    auto& section = panel.getControlSection();
    std::vector<Pair> pairs;

    collectPairs (panel, juce::Colour (0xffeeeeee), "panel", pairs);

    // Hovered and pressed, then selected (as the panel shows a clicked button), hovered again.
    for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
    {
        for (auto* b : { (juce::Button*) &section.getButton (0, 0), (juce::Button*) &panel.getSendButton() })
            b->setState (state);

        collectPairs (panel, juce::Colour (0xffeeeeee), state == juce::Button::buttonOver ? "hover" : "pressed", pairs);

        for (auto* b : { (juce::Button*) &section.getButton (0, 0), (juce::Button*) &panel.getSendButton() })
            b->setState (juce::Button::buttonNormal);
    }

    section.getButton (1, 2).setToggleState (true, juce::dontSendNotification);
    collectPairs (section, juce::Colour (0xffc8c8c8), "selected", pairs);
    section.getButton (1, 2).setState (juce::Button::buttonOver);
    collectPairs (section, juce::Colour (0xffc8c8c8), "selected, hover", pairs);

    expectReadable (pairs);
}

TEST (Contrast, AboutBoxWizardAndChoosers)
{
    Veltro::getInstance();
    std::vector<Pair> pairs;

    // The look the app gives every window.
    EditorLookAndFeel appLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&appLook);
    const juce::ScopeGuard restoreLook { [] { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); } };

    AboutComponent about;
    collectPairs (about, dialogBackground(), "About", pairs);

    orvex::FirmwareUpgradeComponent wizard (orvex::vLarnoProductId, true);
    collectPairs (wizard, dialogBackground(), "wizard", pairs);

    EditorDeviceSelectComponent portChooser;
    collectPairs (portChooser, dialogBackground(), "Select your device", pairs);

    orvex::UpgradeDeviceSelectComponent upgradePortChooser;
    collectPairs (upgradePortChooser, dialogBackground(), "upgrade port chooser", pairs);

    juce::ValueTree firmwares ("firmwares");
    firmwares.appendChild (juce::ValueTree ("firmware", { { "name", "V-Larno" }, { "version", "1.05" } }), nullptr);
    orvex::FirmwareSelectComponent versionChooser (firmwares);
    collectPairs (versionChooser, dialogBackground(), "version chooser", pairs);

    expectReadable (pairs);
}
