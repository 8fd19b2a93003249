#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The content of the "About V-Larno Zelmo" dialog: title, version, copyright and a web link. */
    class AboutComponent : public juce::Component
    {
    public:
        static constexpr const char* copyrightLine = "Copyright (C) 2026 Orvex Audio Ltd";
        static constexpr const char* webAddress = "https://www.orvex-audio.example/";

        AboutComponent();
        ~AboutComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** Return closes the box, as Escape does (on the focused link it opens the link). */
        bool keyPressed (const juce::KeyPress&) override;

        /* The getters dereference the pointers unchecked; the constructor fills all four, so they
           hold until destruction. */
        juce::Label& getTitleLabel() const             { return *titleLabel; }
        juce::Label& getCopyrightLabel() const         { return *copyrightLabel; }
        juce::HyperlinkButton& getWebLink() const      { return *webLink; }
        juce::Label& getVersionLabel() const           { return *versionLabel; }

    private:
        std::unique_ptr<juce::Label> titleLabel;
        std::unique_ptr<juce::Label> copyrightLabel;
        std::unique_ptr<juce::HyperlinkButton> webLink;
        std::unique_ptr<juce::Label> versionLabel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
    };
}
