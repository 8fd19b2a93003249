#include "Mapping.h"

#include "ConfigMessage.h"
#include "ControlKind.h"
#include "ModelIds.h"

namespace zelmo
{
    Mapping::Mapping() : Mapping (Mode (Mode::GTR)) {}

    Mapping::Mapping (Mode mode)
        : tree (ModelIds::map, { { ModelIds::mode, shortModeName (mode) }, { ModelIds::name, modeDisplayName (mode) } })
    {
        // Made with the values applyModeDefaults gives: fresh trees are made often (every
        // mode a restore cannot take), and setting each property twice cost half the time.
        const auto& defaults = *configTemplates[Mode::GTR];
        juce::ValueTree controls (ModelIds::controls);

        for (int id = 1; id <= getNumControls(); ++id)
            controls.appendChild ({ ModelIds::control, { { ModelIds::id, id },
                                                         { ModelIds::kind, controlKindName (kindForControlId (id)) },
                                                         { ModelIds::chan, defaults.getChannel (id) },
                                                         { ModelIds::value, defaults.getValue (id) } } },
                                  nullptr);

        tree.appendChild (controls, nullptr);
    }

    Mapping::Mapping (const juce::ValueTree& existing) : tree (existing) {}

    // A missing or unknown name reads as GTR, so a mapping built with a mode outside 0..6, which
    // stores an empty name, also reports GTR.
    Mode Mapping::getMode() const
    {
        return parseMode (tree[ModelIds::mode].toString());
    }

    juce::ValueTree Mapping::getControl (int index) const
    {
        // A missing "controls" node yields an invalid tree, whose getChild is invalid too, so no
        // separate check is needed.
        return tree.getChildWithName (ModelIds::controls).getChild (index);
    }

    juce::ValueTree Mapping::getControlById (int id) const
    {
        // Loaded files hold "id" as text: compare as integers.
        for (const auto& control : tree.getChildWithName (ModelIds::controls))
            if ((int) control.getProperty (ModelIds::id, 0) == id)
                return control;

        return {};
    }

    juce::ValueTree Mapping::getOrAddControl (int id)
    {
        if (auto control = getControlById (id); control.isValid())
            return control;

        auto control = createControl (id);
        tree.getOrCreateChildWithName (ModelIds::controls, nullptr).appendChild (control, nullptr);
        return control;
    }

    juce::ValueTree Mapping::createControl (int id)
    {
        // The property order of a fresh tree.
        juce::ValueTree control (ModelIds::control);
        control.setProperty (ModelIds::id, id, nullptr);
        control.setProperty (ModelIds::kind, controlKindName (kindForControlId (id)), nullptr);
        control.setProperty (ModelIds::chan, 1, nullptr);
        control.setProperty (ModelIds::value, 0, nullptr);
        return control;
    }

    void Mapping::applyModeDefaults()
    {
        // The GTR entry is non-null, so it can be dereferenced whatever mode this tree holds.
        const auto& defaults = *configTemplates[Mode::GTR];

        for (int i = 0; i < getNumControls(); ++i)
        {
            auto control = getControl (i);

            if (! control.isValid())
                continue;

            // An id outside 1..8 owns no byte: such a control gets channel 1 and value 0.
            const auto id = (int) control.getProperty (ModelIds::id, 0);
            // The id picks the value, not the position: a control with id 3 gets 20 even if it is
            // the first child.
            control.setProperty (ModelIds::chan, defaults.getChannel (id), nullptr);
            control.setProperty (ModelIds::value, defaults.getValue (id), nullptr);
        }
    }
}
