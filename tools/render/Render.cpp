/*
 * Renders a list of tracks into one multichannel mix by running a separate plug-in processor per
 * track offline. loadTracks reads the input files into a RenderJob with one common sample rate.
 * renderMix then creates and prepares one QuendaProcessor per track, applies each track's options,
 * runs all of them on silence until they settle, and feeds each track block by block, summing
 * every output into the mix. Track names and colours go to the SharedScene that all processors
 * share. Presets and the mix are written afterwards by writePresets and writeWav.
 */
#include "Render.h"

#include "processor/OutputFormat.h"
#include "processor/PluginProcessor.h"
#include "processor/StateDocument.h"
#include "processor/TrackPreset.h"
#include "scene/SharedScene.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <tuple>

namespace quenda::render
{

namespace
{
/** Names of the plug-in's output sets, in the order the processor lists them. */
constexpr const char* layoutNames[] {"stereo", "5.1", "7.1", "5.1.4", "7.1.4", "7.1.6", "9.1.6", "ambix"};
// Index i of layoutNames names entry i of supportedOutputSets(); this assertion fails the build if
// their lengths differ.
static_assert(std::size(layoutNames) == std::tuple_size_v<decltype(supportedOutputSets())>);
} // namespace

juce::StringArray supportedLayoutNames()
{
    return juce::StringArray(layoutNames, static_cast<int>(std::size(layoutNames)));
}

// An unknown name returns a default-constructed set, which has no channels; renderMix detects this
// with isDisabled.
juce::AudioChannelSet outputChannelSet(const juce::String& layoutName)
{
    const auto sets = supportedOutputSets();
    for (std::size_t i = 0; i < std::size(layoutNames); ++i)
        if (layoutName == layoutNames[i])
            return sets[i];
    return {};
}

// Clears job.tracks first, then reads every track in order and stops at the first failure; tracks
// already read stay in the job.
juce::Result loadTracks(const RenderOptions& options, RenderJob& job)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    job.blockSize = options.blockSize;
    job.layout = options.layout;
    job.tailSeconds = options.tailSeconds;
    job.tracks.clear();

    double commonRate = 0.0;
    for (const auto& track : options.tracks)
    {
        const auto path = track.input.getFullPathName();
        std::error_code error;
        // Both JUCE and std::filesystem must see a regular file, so a directory or special file is
        // reported as not found.
        if (! track.input.existsAsFile() || ! std::filesystem::is_regular_file(path.toStdString(), error))
            return juce::Result::fail("input file not found: " + path);

        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(track.input));
        if (reader == nullptr)
            return juce::Result::fail("cannot read audio from " + path);

        const auto channels = static_cast<int>(reader->numChannels);
        if (channels != 1 && channels != 2)
            return juce::Result::fail("unsupported channel count " + juce::String(channels) + " in " + path
                                      + " (tracks must be mono or stereo)");
        // AudioBuffer sizes are int, so longer files are refused rather than truncated.
        if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->sampleRate <= 0.0)
            return juce::Result::fail("cannot read audio from " + path);

        // The first track sets the rate, and each later one must match it approximately; nothing
        // is resampled.
        if (commonRate == 0.0)
            commonRate = reader->sampleRate;
        else if (! juce::approximatelyEqual(commonRate, reader->sampleRate))
            return juce::Result::fail("sample rate " + juce::String(reader->sampleRate) + " Hz of " + path
                                      + " differs from " + juce::String(commonRate)
                                      + " Hz of the first track");

        TrackSource source;
        source.name = track.input.getFileNameWithoutExtension();
        source.settings = track.settings;
        source.extras = track.extras;
        const auto length = static_cast<int>(reader->lengthInSamples);
        source.audio.setSize(channels, length);
        // A zero-length file gives an empty track, and the read is skipped.
        if (length > 0 && ! reader->read(&source.audio, 0, length, 0, true, true))
            return juce::Result::fail("cannot read audio from " + path);

        job.tracks.push_back(std::move(source));
    }

    // With no tracks, the rate falls back to 48000 Hz.
    job.sampleRate = commonRate > 0.0 ? commonRate : 48000.0;
    return juce::Result::ok();
}

