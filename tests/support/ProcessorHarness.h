#pragma once

// Small host-side helpers shared by the processor, scene, state and renderer tests: driving a
// processor the way a host does, recording what the host is told, writing audio fixtures, and
// reading a track's entry in the shared scene.

#include "engine/Engine.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"
#include "scene/SharedScene.h"
#include "support/ProcessorTestAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace quenda::harness
{

using Buffer = juce::AudioBuffer<float>;

inline void prepare(juce::AudioProcessor& processor, double rate, int blockSize)
{
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
}

inline bool setLayout(juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                      const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return processor.setBusesLayout(layout);
}

/** Writes a parameter in real units as a host does (normalised through the parameter's range). */
inline void setFromHost(juce::AudioProcessor& processor, int index, float value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    ASSERT_NE(parameter, nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline float rawValue(const QuendaProcessor& processor, int index)
{
    return processor.getRawParameters()[static_cast<std::size_t>(index)]->load();
}

inline void process(juce::AudioProcessor& processor, Buffer& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

inline Buffer processCopy(juce::AudioProcessor& processor, const Buffer& input)
{
    Buffer output(input);
    process(processor, output);
    return output;
}

/** Deterministic noise in [-0.5, 0.5), different on every channel. */
inline Buffer noise(int channels, int samples, juce::Random& random)
{
    Buffer buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    return buffer;
}

/** The 5 ms one-pole coefficient: 1 - exp(-1 / (0.005 * rate)). */
inline double fadeCoefficient(double rate)
{
    return 1.0 - std::exp(-1.0 / (0.005 * rate));
}

/** The process-wide shared scene every processor registers with. */
inline SharedScene& scene()
{
    return SharedScene::instance();
}

/** The scene entry of a processor, looked up in its own group. */
inline std::optional<TrackSnapshot> sceneEntry(const QuendaProcessor& processor)
{
    const int group = groupNumber(rawValue(processor, index::group));
    for (auto& track : SharedScene::instance().snapshot(group))
        if (track.id == processor.getInstanceId())
            return track;
    return std::nullopt;
}

/** Every registered id in every group a parameter can give (1 .. 16), in snapshot order. */
inline juce::StringArray allListedIds()
{
    juce::StringArray ids;
    for (int group = 1; group <= 16; ++group)
        for (const auto& track : SharedScene::instance().snapshot(group))
            ids.add(track.id);
    return ids;
}

/** The piece written the given number of times in a row. */
inline juce::String repeated(const juce::String& piece, int times)
{
    juce::String result;
    for (int i = 0; i < times; ++i)
        result << piece;
    return result;
}

/** Records what a host is told about parameter edits, in call order. */
class HostRecorder : public juce::AudioProcessorListener
{
public:
    /** One notification to the host. */
    struct Event
    {
        char kind; ///< 'b' gesture begin, 'v' value change, 'e' gesture end
        int index;
        float value; ///< the normalised value of a change; 0 for a gesture
    };

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        events.push_back({'v', index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({'b', index, 0.0f});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({'e', index, 0.0f});
    }

    /** The notifications as text: "begin 7", "change 7 1", "end 7". A value is written with the
        given number of decimal places, or in its shortest form when that is 0. */
    juce::StringArray texts(int decimals = 0) const
    {
        juce::StringArray lines;
        for (const auto& event : events)
        {
            if (event.kind == 'b')
                lines.add("begin " + juce::String(event.index));
            else if (event.kind == 'e')
                lines.add("end " + juce::String(event.index));
            else
                lines.add("change " + juce::String(event.index) + " "
                          + (decimals > 0 ? juce::String(event.value, decimals) : juce::String(event.value)));
        }
        return lines;
    }

    std::vector<Event> events;
};

/** A temporary directory removed with its contents at the end of the scope. */
class TemporaryDirectory
{
public:
    TemporaryDirectory()
        : directory(juce::File::getSpecialLocation(juce::File::tempDirectory)
                        .getChildFile("quenda-test-" + juce::Uuid().toString()))
    {
        directory.createDirectory();
    }
    ~TemporaryDirectory() { directory.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return directory.getChildFile(name); }
    const juce::File& get() const { return directory; }

private:
    juce::File directory;
};

enum class AudioFileType
{
    wav,
    aiff
};

/** Writes a WAV or AIFF file whose sample at (channel, index) is given by the function; WAV with 32
    bits is floating point. Returns the file. */
inline juce::File writeAudioFile(const juce::File& target, AudioFileType type, int channels, double rate,
                                 int length, int bits, const std::function<float(int, int)>& sample)
{
    Buffer audio(channels, std::max(length, 1));
    audio.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample(c, i, sample(c, i));

    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(target);
    std::unique_ptr<juce::AudioFormat> format;
    if (type == AudioFileType::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), bits, {}, 0));
    if (writer == nullptr)
    {
        ADD_FAILURE() << "cannot write fixture " << target.getFullPathName();
        return target;
    }
    stream.release(); // owned by the writer now
    if (length > 0)
        writer->writeFromAudioSampleBuffer(audio, 0, length);
    return target;
}

/** A mono 32-bit float WAV at 48 kHz holding exactly the given samples. */
inline juce::File writeImpulse(const juce::File& target, const std::vector<float>& samples,
                               double rate = 48000.0)
{
    return writeAudioFile(target, AudioFileType::wav, 1, rate, static_cast<int>(samples.size()), 32,
                          [&samples](int, int i) { return samples[static_cast<std::size_t>(i)]; });
}

/** Processes silence in blocks until the processor reports its imported response active, sleeping a
    little between blocks while the background thread prepares it. Returns false after the timeout.
    Each processed block is also handed to the callback, for a reference that must run in step. */
inline bool processUntilImpulseActive(QuendaProcessor& processor, int blockSize,
                                      const std::function<void(const Buffer&, const Buffer&)>& onBlock = {},
                                      juce::Random* random = nullptr, double timeoutSeconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        Buffer input(2, blockSize);
        if (random != nullptr)
            input = noise(2, blockSize, *random);
        else
            input.clear();
        const auto output = processCopy(processor, input);
        if (onBlock)
            onBlock(input, output);
        if (QuendaProcessorTestAccess::isImpulseActive(processor))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace quenda::harness
