#include "VerifyComponent.h"

namespace zelmo
{
    namespace
    {
        double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

        const juce::String tick (juce::CharPointer_UTF8 ("\xe2\x9c\x93 "));   // check mark

        constexpr int width = 560, rowHeight = 22, margin = 16;
    }

    VerifyComponent::VerifyComponent (const ConfigMessage& config, const juce::String& portName)
        : verifier (config)
    {
        setTitle ("Verify");

        for (auto* label : { &prompt, &hint })
            addAndMakeVisible (*label);

        prompt.setFont (juce::Font (22.0f, juce::Font::bold));
        prompt.setJustificationType (juce::Justification::centred);
        hint.setJustificationType (juce::Justification::centred);
        hint.setText ("Press it twice, so a Toggle button shows itself. Each button waits up to 30 s.", juce::dontSendNotification);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            addAndMakeVisible (rows[i]);
            rows[i].setMinimumHorizontalScale (0.6f);
        }

        for (auto* button : { &skipButton, &closeButton })
        {
            addAndMakeVisible (*button);
            button->setWantsKeyboardFocus (true);
        }

        skipButton.setTooltip ("Leave this button unverified and go on to the next");
        skipButton.onClick = [this]
        {
            verifier.skip (nowMs());
            showProgress();
        };
        closeButton.onClick = [this] { close(); };

        input.getConfiguration = [config] { return config; };
        input.onMessages = [this] (const std::vector<LiveListener::Arrival>& arrivals, const LiveListener::Overflow*)
        {
            for (const auto& arrival : arrivals)
                verifier.handleMessage (arrival.message, arrival.arrivedMs);

            showProgress();
        };

        input.onPortGone = [this] (const juce::String& name)
        {
            problem = name + ": the input went away";
            showProgress();
        };

        if (const auto opened = input.open (portName); opened.failed())
            problem = opened.getErrorMessage();

        verifier.start (nowMs());

        if (problem.isEmpty())
            startTimer (50);

        showProgress();
        setSize (width, margin * 3 + 36 + 20 + rowHeight * MappingVerifier::buttonCount + 28 + margin);
    }

    VerifyComponent::~VerifyComponent()
    {
        stopTimer();
        input.close();
    }

    void VerifyComponent::timerCallback()
    {
        verifier.advance (nowMs());
        showProgress();
    }

    void VerifyComponent::showProgress()
    {
        const auto& results = verifier.getResults();

        for (int button = 1; button <= MappingVerifier::buttonCount; ++button)
        {
            juce::String text ("Button " + juce::String (button) + ": ");

            if (button <= (int) results.size())
            {
                const auto& result = results[(size_t) button - 1];
                text << (result.verdict == MappingVerifier::Verdict::matches ? tick + result.text : result.text);
            }
            else if (button == verifier.getCurrentButton() && problem.isEmpty())
            {
                text << "waiting";
            }

            getResultLabel (button).setText (text, juce::dontSendNotification);
        }

        const bool running = ! verifier.isFinished() && problem.isEmpty();
        prompt.setText (problem.isNotEmpty() ? problem : running ? verifier.getPrompt() : verifier.getSummary(),
                        juce::dontSendNotification);
        hint.setVisible (running);
        skipButton.setEnabled (running);

        if (! running)
        {
            stopTimer();
            input.close();
        }
    }

    void VerifyComponent::close()
    {
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
    }

    void VerifyComponent::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xffeeeeee));
    }

    void VerifyComponent::resized()
    {
        auto area = getLocalBounds().reduced (margin);
        prompt.setBounds (area.removeFromTop (36));
        hint.setBounds (area.removeFromTop (20));
        area.removeFromTop (margin);

        for (auto& row : rows)
            row.setBounds (area.removeFromTop (rowHeight));

        auto buttons = area.removeFromBottom (28);
        closeButton.setBounds (buttons.removeFromRight (94));
        buttons.removeFromRight (12);
        skipButton.setBounds (buttons.removeFromRight (94));
    }
}
