#pragma once

// Runs the built renderer as a user does, in a given directory, and captures what it says; a test
// fixture that gives each test a fresh directory to run it in, and reading back what it wrote.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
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

/** A fixed pseudo-random signal in [-0.5, 0.5), different on each channel, for input files. */
inline float noise(int channel, int index)
{
    const auto n = static_cast<unsigned int>(index * 2 + channel) * 2654435761u;
    return static_cast<float>(n >> 8) / static_cast<float>(1u << 24) - 0.5f;
}

/** The samples and format of a WAV file the renderer wrote. */
struct WavContents
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    unsigned int bits = 0;
    bool floatingPoint = false;
};

/** Reads a WAV file; a test failure and empty contents when it cannot be read. */
inline WavContents readWav(const juce::File& wavFile)
{
    WavContents contents;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(wavFile.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << wavFile.getFullPathName();
        return contents;
    }
    contents.rate = reader->sampleRate;
    contents.bits = reader->bitsPerSample;
    contents.floatingPoint = reader->usesFloatingPointData;
    contents.audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&contents.audio, 0, contents.audio.getNumSamples(), 0, true, true);
    return contents;
}

/** A fresh directory for each test, removed afterwards; the renderer runs there. */
class RendererFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = juce::File::getSpecialLocation(juce::File::tempDirectory)
                        .getChildFile("quenda-render-test-" + juce::Uuid().toString());
        ASSERT_TRUE(directory.createDirectory());
    }

    void TearDown() override { directory.deleteRecursively(); }

    /** A file in the test directory. */
    juce::File file(const juce::String& name) const { return directory.getChildFile(name); }

    /** Runs the renderer in the test directory with stdout and stderr captured separately. */
    RunResult render(const juce::StringArray& arguments) const { return runRenderer(directory, arguments); }

    juce::File directory;
};

} // namespace quenda::testing
