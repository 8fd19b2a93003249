#pragma once

/** The V-Larno as the program sees it: eight buttons, control ids 1..8 in reading order. */
namespace zelmo::ControllerLayout
{
    constexpr int numButtons = 8;
    constexpr int firstButtonId = 1;
    constexpr int lastButtonId = firstButtonId + numButtons - 1;

    constexpr bool isButtonId (int id) noexcept { return id >= firstButtonId && id <= lastButtonId; }
}
