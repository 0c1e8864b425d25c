/*
 * Entry point of quenda-snapshot: parses the arguments after the program name, then prints usage,
 * renders one picture, or runs a timed editor load. A timed run prints the load description and
 * writes a PNG only when an output file was given; a plain run always writes one. Any failing step
 * prints its message to stderr and exits with 1.
 */
#include "EditorLoad.h"
#include "Snapshot.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
int failWith(const juce::String& message)
{
    std::cerr << "quenda-snapshot: " << message << std::endl;
    return 1;
}
} // namespace

int main(int argc, char* argv[])
{
    // Must exist before any editor or image work, and lives until main returns.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    // No arguments prints usage to stderr and fails, whereas --help prints it to stdout and
    // succeeds.
    if (arguments.isEmpty())
    {
        std::cerr << quenda::snapshot::snapshotUsageText();
        return 1;
    }

    const auto parsed = quenda::snapshot::parseSnapshotArguments(arguments);
    if (! parsed.ok())
        return failWith(parsed.error);
    if (parsed.options.showHelp)
    {
        std::cout << quenda::snapshot::snapshotUsageText();
        return 0;
    }

    juce::Image picture;
    if (parsed.options.showSeconds.has_value())
    {
        quenda::snapshot::EditorLoad load;
        // An empty File means no output was asked for, so nullptr tells measureEditorLoad not to
        // capture a picture.
        const bool wantPicture = parsed.options.output != juce::File();
        if (auto result =
                quenda::snapshot::measureEditorLoad(parsed.options, load, wantPicture ? &picture : nullptr);
            result.failed())
            return failWith(result.getErrorMessage());
        std::cout << quenda::snapshot::describeLoad(load) << std::flush;
        if (! wantPicture)
            return 0;
    }
    else if (auto result = quenda::snapshot::renderSnapshot(parsed.options, picture); result.failed())
        return failWith(result.getErrorMessage());
    // Reached after a plain render or after a timed run that captured a picture.
    if (auto result = quenda::snapshot::writePng(parsed.options.output, picture); result.failed())
        return failWith(result.getErrorMessage());

    std::cout << "wrote " << parsed.options.output.getFullPathName() << " (" << picture.getWidth() << " x "
              << picture.getHeight() << ")" << std::endl;
    return 0;
}
