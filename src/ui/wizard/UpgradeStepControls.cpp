#include "UpgradeStepControls.h"

#include "UpgradeStepTexts.h"

namespace zelmo::orvex
{
    namespace
    {
        constexpr auto imageStep = (int) UpgradeSession::Step::image;
    }

    UpgradeStepControls::UpgradeStepControls (bool useServer, std::function<void (int)> onStepClicked)
    {
        for (int i = 0; i < numSteps; ++i)
        {
            const auto index = (size_t) i;
            const auto stepText = "Step " + juce::String (i + 1);

            headerLabels[index].setText (stepText, juce::dontSendNotification);
            headerLabels[index].setJustificationType (juce::Justification::centred);

            rowLabels[index].setText (stepText + ":", juce::dontSendNotification);
            rowLabels[index].setJustificationType (juce::Justification::topLeft);

            textLabels[index].setText (UpgradeStepTexts::getInstruction (i, useServer), juce::dontSendNotification);
            textLabels[index].setJustificationType (juce::Justification::topLeft);
            textLabels[index].setMinimumHorizontalScale (1.0f);

            // The tooltip is also what a screen reader says about the button.
            const auto tooltip = UpgradeStepTexts::getTooltip (i, useServer);
            buttons[index].setButtonText (UpgradeStepTexts::getName (i, useServer));
            buttons[index].setTooltip (tooltip);
            buttons[index].setDescription (tooltip);
            buttons[index].onClick = [onStepClicked, i] { onStepClicked (i); };
        }
    }

    void UpgradeStepControls::addTo (juce::Component& wizard)
    {
        for (size_t i = 0; i < (size_t) numSteps; ++i)
        {
            wizard.addAndMakeVisible (headerLabels[i]);
            wizard.addAndMakeVisible (buttons[i]);
            wizard.addAndMakeVisible (rowLabels[i]);
            wizard.addAndMakeVisible (textLabels[i]);
        }
    }

    void UpgradeStepControls::showImageStep (bool useServer)
    {
        buttons[(size_t) imageStep].setButtonText (UpgradeStepTexts::getName (imageStep, useServer));
        textLabels[(size_t) imageStep].setText (UpgradeStepTexts::getInstruction (imageStep, useServer), juce::dontSendNotification);
    }

    void UpgradeStepControls::enableAllowed (const UpgradeSession& session)
    {
        for (int i = 0; i < numSteps; ++i)
            buttons[(size_t) i].setEnabled (session.isStepEnabled (i));
    }

    juce::TextButton* UpgradeStepControls::getLastEnabledButton()
    {
        for (int i = numSteps; --i >= 0;)
            if (buttons[(size_t) i].isEnabled())
                return &buttons[(size_t) i];

        return nullptr;
    }

    void UpgradeStepControls::layOut (int width, int top, juce::Label& noteHeader, juce::Label& note, juce::Button& fromFile)
    {
        const auto x0 = width / 2 - 480 / 2;

        for (size_t j = 0; j < (size_t) numSteps; ++j)
        {
            const auto x = x0 + 96 * (int) j;
            headerLabels[j].setBounds (x, top, 90, 20);
            buttons[j].setBounds (x, top + 26, 90, 20);
        }

        auto y = buttons[0].getBottom() + 18;

        const std::array<std::pair<juce::Label*, juce::Label*>, numSteps + 1> rows {{
            { &rowLabels[0], &textLabels[0] },
            { &noteHeader, &note },
            { &rowLabels[1], &textLabels[1] },
            { &rowLabels[2], &textLabels[2] },
            { &rowLabels[3], &textLabels[3] },
            { &rowLabels[4], &textLabels[4] },
        }};

        for (const auto& [left, right] : rows)
        {
            left->setBounds (x0, y, 70, 20);
            right->setBounds (x0 + 76, y, width - left->getRight() - 20, 50);
            y = right->getBottom() + 6;
        }

        // "From File…" at the end of the image step's row, its text beside it.
        auto& imageRow = textLabels[(size_t) imageStep];
        fromFile.setBounds (imageRow.getRight() - 90, imageRow.getY(), 90, 20);
        imageRow.setSize (imageRow.getWidth() - 96, imageRow.getHeight());
    }
}