namespace
{
// Applies settings in order and finds each parameter by ID with a linear search. An unknown ID
// fails at that setting, with the earlier settings already applied.
juce::Result applySettings(juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings)
{
    for (const auto& setting : settings)
    {
        juce::RangedAudioParameter* target = nullptr;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                if (ranged->getParameterID() == setting.id)
                    target = ranged;

        if (target == nullptr)
            return juce::Result::fail("unknown parameter '" + setting.id + "' (see --list-params)");

        // As a host writes it: the normalised value of the parameter's own range.
        const auto value = static_cast<float>(std::strtod(setting.valueText.toRawUTF8(), nullptr));
        // convertTo0to1 maps the plain value into the 0–1 range of this parameter before it is
        // set.
        target->setValueNotifyingHost(target->convertTo0to1(value));
    }
    return juce::Result::ok();
}
/** The scene entry of a processor. */
std::optional<TrackSnapshot> sceneEntry(QuendaProcessor& processor)
{
    const int group = groupNumber(processor.getRawParameters()[index::group]->load());
    for (auto& track : SharedScene::instance().snapshot(group))
        if (track.id == processor.getInstanceId())
            return track;
    return std::nullopt;
}

} // namespace

// Order matters. The preset comes first so that later settings override its values; the impulse
// comes after the settings; name and colour go to the scene last.
juce::Result applyTrackOptions(QuendaProcessor& processor, const std::vector<ParameterSetting>& settings,
                               const TrackExtras& extras)
{
    // With its own --ir the track never loads the preset's response: the render waits for one
    // response to become active, and it must be the one that is heard.
    if (extras.preset.has_value())
        if (auto result = state::loadPreset(processor, *extras.preset, ! extras.impulse.has_value());
            result.failed())
            return result;

    if (auto result = applySettings(processor, settings); result.failed())
        return result;

    if (extras.impulse.has_value())
        if (auto result = processor.loadImpulse(*extras.impulse, true); result.failed())
            return juce::Result::fail(result.getErrorMessage() + " (" + extras.impulse->getFullPathName()
                                      + ")");

    if (extras.name.has_value() || extras.colour.has_value())
    {
        const auto entry = sceneEntry(processor);
        // Without a name, an empty String is passed. The colour comes from the options, else from
        // the processor's current scene entry, else the scene default.
        const auto name = extras.name.value_or(juce::String());
        const auto colour = extras.colour.has_value() ? juce::Colour(*extras.colour)
                            : entry.has_value()       ? entry->colour
                                                      : juce::Colour(SharedScene::defaultColour);
        SharedScene::instance().metadata(processor.getInstanceId(), name, colour);
    }

    return juce::Result::ok();
}

namespace
{
/** Runs every processor on silence until the smoothing has settled (a second) and every imported
    response is active in its convolution, plus a little more for the crossfade to complete. */
juce::Result settle(std::vector<std::unique_ptr<QuendaProcessor>>& processors, const RenderJob& job)
{
    // One second of samples (48000 at 48 kHz) for smoothing, 0.1 s (4800) for the crossfade, and a
    // 60 s wall-clock limit on waiting.
    const auto settleSamples = static_cast<juce::int64>(job.sampleRate);
    const auto crossfadeSamples = static_cast<juce::int64>(0.1 * job.sampleRate);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;

    juce::MidiBuffer midi;
    std::vector<juce::AudioBuffer<float>> buffers;
    std::vector<bool> wantsImpulse;
    for (auto& processor : processors)
    {
        // Each buffer gets max(inputs, outputs) channels because processBlock works in place.
        buffers.emplace_back(
            std::max(processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()),
            job.blockSize);
        // Waits only on processors that have an impulse path and have useIR switched on.
        wantsImpulse.push_back(processor->getImpulsePath().isNotEmpty()
                               && isSwitchOn(processor->getRawParameters()[index::useIR]->load()));
    }

    juce::int64 processed = 0;
    juce::int64 activeSince = -1;
    for (;;)
    {
        bool allActive = true;
        for (std::size_t t = 0; t < processors.size(); ++t)
        {
            buffers[t].clear();
            processors[t]->processBlock(buffers[t], midi);
            if (wantsImpulse[t] && ! processors[t]->getStatus().impulseActive)
                allActive = false;
        }
        processed += job.blockSize;

        // Records the sample count at which all responses were first active. The crossfade is
        // counted from that point.
        if (allActive && activeSince < 0)
            activeSince = processed;
        // For example, at 48 kHz with 512-sample blocks and no responses to wait for, activeSince
        // is 512 and the loop ends after 94 blocks (48128 samples ≥ 48000 and ≥ 512 + 4800).
        if (allActive && processed >= settleSamples && processed - activeSince >= crossfadeSamples)
            return juce::Result::ok();

        // The deadline is checked only while a response is still pending; a 1 ms sleep per block
        // keeps the loop from spinning.
        if (! allActive)
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return juce::Result::fail("an imported impulse response did not become active in time");
            juce::Thread::sleep(1);
        }
    }
}
} // namespace

