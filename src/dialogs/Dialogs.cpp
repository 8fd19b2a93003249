/*
 * Hands out the installed Dialogs, or a JuceDialogs built on first need; installing null brings
 * that fallback back.
 */
#include "Dialogs.h"

#include "JuceDialogs.h"

namespace
{
    Dialogs* installedDialogs = nullptr;   // message thread only
}

Dialogs& Dialogs::get()
{
    if (installedDialogs != nullptr)
        return *installedDialogs;

    static JuceDialogs juceDialogs;
    return juceDialogs;
}

void Dialogs::install (Dialogs* dialogs)
{
    installedDialogs = dialogs;
}
