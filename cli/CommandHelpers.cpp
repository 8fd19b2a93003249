#include "Commands.h"
#include "Console.h"

namespace cli
{
    int reportFailure (const juce::String& text)
    {
        Console::err (text);
        return exitFailed;
    }

    int reportFailure (const juce::String& text, const juce::String& detail)
    {
        Console::err (detail);
        return reportFailure (text);
    }

    int reportUsageError (const CommandInfo* command, const juce::String& text)
    {
        Console::err ("zelmo: " + text);
        Console::err (getUsageLine (command));
        return exitUsage;
    }

    juce::String toHexBytes (const juce::uint8* bytes, int count)
    {
        juce::StringArray pairs;

        for (int i = 0; i < count; ++i)
            pairs.add (juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2).toUpperCase());

        return pairs.joinIntoString (" ");
    }

    juce::File resolvePath (const juce::String& path)
    {
        // juce::File takes absolute paths only; "~" is left to the shell.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    std::optional<int> getProductOption (const Context& context, int defaultId)
    {
        if (! context.line.has (Option::product))
            return defaultId;

        const auto text = context.line.get (Option::product);

        if (auto id = parseProductId (text))
            return id;

        reportUsageError (context.line.command, "--product needs a decimal product id, not " + text.quoted());
        return std::nullopt;
    }
}
