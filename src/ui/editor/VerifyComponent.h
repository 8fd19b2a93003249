#pragma once

#include <core/MappingVerifier.h>
#include <midi/LiveListener.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace zelmo
{
    /** The content of the "Verify" dialog: asks for each button in turn ("Press button 3"),
        listens on the controller's input while it is open, and gives each button a tick or what
        differs, then the verdict. A view over MappingVerifier; Skip and Close by keyboard too. */
    class VerifyComponent : public juce::Component,
                            private juce::Timer
    {
    public:
        /** Judges against the configuration; listens on the input called portName. */
        VerifyComponent (const ConfigMessage&, const juce::String& portName);
        ~VerifyComponent() override;

        void resized() override;
        void paint (juce::Graphics&) override;

        juce::Label& getPromptLabel() noexcept                 { return prompt; }
        juce::Label& getResultLabel (int button)               { return rows[(size_t) button - 1]; }
        juce::TextButton& getSkipButton() noexcept             { return skipButton; }
        juce::TextButton& getCloseButton() noexcept            { return closeButton; }
        const MappingVerifier& getVerifier() const noexcept    { return verifier; }

        /** Why listening could not start ("No device selected", "<name>: could not open its
            input"), or that the port went away; empty while all is well. */
        juce::String getProblem() const                        { return problem; }

    private:
        MappingVerifier verifier;
        LiveListener input { 512, 500 };
        juce::String problem;

        juce::Label prompt, hint;
        std::array<juce::Label, MappingVerifier::buttonCount> rows;
        juce::TextButton skipButton { "Skip" }, closeButton { "Close" };

        void timerCallback() override;
        void showProgress();
        void close();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerifyComponent)
    };
}