juce::Result renderMix(const RenderJob& job, juce::AudioBuffer<float>& mix, const ProgressCallback& progress,
                       std::vector<PendingPreset>* presets)
{
    const auto outputSet = outputChannelSet(job.layout);
    if (outputSet.isDisabled())
        return juce::Result::fail("unknown layout '" + job.layout + "'");

    int longest = 0;
    for (const auto& track : job.tracks)
        longest = std::max(longest, track.audio.getNumSamples());

    // For example, an 11 s track at 48 kHz plus a 2.5 s tail gives 528000 + 120000 = 648000
    // samples. The cap at half of INT_MAX keeps position + n within int.
    const double tailSamples = std::round(job.tailSeconds * job.sampleRate);
    const auto totalLength =
        static_cast<int>(std::min(static_cast<double>(longest) + tailSamples,
                                  static_cast<double>(std::numeric_limits<int>::max() / 2)));
    const int outputChannels = outputSet.size();
    mix.setSize(outputChannels, totalLength);
    mix.clear();

    std::vector<std::unique_ptr<QuendaProcessor>> processors;
    for (const auto& track : job.tracks)
    {
        auto processor = std::make_unique<QuendaProcessor>();

        juce::AudioProcessor::BusesLayout busesLayout;
        // Each processor's input bus matches its track, mono or stereo; the output bus is the
        // chosen layout.
        busesLayout.inputBuses.add(track.audio.getNumChannels() == 1 ? juce::AudioChannelSet::mono()
                                                                     : juce::AudioChannelSet::stereo());
        busesLayout.outputBuses.add(outputSet);
        if (! processor->setBusesLayout(busesLayout))
            return juce::Result::fail("the plug-in refused the layout '" + job.layout + "' for "
                                      + track.name);

        // Rate and block size are set and prepareToPlay runs before the track options are applied.
        processor->setRateAndBufferSizeDetails(job.sampleRate, job.blockSize);
        processor->prepareToPlay(job.sampleRate, job.blockSize);

        if (auto result = applyTrackOptions(*processor, track.settings, track.extras); result.failed())
            return result;

        // The preset text is captured now, while the processor holds this track's state. It is
        // written later by writePresets, and only when the caller passes a vector.
        if (track.extras.savePreset.has_value() && presets != nullptr)
        {
            const auto text = state::presetText(*processor);
            if (text.isEmpty())
                return juce::Result::fail("could not save the track preset for " + track.name);
            // A preset that could not be written later fails the render now, before any output.
            const auto target = state::presetFileFor(*track.extras.savePreset);
            if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
                return juce::Result::fail("Could not write the track preset " + target.getFullPathName());
            presets->push_back({target, text});
        }

        processors.push_back(std::move(processor));
    }

    if (auto result = settle(processors, job); result.failed())
        return result;

    const int numTracks = static_cast<int>(processors.size());
    juce::MidiBuffer midi;
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int t = 0; t < numTracks; ++t)
    {
        // Gets room for both the track's input channels and the layout's outputs, since processing
        // happens in place.
        const int channels =
            std::max(job.tracks[static_cast<std::size_t>(t)].audio.getNumChannels(), outputChannels);
        buffers.emplace_back(channels, job.blockSize);
    }

    double lastReported = -1.0;
    for (int position = 0; position < totalLength; position += job.blockSize)
    {
        const int n = std::min(job.blockSize, totalLength - position);

        for (int t = 0; t < numTracks; ++t)
        {
            const auto& input = job.tracks[static_cast<std::size_t>(t)].audio;
            auto& buffer = buffers[static_cast<std::size_t>(t)];
            // The last block can be shorter than blockSize. avoidReallocating keeps the memory
            // when the size shrinks.
            buffer.setSize(buffer.getNumChannels(), n, false, false, true);
            buffer.clear();

            // The count drops to zero once the track's audio ends, so the tail is processed from
            // silence; e.g. position 528128 on a 528000-sample track gives 0.
            const int available = juce::jlimit(0, n, input.getNumSamples() - position);
            for (int c = 0; c < input.getNumChannels() && available > 0; ++c)
                buffer.copyFrom(c, 0, input, c, position, available);

            processors[static_cast<std::size_t>(t)]->processBlock(buffer, midi);

            // Only the first outputChannels channels of each processed buffer are summed into the
            // mix.
            for (int c = 0; c < outputChannels; ++c)
                mix.addFrom(c, position, buffer, c, 0, n);
        }

        if (progress)
        {
            const double fraction = static_cast<double>(position + n) / static_cast<double>(totalLength);
            // Progress is reported at most once per 1 % step, and always at completion.
            if (fraction - lastReported >= 0.01 || position + n >= totalLength)
            {
                progress(fraction);
                lastReported = fraction;
            }
        }
    }

    for (auto& processor : processors)
        processor->releaseResources();

    return juce::Result::ok();
}

