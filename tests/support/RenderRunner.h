#pragma once

// Runs the built renderer as a user does, in a given directory, and captures what it says.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/wait.h>

namespace quenda::testing
{

/** What a run of the renderer left: its exit code and its two output streams. */
struct RunResult
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

/** Runs the renderer with the arguments in the directory, stdout and stderr captured separately. */
inline RunResult runRenderer(const juce::File& directory, const juce::StringArray& arguments)
{
    auto quote = [](const juce::String& text) { return "'" + text.replace("'", "'\\''") + "'"; };
    const auto outFile = directory.getChildFile("stdout.txt");
    const auto errFile = directory.getChildFile("stderr.txt");

    juce::String command =
        "cd " + quote(directory.getFullPathName()) + " && " + quote(QUENDA_RENDER_EXECUTABLE);
    for (const auto& argument : arguments)
        command << " " << quote(argument);
    command << " >" << quote(outFile.getFullPathName()) << " 2>" << quote(errFile.getFullPathName());

    RunResult result;
    const int status = std::system(command.toRawUTF8());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

} // namespace quenda::testing
