#include "EditorLoad.h"

#include "Demo.h"
#include "Snapshot.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <random>
#include <thread>
#include <time.h>

namespace juce
{
// The framework's own step of its message loop (its plug-in wrappers declare it the same way):
// waits for the next message and dispatches it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace quenda::snapshot
{

namespace
{
/** Run before the measurement starts: the window maps and paints its first frame, fonts and
    images load, and every instance's placement settles. */
constexpr double settleSeconds = 1.0;

/** Peak amplitude of the noise the tracks without a demo stem play. */
constexpr float noiseLevel = 0.1f;

/** Length of that noise, played in a loop. */
constexpr double noiseSeconds = 2.0;

/** CPU time of a clock (a process's or a thread's) in seconds. */
double cpuSeconds(clockid_t clock)
{
    timespec time {};
    if (clock_gettime(clock, &time) != 0)
        return 0.0;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1.0e-9;
}

/** What each instance plays, in a loop: a demo track its demo stem, any other quiet white noise. */
std::vector<juce::AudioBuffer<float>> makeSignals(const SnapshotScene& scene)
{
    const bool anyDemo =
        std::any_of(scene.demoSeats.begin(), scene.demoSeats.end(), [](int s) { return s >= 0; });
    const auto demo = anyDemo ? render::makeDemoJob(sceneSampleRate) : render::RenderJob {};

    std::minstd_rand random(1);
    std::uniform_real_distribution<float> noise(-noiseLevel, noiseLevel);
    std::vector<juce::AudioBuffer<float>> signals;
    for (const int seat : scene.demoSeats)
    {
        if (seat >= 0 && static_cast<std::size_t>(seat) < demo.tracks.size())
        {
            signals.push_back(demo.tracks[static_cast<std::size_t>(seat)].audio);
            continue;
        }
        juce::AudioBuffer<float> signal(1, static_cast<int>(noiseSeconds * sceneSampleRate));
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample(0, i, noise(random));
        signals.push_back(std::move(signal));
    }
    return signals;
}

/** Plays every instance of a scene on a thread of its own, one block of each after the other at
    real time pace, as a host's audio thread does: a block is due every 512 / 48000 s and the
    thread sleeps until the next is due. */
class AudioPlayer
{
public:
    explicit AudioPlayer(SnapshotScene& scene)
        : processors(scene.processors)
        , signals(makeSignals(scene))
        , positions(processors.size(), 0)
    {
        for (auto& processor : processors)
            buffers.emplace_back(
                std::max(processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()),
                sceneBlockSize);
        thread = std::thread([this] { run(); });
    }

    ~AudioPlayer()
    {
        stopping.store(true);
        thread.join();
    }

    /** CPU time the playing thread has used so far, in seconds. */
    double threadCpuSeconds()
    {
        clockid_t clock {};
        if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0)
            return 0.0;
        return cpuSeconds(clock);
    }

    /** Blocks every instance has processed so far. */
    juce::int64 blocksPlayed() const { return blocks.load(); }

private:
    void run()
    {
        juce::ScopedNoDenormals noDenormals;
        juce::MidiBuffer midi;
        const auto blockTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(sceneBlockSize / sceneSampleRate));
        auto due = std::chrono::steady_clock::now();
        while (! stopping.load())
        {
            for (std::size_t i = 0; i < processors.size(); ++i)
            {
                fill(i);
                processors[i]->processBlock(buffers[i], midi);
                midi.clear();
            }
            blocks.fetch_add(1);
            due += blockTime;
            std::this_thread::sleep_until(due);
        }
    }

    /** The next block of an instance's signal on each of its input channels. */
    void fill(std::size_t index)
    {
        auto& buffer = buffers[index];
        const auto& signal = signals[index];
        const int inputs = processors[index]->getTotalNumInputChannels();
        const int length = signal.getNumSamples();
        auto& position = positions[index];

        buffer.clear();
        for (int i = 0; i < sceneBlockSize; ++i)
        {
            for (int c = 0; c < inputs; ++c)
                buffer.setSample(c, i, signal.getSample(std::min(c, signal.getNumChannels() - 1), position));
            position = (position + 1) % length;
        }
    }

    std::vector<std::unique_ptr<QuendaProcessor>>& processors;
    std::vector<juce::AudioBuffer<float>> signals;
    std::vector<int> positions;
    std::vector<juce::AudioBuffer<float>> buffers;
    std::atomic<bool> stopping {false};
    std::atomic<juce::int64> blocks {0};
    std::thread thread;
};

/** The editor in a window of its own on the desktop, as a host holds it, counting the frames the
    window paints and their area. */
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow(juce::Component& editor)
    {
        setName("Quenda");
        addAndMakeVisible(editor);
        setSize(editor.getWidth(), editor.getHeight());
    }

    /** Called after the editor for every frame the window paints; draws nothing. */
    void paintOverChildren(juce::Graphics& g) override
    {
        if (! counting)
            return;
        ++frames;
        const auto painted = g.getClipBounds().getIntersection(getLocalBounds());
        pixels += static_cast<double>(painted.getWidth()) * static_cast<double>(painted.getHeight());
    }

    bool counting = false;
    int frames = 0;
    double pixels = 0.0;
};

