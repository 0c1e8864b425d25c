#include "processor/ImpulseConvolution.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>

namespace quenda
{

namespace
{
/** The framework's loader queue, one for the process. Every command reaches it from a thread
    holding producerMutex(): loads and resets run on importing and host threads, and a kernel
    that is loaded and prepared completely before the audio thread sees it never makes the audio
    thread push (no engine is waiting in its factory and no crossfade runs inside it). */
juce::dsp::ConvolutionMessageQueue& sharedQueue()
{
    static juce::dsp::ConvolutionMessageQueue queue {64};
    return queue;
}

std::mutex& producerMutex()
{
    static std::mutex mutex;
    return mutex;
}

juce::dsp::ProcessSpec specFor(double sampleRate)
{
    return {sampleRate, static_cast<juce::uint32>(ImpulseConvolution::maxBlockSize), 2};
}
} // namespace

ImpulseConvolution::Kernel::Kernel()
    : convolution(sharedQueue())
{
}

void ImpulseConvolution::Kernel::prepare(double rate)
{
    // Preparing only takes work off the queue (under the queue's own lock), so it needs no
    // producer lock: any thread may run it, for this kernel's load or another's.
    sampleRate = rate;
    convolution.prepare(specFor(rate));
}

//==============================================================================
juce::Result readImpulseResponse(const juce::File& file, ImpulseResponse& response)
{
    // Only regular files: a device or a pipe could block or never end.
    std::error_code error;
    if (! file.existsAsFile()
        || ! std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error))
        return juce::Result::fail("IR file is missing");

    juce::AudioBuffer<float> impulse;
    double fileSampleRate = 0.0;
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));

        if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
            return juce::Result::fail("Use a mono or stereo WAV/AIFF impulse");

        const auto length = reader->lengthInSamples;
        fileSampleRate = reader->sampleRate;
        if (length < 2 || length > 2000000 || ! (fileSampleRate > 0.0)
            || static_cast<double>(length) / fileSampleRate > 30.0)
            return juce::Result::fail("IR must contain 2 to 2,000,000 samples and be at most 30 seconds");

        impulse.setSize(static_cast<int>(reader->numChannels), static_cast<int>(length));
        if (! reader->read(&impulse, 0, static_cast<int>(length), 0, true, true))
            return juce::Result::fail("Could not read IR");
    }

    for (int c = 0; c < impulse.getNumChannels(); ++c)
    {
        const float* samples = impulse.getReadPointer(c);
        for (int i = 0; i < impulse.getNumSamples(); ++i)
            if (! std::isfinite(samples[i]))
                return juce::Result::fail("IR contains non-finite samples");
    }

    // A room that amplifies by 60 dB or more is a damaged file, and its convolution could overflow.
    for (int c = 0; c < impulse.getNumChannels(); ++c)
        if (impulse.getMagnitude(c, 0, impulse.getNumSamples()) > maxImpulsePeak)
            return juce::Result::fail("IR peak is above +60 dBFS");

    response.samples = std::move(impulse);
    response.sampleRate = fileSampleRate;
    response.path = file.getFullPathName();
    return juce::Result::ok();
}

//==============================================================================
ImpulseConvolution::ImpulseConvolution() = default;

ImpulseConvolution::~ImpulseConvolution()
{
    const std::lock_guard<std::mutex> lock(producerMutex());
    current.reset();
    previous.reset();
    for (auto& kernel : queued)
        kernel.reset();
    for (auto& kernel : returned)
        kernel.reset();
}

