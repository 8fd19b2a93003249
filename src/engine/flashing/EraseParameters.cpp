#include "EraseParameters.h"

#include <array>

namespace zelmo::orvex
{
    namespace
    {
        constexpr int numErasedProducts = 200;
        constexpr juce::uint8 commonEraseParameter = 0x70;
        constexpr juce::uint8 alternateEraseParameter = 0x71;
        constexpr int productsWithAlternateErase[] = { 94, 130, 182, 183 };

        constexpr std::array<juce::uint8, numErasedProducts> makeEraseParameterTable()
        {
            std::array<juce::uint8, numErasedProducts> table {};

            for (auto& entry : table)
                entry = commonEraseParameter;

            for (auto id : productsWithAlternateErase)
                table[(size_t) id] = alternateEraseParameter;

            return table;
        }

        constexpr auto eraseParameters = makeEraseParameterTable();
    }

    juce::uint8 getEraseParameter (int productId) noexcept
    {
        // Unknown ids get the value almost every model uses rather than a refusal:
        // the wizard only reaches here with a recognised model.
        if (! juce::isPositiveAndBelow (productId, numErasedProducts))
            return commonEraseParameter;

        return eraseParameters[(size_t) productId];
    }
}
