// What the open editor costs per 30 Hz refresh: the tick itself (a snapshot of the scene, the
// inspector) and the painting, of the whole window or of the parts a refresh marks as changed,
// with a dozen further tracks in the scene.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

void editorRefresh(benchmark::State& state, int paintWhat)
{
    std::vector<std::unique_ptr<QuendaProcessor>> tracks;
    for (int i = 0; i < 13; ++i)
    {
        tracks.push_back(std::make_unique<QuendaProcessor>());
        auto& track = *tracks.back();
        track.setParameterFromScene(quenda::index::x, -0.9f + 0.15f * static_cast<float>(i));
        track.setParameterFromScene(quenda::index::depth, 0.1f + 0.06f * static_cast<float>(i));
        track.setRateAndBufferSizeDetails(48000.0, 512);
        track.prepareToPlay(48000.0, 512);
    }

    std::unique_ptr<juce::AudioProcessorEditor> window(tracks.front()->createEditor());
    auto& editor = dynamic_cast<QuendaEditor&>(*window);
    editor.stopTimer();
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        editor.timerCallback();
        juce::Graphics g(image);
        if (paintWhat == 2)
            continue;
        if (paintWhat == 1)
        {
            for (const auto& area : editor.changingParts())
            {
                juce::Graphics::ScopedSaveState clip(g);
                g.reduceClipRegion(area);
                editor.paintEntireComponent(g, true);
            }
        }
        else
        {
            editor.paintEntireComponent(g, true);
        }
        benchmark::DoNotOptimize(image.getPixelAt(600, 400));
    }

    // The share of one core a refresh 30 times a second takes.
    state.counters["core_percent_at_30Hz"] = benchmark::Counter(
        1.0 / 3000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(editorRefresh, wholeWindow, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(editorRefresh, changingParts, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(editorRefresh, tickOnly, 2)->Unit(benchmark::kMillisecond);
