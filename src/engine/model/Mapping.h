#pragma once

#include "Mode.h"

#include <juce_data_structures/juce_data_structures.h>

namespace zelmo
{
    /** One mode's mapping tree: a "map" node with eight "control" nodes.
        Copies share the node, so edits through a copy are edits of the model. */
    class Mapping
    {
    public:
        /** A new tree built for GTR. */
        Mapping();

        /** A new tree built for the given mode: channel 1 and the GTR values in every mode. */
        explicit Mapping (Mode);

        /** Wraps an existing tree without changing it. */
        explicit Mapping (const juce::ValueTree& existing);

        Mode getMode() const;
        int getNumControls() const noexcept { return ControllerLayout::numButtons; }

        /** The index-th child of "controls"; invalid when out of range or "controls" is missing. */
        juce::ValueTree getControl (int index) const;

        /** The first control whose "id" equals id; invalid if none. */
        juce::ValueTree getControlById (int id) const;

        /** The first control whose "id" equals id; one the tree lacks is added as a fresh tree
            holds it (channel 1, value 0), so an edit of it is kept. */
        juce::ValueTree getOrAddControl (int id);

        /** Every control takes the GTR template's channel and value for its id (channel 1 and
            value 0 for an id outside 1..8, which owns no byte). */
        void applyModeDefaults();

        const juce::ValueTree& getTree() const noexcept { return tree; }
        bool isValid() const noexcept                   { return tree.isValid(); }

    private:
        juce::ValueTree tree;

        static juce::ValueTree createControl (int id);
    };
}