// Writes presets in order and stops at the first failure; files written before it remain.
juce::Result writePresets(const std::vector<PendingPreset>& presets)
{
    for (const auto& preset : presets)
        if (! preset.file.replaceWithText(preset.text, false, false, "\n"))
            return juce::Result::fail("Could not write the track preset " + preset.file.getFullPathName());
    return juce::Result::ok();
}

// Writes to a ".partial" file beside the target and moves it into place only after success, so the
// target name never holds a half-written file. A stale partial file is deleted first.
juce::Result writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (file.isDirectory())
        return juce::Result::fail("cannot write " + file.getFullPathName() + ": it is a directory");

    const auto directory = file.getParentDirectory();
    if (! directory.isDirectory() && ! directory.createDirectory())
        return juce::Result::fail("cannot create directory " + directory.getFullPathName());

    const auto partial = directory.getChildFile(file.getFileName() + ".partial");
    partial.deleteFile();
    const auto failed = [&]
    {
        partial.deleteFile();
        return juce::Result::fail("cannot write " + file.getFullPathName());
    };

    {
        auto stream = std::make_unique<juce::FileOutputStream>(partial);
        if (! stream->openedOk())
            return failed();
        auto* output = stream.get();

        // Channels stay in the plug-in's own order; beyond stereo no speaker mask is claimed.
        const int channels = audio.getNumChannels();
        const auto set = channels == 1   ? juce::AudioChannelSet::mono()
                         : channels == 2 ? juce::AudioChannelSet::stereo()
                                         : juce::AudioChannelSet::discreteChannels(channels);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(output, sampleRate, set, 32, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            return failed();
        }
        stream.release(); // owned by the writer now

        // Both the writer's flush and the stream's status must succeed for the write to count.
        bool written = writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()) && writer->flush();
        output->flush();
        written = written && output->getStatus().wasOk();
        writer.reset(); // finishes the header and closes the file
        if (! written)
            return failed();
    }

    // 44 bytes is the size of a minimal WAV header, so anything shorter cannot be a complete file.
    if (partial.getSize() < 44 || ! partial.moveFileTo(file))
        return failed();
    return juce::Result::ok();
}

} // namespace quenda::render
