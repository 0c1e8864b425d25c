/*
 * Command-line entry point. It parses the arguments, then prints help or the parameter table,
 * renders the built-in demo, or loads the given tracks and renders them. Every failure prints one
 * line on stderr, prefixed with the program name, and exits with 1. A render writes the mix first
 * and the collected presets only after it, so a preset never appears without its output.
 */
#include "Demo.h"
#include "Render.h"
#include "RenderOptions.h"

#include "parameters/Parameters.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
int failWith(const juce::String& message)
{
    std::cerr << "quenda-render: " << message << std::endl;
    return 1;
}

void listParameters()
{
    std::cout << "index\tid\tname\tmin\tmax\tdefault\tstep\n";
    // One tab-separated row per specs entry; the index is the row's position in specs.
    for (std::size_t i = 0; i < quenda::specs.size(); ++i)
    {
        const auto& row = quenda::specs[i];
        std::cout << i << '\t' << row.id << '\t' << row.name << '\t' << row.minimum << '\t' << row.maximum
                  << '\t' << row.defaultValue << '\t' << row.step << '\n';
    }
}

/** A progress bar on stderr, drawn only when stderr is a terminal. */
quenda::render::ProgressCallback progressBar(const juce::String& label)
{
    // When stderr is redirected, an empty callback is returned, so no carriage-return redraws end
    // up in a log file.
    if (isatty(fileno(stderr)) == 0)
        return {};

    return [label](double fraction)
    {
        constexpr int width = 40;
        // Rounds to the nearest cell: a fraction of 0.5 fills 20 of 40 cells and prints 50%.
        // jlimit keeps a fraction outside 0 .. 1 inside the bar.
        const int filled = juce::jlimit(0, width, static_cast<int>(fraction * width + 0.5));
        std::cerr << '\r' << label << " [" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(width - filled), '.') << "] "
                  << juce::roundToInt(fraction * 100.0) << "%";
        // The bar ends its line only when complete, so the "wrote" lines that follow start on a
        // fresh line.
        if (fraction >= 1.0)
            std::cerr << '\n';
        std::cerr.flush();
    };
}

int render(const quenda::render::RenderJob& job, const juce::File& output)
{
    juce::AudioBuffer<float> mix;
    std::vector<quenda::render::PendingPreset> presets;
    if (auto result = quenda::render::renderMix(job, mix, progressBar(output.getFileName()), &presets);
        result.failed())
        return failWith(result.getErrorMessage());

    // The WAV is written before the presets, following the header's rule that presets come only
    // once the output exists.
    if (auto result = quenda::render::writeWav(output, mix, job.sampleRate); result.failed())
        return failWith(result.getErrorMessage());

    if (auto result = quenda::render::writePresets(presets); result.failed())
        return failWith(result.getErrorMessage());

    std::cout << "wrote " << output.getFullPathName() << " (" << job.tracks.size() << " tracks, "
              << mix.getNumChannels() << " channels, "
              << juce::String(mix.getNumSamples() / job.sampleRate, 2) << " s at " << job.sampleRate << " Hz)"
              << std::endl;
    for (const auto& preset : presets)
        std::cout << "wrote " << preset.file.getFullPathName() << std::endl;
    return 0;
}

int run(const juce::StringArray& arguments)
{
    // With no arguments, usage goes to stderr with status 1; --help sends it to stdout with status
    // 0.
    if (arguments.isEmpty())
    {
        std::cerr << quenda::render::usageText();
        return 1;
    }

    const auto parsed = quenda::render::parseArguments(arguments);
    if (! parsed.ok())
        return failWith(parsed.error);

    const auto& options = parsed.options;
    // Help is checked before listing, so when both are given, only the help is printed.
    if (options.showHelp)
    {
        std::cout << quenda::render::usageText();
        return 0;
    }
    if (options.listParameters)
    {
        listParameters();
        return 0;
    }

    if (options.demoDirectory.has_value())
    {
        // The demo always runs at 48 kHz. Block size and layout come from the options, and the
        // tail is overridden only when --tail was given.
        auto job = quenda::render::makeDemoJob(48000.0);
        job.blockSize = options.blockSize;
        job.layout = options.layout;
        if (options.tailGiven)
            job.tailSeconds = options.tailSeconds;
        return render(job, options.demoDirectory->getChildFile("demo-" + options.layout + ".wav"));
    }

    quenda::render::RenderJob job;
    if (auto result = quenda::render::loadTracks(options, job); result.failed())
        return failWith(result.getErrorMessage());

    return render(job, options.output);
}
} // namespace

int main(int argc, char* argv[])
{
    // Initialises JUCE's GUI and message support for the whole of main.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    try
    {
        return run(arguments);
    }
    catch (const std::bad_alloc&)
    {
        // bad_alloc derives from std::exception, so it must be caught first to get its own
        // message.
        return failWith("not enough memory for this render (try a shorter --tail or fewer channels)");
    }
    catch (const std::exception& error)
    {
        return failWith(error.what());
    }
}