std::unique_ptr<ImpulseConvolution::Kernel> ImpulseConvolution::makeKernel(const ImpulseResponse& response,
                                                                           double sampleRate)
{
    auto kernel = std::make_unique<Kernel>();
    kernel->prepare(sampleRate);

    juce::AudioBuffer<float> copy(response.samples);
    {
        const std::lock_guard<std::mutex> lock(producerMutex());
        kernel->convolution.loadImpulseResponse(
            std::move(copy), response.sampleRate, juce::dsp::Convolution::Stereo::yes,
            juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    }

    // Preparing again runs the load on this thread and installs its engine straight away.
    kernel->prepare(sampleRate);
    return kernel;
}

bool ImpulseConvolution::queue(std::unique_ptr<Kernel> kernel)
{
    const std::lock_guard<std::mutex> lock(importMutex);
    freeReturned();

    if (kernel == nullptr)
        return false;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    queuedFifo.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;

    if (kernel->sampleRate != preparedRate.load())
        kernel->prepare(preparedRate.load());

    queued[static_cast<std::size_t>(size1 > 0 ? start1 : start2)] = std::move(kernel);
    queuedFifo.finishedWrite(1);
    return true;
}

int ImpulseConvolution::getNumQueued() const noexcept
{
    return queuedFifo.getNumReady();
}

void ImpulseConvolution::prepare(double sampleRate)
{
    const std::lock_guard<std::mutex> lock(importMutex);
    preparedRate.store(sampleRate);
    fadeLength = std::max(1, static_cast<int>(std::floor(0.05 * sampleRate)));

    freeReturned();
    if (previous != nullptr)
        previous.reset();
    fadeRemaining = 0;

    if (current != nullptr)
        current->prepare(sampleRate);

    // The audio thread is not running, so the waiting kernels can be prepared where they wait.
    const int ready = queuedFifo.getNumReady();
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    queuedFifo.prepareToRead(ready, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        queued[static_cast<std::size_t>(start1 + i)]->prepare(sampleRate);
    for (int i = 0; i < size2; ++i)
        queued[static_cast<std::size_t>(start2 + i)]->prepare(sampleRate);
}

void ImpulseConvolution::reset()
{
    const std::lock_guard<std::mutex> lock(producerMutex());
    if (current != nullptr)
        current->convolution.reset();
    previous.reset();
    fadeRemaining = 0;
}

void ImpulseConvolution::freeReturned()
{
    while (returnedFifo.getNumReady() > 0)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        returnedFifo.prepareToRead(1, start1, size1, start2, size2);
        auto& slot = returned[static_cast<std::size_t>(size1 > 0 ? start1 : start2)];
        {
            const std::lock_guard<std::mutex> producerLock(producerMutex());
            slot.reset();
        }
        returnedFifo.finishedRead(1);
    }
}

void ImpulseConvolution::installQueued() noexcept
{
    if (previous != nullptr || queuedFifo.getNumReady() < 1 || returnedFifo.getFreeSpace() < 1)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    queuedFifo.prepareToRead(1, start1, size1, start2, size2);
    auto incoming = std::move(queued[static_cast<std::size_t>(size1 > 0 ? start1 : start2)]);
    queuedFifo.finishedRead(1);

    if (current != nullptr)
    {
        previous = std::move(current);
        fadeRemaining = fadeLength;
    }
    current = std::move(incoming);
}

void ImpulseConvolution::process(float* left, float* right, int numSamples) noexcept
{
    if (current == nullptr || numSamples < 1)
        return;
    numSamples = std::min(numSamples, maxBlockSize);

    float oldLeft[maxBlockSize];
    float oldRight[maxBlockSize];
    if (previous != nullptr)
    {
        std::copy(left, left + numSamples, oldLeft);
        std::copy(right, right + numSamples, oldRight);
        float* oldChannels[2] {oldLeft, oldRight};
        juce::dsp::AudioBlock<float> oldBlock(oldChannels, 2, static_cast<std::size_t>(numSamples));
        previous->convolution.process(juce::dsp::ProcessContextReplacing<float>(oldBlock));
    }

    float* channels[2] {left, right};
    juce::dsp::AudioBlock<float> block(channels, 2, static_cast<std::size_t>(numSamples));
    current->convolution.process(juce::dsp::ProcessContextReplacing<float>(block));

    if (previous == nullptr)
        return;

    // A linear crossfade: the old response's share falls by 1 / fadeLength each sample.
    for (int i = 0; i < numSamples && fadeRemaining > 0; ++i)
    {
        --fadeRemaining;
        const float s = static_cast<float>(fadeRemaining) / static_cast<float>(fadeLength);
        left[i] = left[i] * (1.0f - s) + oldLeft[i] * s;
        right[i] = right[i] * (1.0f - s) + oldRight[i] * s;
    }

    if (fadeRemaining == 0)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        returnedFifo.prepareToWrite(1, start1, size1, start2, size2);
        returned[static_cast<std::size_t>(size1 > 0 ? start1 : start2)] = std::move(previous);
        returnedFifo.finishedWrite(1);
    }
}

bool ImpulseConvolution::isActive() const noexcept
{
    return current != nullptr && current->convolution.getCurrentIRSize() >= 2;
}

} // namespace quenda
