/*
 * Answers dialog requests from queues filled by a test instead of opening windows. Every override
 * first appends a record to shown; those that need an answer then take the front of their queue,
 * or a fixed default when it is empty. Answers are used up in order, so they must be queued in the
 * order the code under test will ask. runRealDialog stands apart: it opens an actual window, so a
 * modal script can drive real widgets.
 */
#include "ScriptedDialogs.h"

#if JUCE_MODULE_AVAILABLE_juce_gui_basics
 #include <dialogs/JuceDialogs.h>
#endif

namespace zelmo
{

    ScriptedDialogs::ScriptedDialogs()  { Dialogs::install (this); }
    // Installs nullptr, not whatever was installed before, so lifetimes of two instances should
    // not overlap.
    ScriptedDialogs::~ScriptedDialogs() { Dialogs::install (nullptr); }

    std::vector<ScriptedDialogs::Shown> ScriptedDialogs::messages() const
    {
        std::vector<Shown> result;

        for (const auto& s : shown)
            if (s.kind == Kind::message)
                result.push_back (s);

        return result;
    }

    // Searches from the newest record back and skips other kinds. The pointer leads into shown, so
    // the next recorded dialog may invalidate it; nullptr means no message was shown.
    const ScriptedDialogs::Shown* ScriptedDialogs::lastMessage() const
    {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (it->kind == Kind::message)
                return &*it;

        return nullptr;
    }

#if JUCE_MODULE_AVAILABLE_juce_gui_basics
    int ScriptedDialogs::runRealDialog (const DialogOptions& options, std::function<void (juce::Component&)> act)
    {
        auto window = JuceDialogs::createWindow (options);
        juce::Component::SafePointer<juce::Component> content (options.content);

        // Posted before the modal loop starts, because runModalLoop blocks until the dialog
        // closes. The SafePointer turns null if the content is deleted before the callback runs.
        juce::MessageManager::callAsync ([content, act]
        {
            if (content != nullptr)
                act (*content);
        });

        return window->runModalLoop();
    }
#endif

    void ScriptedDialogs::showMessage (DialogIcon icon, const juce::String& title, const juce::String& text,
                                       const juce::String& buttonText, bool async)
    {
        // Recorded before onMessage runs, so the callback already finds this message in shown.
        shown.push_back ({ Kind::message, icon, title, text, buttonText, async, {}, {} });

        if (onMessage)
            onMessage (shown.back());
    }

    void ScriptedDialogs::showChoiceAsync (DialogIcon icon, const juce::String& title, const juce::String& text,
                                           const juce::String& firstText, const juce::String& secondText,
                                           std::function<void (bool)> done)
    {
        // Both labels share one field: "Save" and "Discard" are recorded as "Save|Discard".
        shown.push_back ({ Kind::choice, icon, title, text, firstText + "|" + secondText, true, {}, {} });

        auto answer = true;

        if (! choiceAnswers.empty())
        {
            // Taken off the queue before done runs, so a further choice asked from within done
            // gets the next answer. done is called before this method returns, although the record
            // says async.
            answer = choiceAnswers.front();
            choiceAnswers.pop_front();
        }

        if (done)
            done (answer);
    }

    bool ScriptedDialogs::askOkCancel (DialogIcon icon, const juce::String& title, const juce::String& text,
                                       const juce::String& okText, const juce::String&)
    {
        shown.push_back ({ Kind::okCancel, icon, title, text, okText, false, {}, {} });

        if (okCancelAnswers.empty())
            return true;

        const auto answer = okCancelAnswers.front();
        okCancelAnswers.pop_front();
        return answer;
    }

    int ScriptedDialogs::askThreeWay (DialogIcon icon, const juce::String& title, const juce::String& text, const juce::String& firstText,
                                      const juce::String& secondText, const juce::String& thirdText)
    {
        shown.push_back ({ Kind::okCancel, icon, title, text, firstText, false, {}, {} });
        lastThreeWayButtons = { firstText, secondText, thirdText };

        // threeWayAnswers goes first, then okCancelAnswers, then 1. With no three-way answer and a
        // queued false the result is 0; a result of 2 has to come from threeWayAnswers.
        if (! threeWayAnswers.empty())
        {
            const auto answer = threeWayAnswers.front();
            threeWayAnswers.pop_front();
            return answer;
        }

        if (okCancelAnswers.empty())
            return 1;

        const auto answer = okCancelAnswers.front();
        okCancelAnswers.pop_front();
        return answer ? 1 : 0;
    }

    juce::File ScriptedDialogs::browseForFileToOpen (const juce::String& title, const juce::File& initial, const juce::String& patterns)
    {
        shown.push_back ({ Kind::openFile, {}, title, {}, {}, false, patterns, initial });

        // An empty File stands for a cancelled chooser.
        if (openAnswers.empty())
            return {};

        const auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }

    juce::File ScriptedDialogs::browseForFileToSave (const juce::String& title, const juce::File& initial,
                                                     const juce::String& patterns, bool)
    {
        shown.push_back ({ Kind::saveFile, {}, title, {}, {}, false, patterns, initial });

        if (saveAnswers.empty())
            return {};

        const auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }

    int ScriptedDialogs::runModalDialog (const DialogOptions& options)
    {
        shown.push_back ({ Kind::modal, {}, options.title, {}, {}, false, {}, {} });

        if (modalScripts.empty())
            return 0;

        // Moved out and removed before it runs, so a script that opens another modal dialog gets
        // the next script, not itself again.
        auto script = std::move (modalScripts.front());
        modalScripts.pop_front();
        return script (options);
    }

    void ScriptedDialogs::launchAsyncDialog (const DialogOptions& options)
    {
        shown.push_back ({ Kind::asyncModal, {}, options.title, {}, {}, true, {}, {} });

       #if JUCE_MODULE_AVAILABLE_juce_gui_basics
        // Owned content would otherwise have nobody to delete it, as no window is made. Content
        // that is not owned stays the caller's and is not kept here.
        if (options.contentOwned)
            asyncContents.emplace_back (options.content);
       #else
        jassert (options.content == nullptr);   // the engine makes no components
       #endif
    }
}
