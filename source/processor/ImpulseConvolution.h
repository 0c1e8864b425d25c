#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace quenda
{

/** An impulse response read from a file and checked: what an import hands on. */
struct ImpulseResponse
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String path;
};

/** The largest sample magnitude an imported response may have: +60 dBFS. */
constexpr float maxImpulsePeak = 1000.0f;

/** Reads a mono or stereo WAV or AIFF impulse response and checks it. Safe on any thread (it
    touches no processor); fails with a message for the user when the file is missing or not a
    regular file, unreadable, not mono or stereo, too short or long, or holds non-finite samples or
    a sample beyond maxImpulsePeak. */
juce::Result readImpulseResponse(const juce::File& file, ImpulseResponse& response);

/** The convolution of one instance's imported responses.

    Each response is loaded into a convolution of its own off the audio thread, completely: the
    framework's partitioning and resampling run on the importing thread, so nothing waits for a
    background loader. The audio thread takes a queued response at the start of a block, crossfades
    from the one it replaces over 50 ms, and hands the replaced one back to be freed off the audio
    thread. All instances share the framework's one loader queue, which no audio thread pushes to.
*/
class ImpulseConvolution
{
public:
    /** Longest chunk process() takes. */
    static constexpr int maxBlockSize = 128;

    /** One response in a convolution of its own, prepared for a sample rate. */
    struct Kernel
    {
        Kernel();

        /** Prepares the convolution for a sample rate; runs any load still waiting for it. */
        void prepare(double rate);

        juce::dsp::Convolution convolution;
        double sampleRate = 0.0;
    };

    ImpulseConvolution();
    ~ImpulseConvolution();

    /** Loads a response into a convolution prepared for the sample rate. Heavy; any thread but the
        audio thread. */
    static std::unique_ptr<Kernel> makeKernel(const ImpulseResponse& response, double sampleRate);

    /** Queues a kernel for the audio thread; false (the kernel is dropped) when three are already
        waiting. A kernel made for another rate than the prepared one is prepared again first.
        Frees the kernels the audio thread has handed back. Not on the audio thread. */
    bool queue(std::unique_ptr<Kernel> kernel);

    /** Number of queued kernels the audio thread has not taken yet. */
    int getNumQueued() const noexcept;

    /** Prepares for a sample rate: the kernel in use and the queued ones are prepared again.
        Allocates; not concurrent with process(). */
    void prepare(double sampleRate);

    /** Clears the signal state of the kernel in use and ends a crossfade. Not concurrent with
        process(). */
    void reset();

    /** The sample rate kernels are made for. */
    double getSampleRate() const noexcept { return preparedRate.load(); }

    /** Takes a queued kernel unless a crossfade is still running (at most one per call). Audio
        thread, once per block. */
    void installQueued() noexcept;

    /** Convolves one chunk of at most maxBlockSize samples in place, with the kernel in use (and
        the one it replaces while they crossfade). Leaves the signal alone without a kernel. */
    void process(float* left, float* right, int numSamples) noexcept;

    /** Whether a kernel of at least two samples is in use. Audio thread. */
    bool isActive() const noexcept;

    /** Whether a kernel has been installed at all. Audio thread. */
    bool hasKernel() const noexcept { return current != nullptr; }

private:
    void freeReturned();

    std::atomic<double> preparedRate {48000.0};
    int fadeLength = 2400;

    std::mutex importMutex; // writers of the queue
    std::array<std::unique_ptr<Kernel>, 4> queued;
    juce::AbstractFifo queuedFifo {4};
    std::array<std::unique_ptr<Kernel>, 8> returned;
    juce::AbstractFifo returnedFifo {8};

    std::unique_ptr<Kernel> current;
    std::unique_ptr<Kernel> previous;
    int fadeRemaining = 0;

    JUCE_DECLARE_NON_COPYABLE(ImpulseConvolution)
};

} // namespace quenda