/** Clocks read at the start and the end of the measurement. */
struct Marks
{
    double wall = 0.0;
    double process = 0.0;
    double messageThread = 0.0;
    double audioThread = 0.0;
    juce::int64 blocks = 0;
};

/** Reads the clocks; called on the message thread. */
Marks mark(AudioPlayer& player)
{
    Marks marks;
    marks.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    marks.process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    marks.messageThread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    marks.audioThread = player.threadCpuSeconds();
    marks.blocks = player.blocksPlayed();
    return marks;
}

juce::String percent(double share)
{
    return juce::String(100.0 * share, 1) + " %";
}
} // namespace

juce::Result measureEditorLoad(const SnapshotOptions& options, EditorLoad& load, juce::Image* picture)
{
    if (! options.showSeconds.has_value())
        return juce::Result::fail("a timed run needs --show-seconds");
    const bool showEditor = options.openEditor;
    if (showEditor && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return juce::Result::fail("no display to show the editor on (run it under X, for example the Xvfb "
                                  "scripts/editor-load.sh starts)");

    SnapshotScene scene;
    if (auto result = buildScene(options, scene); result.failed())
        return result;

    std::unique_ptr<QuendaEditor> editor;
    std::unique_ptr<EditorWindow> window;
    if (showEditor)
    {
        if (auto result = openEditor(options, scene, editor); result.failed())
            return result;
        editor->timerCallback();
        if (auto result = selectRow(options, *editor); result.failed())
            return result;
        window = std::make_unique<EditorWindow>(*editor);
        window->setTopLeftPosition(0, 0);
        window->addToDesktop(juce::ComponentPeer::windowHasTitleBar
                             | juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible(true);
        if (window->getPeer() == nullptr)
            return juce::Result::fail("the editor's window could not be opened");
    }

    auto player = std::make_unique<AudioPlayer>(scene);
    Marks start;
    Marks end;
    bool finished = false;
    const auto settleMilliseconds = juce::roundToInt(settleSeconds * 1000.0);
    juce::Timer::callAfterDelay(settleMilliseconds,
                                [&]
                                {
                                    start = mark(*player);
                                    if (window != nullptr)
                                        window->counting = true;
                                });
    juce::Timer::callAfterDelay(settleMilliseconds + juce::roundToInt(*options.showSeconds * 1000.0),
                                [&]
                                {
                                    end = mark(*player);
                                    if (window != nullptr)
                                        window->counting = false;
                                    finished = true;
                                });
    while (! finished)
        juce::dispatchNextMessageOnSystemQueue(false);
    player.reset();

    load.instances = static_cast<int>(scene.processors.size());
    load.editorShown = showEditor;
    load.settleSeconds = settleSeconds;
    load.seconds = end.wall - start.wall;
    const auto share = [&load](double cpu) { return load.seconds > 0.0 ? cpu / load.seconds : 0.0; };
    load.processCpu = share(end.process - start.process);
    load.messageThreadCpu = share(end.messageThread - start.messageThread);
    load.audioThreadCpu = share(end.audioThread - start.audioThread);
    load.audioBlocks = end.blocks - start.blocks;

    if (window != nullptr)
    {
        load.framesPainted = window->frames;
        load.paintedPixels = window->pixels;
        load.editorPixels =
            static_cast<double>(window->getWidth()) * static_cast<double>(window->getHeight());
        window->removeFromDesktop();
        if (load.framesPainted == 0)
            return juce::Result::fail("the editor's window painted nothing while measured (is the display "
                                      "server drawing?)");
        if (picture != nullptr)
            *picture = editor->createComponentSnapshot(editor->getLocalBounds(), true, options.scale);
    }
    window.reset();
    editor.reset();
    return juce::Result::ok();
}

juce::String describeLoad(const EditorLoad& load)
{
    const auto others = std::max(0.0, load.processCpu - load.messageThreadCpu - load.audioThreadCpu);
    const auto realTimeBlocks = juce::roundToInt(load.seconds * sceneSampleRate / sceneBlockSize);
    juce::String text;
    text << "process CPU (all threads): " << percent(load.processCpu) << " of one core\n";
    text << "  over " << juce::String(load.seconds, 1) << " s after " << juce::String(load.settleSeconds, 1)
         << " s settling, " << load.instances << " instances, the editor "
         << (load.editorShown ? "shown in a window" : "not opened") << "\n";
    text << "  message thread " << percent(load.messageThreadCpu) << ", audio thread "
         << percent(load.audioThreadCpu) << ", other threads " << percent(others) << "\n";
    text << "  audio: " << juce::String(load.audioBlocks) << " blocks of " << sceneBlockSize << " samples at "
         << juce::roundToInt(sceneSampleRate) << " Hz in every instance (real time: " << realTimeBlocks
         << ")\n";
    if (load.editorShown)
    {
        const auto perSecond = load.seconds > 0.0 ? load.framesPainted / load.seconds : 0.0;
        const auto frameArea = load.framesPainted * load.editorPixels;
        const auto area = frameArea > 0.0 ? load.paintedPixels / frameArea : 0.0;
        text << "  frames painted: " << juce::String(perSecond, 1) << " per second, on average "
             << juce::roundToInt(100.0 * area) << " % of the editor each (bounds of the repainted region)\n";
    }
    return text;
}

} // namespace quenda::snapshot
