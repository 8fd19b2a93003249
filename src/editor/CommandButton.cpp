/*
 * Holds the default constructor and destructor, with no added behaviour.
 */
#include "CommandButton.h"

CommandButton::CommandButton() = default;

CommandButton::~CommandButton() = default;
