#pragma once

#include <model/MessageMatcher.h>

#include <deque>

namespace zelmo
{
    /** The last messages the controller sent while it was tested, for the Test view's list: each
        with its time, its bytes, the buttons whose assignment sends it and the message in words.
        Holds the newest `capacity`; older ones drop off the front. Copied as text, one line a
        message, the way zelmo monitor --timestamps prints it. Message thread only. */
    class MessageLog
    {
    public:
        static constexpr int capacity = 200;

        struct Entry
        {
            double seconds = 0;      // since the listening began
            juce::String bytes;      // "B0 14 7F"
            juce::String buttons;    // "3", "3,5", or "-" for none
            juce::String words;      // "CC 20 · ch 1 · 127"
        };

        void add (const juce::MidiMessage&, const MessageMatcher::Match&, double secondsSinceStart);
        void clear();

        int size() const noexcept                         { return (int) entries.size(); }
        const Entry& operator[] (int index) const         { return entries[(size_t) index]; }

        /** "12.345<TAB>B0 14 7F<TAB>3<TAB>CC 20 · ch 1 · 127", one line per entry, oldest first. */
        juce::String toText() const;

        static juce::String formatSeconds (double);
        static juce::String formatBytes (const juce::MidiMessage&);

    private:
        std::deque<Entry> entries;
    };
}
