#include "AboutComponent.h"

#include <ZelmoVersion.h>

namespace zelmo
{
    namespace
    {
        juce::Font aboutFont (float height, const juce::String& style)
        {
            return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain).withTypefaceStyle (style);
        }

        void setUpLabel (juce::Label& label, const juce::Font& font, juce::Justification justification)
        {
            label.setFont (font);
            label.setJustificationType (justification);
            label.setEditable (false, false, false);
            label.setColour (juce::Label::textColourId, juce::Colour (0xffeeeeee));
            label.setColour (juce::TextEditor::textColourId, juce::Colour (0xffeeeeee));
            label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        }
    }

    AboutComponent::AboutComponent()
    {
        titleLabel = std::make_unique<juce::Label> ("new label", TRANS ("V-Larno Zelmo"));
        addAndMakeVisible (*titleLabel);
        setUpLabel (*titleLabel, aboutFont (50.0f, "Bold"), juce::Justification::centred);

        copyrightLabel = std::make_unique<juce::Label> ("CopyrightLabel", TRANS (copyrightLine));
        addAndMakeVisible (*copyrightLabel);
        setUpLabel (*copyrightLabel, aboutFont (15.0f, "Regular"), juce::Justification::centredLeft);
        copyrightLabel->setMinimumHorizontalScale (0.5f);   // its box allows 5 pixels a character: squeeze, don't cut

        webLink = std::make_unique<juce::HyperlinkButton> (TRANS ("About Us"), juce::URL (webAddress));
        addAndMakeVisible (*webLink);
        webLink->setTooltip (webAddress);
        // A lighter red than the design's 0xffff0000 (3.98:1 on the dark box): 4.59:1.
        webLink->setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffff4040));

        versionLabel = std::make_unique<juce::Label> ("VersionLabel", juce::String ("v") + ZelmoVersion::number + " Build " + ZelmoVersion::buildName);
        addAndMakeVisible (*versionLabel);
        setUpLabel (*versionLabel, aboutFont (18.0f, "Regular"), juce::Justification::centredLeft);

        // The box holds the key focus when it opens, so Return reaches it; Tab reaches the link.
        setWantsKeyboardFocus (true);
        setTitle ("About V-Larno Zelmo");
        // Reads the version label's text, so it has to come after that label is made and filled.
        setDescription (versionLabel->getText() + ", " + copyrightLine);
        webLink->setDescription ("Opens the maker's web site in the browser");
        // Comes last because setSize calls resized(), which dereferences all four children.
        setSize (500, 278);
    }

    AboutComponent::~AboutComponent()
    {
        // Each child takes itself out of this parent's child list as it is deleted, while the
        // parent is still whole.
        titleLabel.reset();
        copyrightLabel.reset();
        webLink.reset();
        versionLabel.reset();
    }

    bool AboutComponent::keyPressed (const juce::KeyPress& key)
    {
        if (! key.isKeyCode (juce::KeyPress::returnKey))
            return false;

        // With no DialogWindow above the component there is nothing to close, but Return is still
        // consumed.
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->closeButtonPressed();

        return true;
    }

    void AboutComponent::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff222222));
    }

    void AboutComponent::resized()
    {
        const auto w = getWidth();
        const auto h = getHeight();

        // At the width of 500 the title spans x 10 to 490.
        titleLabel->setBounds (w / 2 - 240, 72, 480, 56);

        // Five pixels per character of the line, computed in float as the layout was designed.
        const auto numChars = copyrightLabel->getText().length();
        // Untranslated, the line has 34 characters: 34 * 15 / 3 gives a box 170 pixels wide.
        copyrightLabel->setBounds (13, 243, (int) ((float) numChars * 15.0f * 0.33333334f), 24);

        webLink->setBounds (393, h - 36, 94, 24);

        const auto title = titleLabel->getBounds();
        // The text is left-aligned, so the left edge decides where it starts: 10 + (480 - 320) / 2
        // = 90.
        versionLabel->setBounds (title.getX() + (title.getWidth() - 320) / 2, 128, title.getWidth(), 24);
    }
}
