#pragma once

#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>
#include <thread>

namespace quenda::editor
{

/** What an import produced: the processor's verdict and, when it was read, the prepared response
    ready to install. */
struct ImportOutcome
{
    juce::Result result = juce::Result::ok();
    QuendaProcessor::PreparedImpulse prepared;
};

/** Runs an impulse import's reading and loading on a worker thread and hands the outcome to the
    message thread, so a long room never freezes the window. Destroying the importer waits for a
    worker that is still running. */
class ImpulseImporter
{
public:
    ImpulseImporter() = default;
    ~ImpulseImporter();

    /** Starts work on a worker thread; done receives its outcome later on the message thread. */
    void start(std::function<std::shared_ptr<ImportOutcome>()> work,
               std::function<void(std::shared_ptr<ImportOutcome>)> done);

    /** Reads a response file and loads it for the processor: the work of an editor's import. */
    static std::shared_ptr<ImportOutcome> readAndPrepare(QuendaProcessor& processor, const juce::File& file);

private:
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE(ImpulseImporter)
};

} // namespace quenda::editor
