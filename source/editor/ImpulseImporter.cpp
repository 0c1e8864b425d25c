/*
 * Runs import work on a worker thread and hands its outcome to done on the message thread.
 * readAndPrepare is one such work function: it refuses a non-stereo output, then reads and
 * prepares the file.
 */
#include "editor/ImpulseImporter.h"

namespace quenda::editor
{

ImpulseImporter::~ImpulseImporter()
{
    if (worker.joinable())
        worker.join();
}

void ImpulseImporter::start(std::function<std::shared_ptr<ImportOutcome>()> work,
                            std::function<void(std::shared_ptr<ImportOutcome>)> done)
{
    // Joining blocks the caller until an earlier import ends, so only one worker exists and the
    // thread object can be reassigned.
    if (worker.joinable())
        worker.join();

    worker = std::thread(
        [work = std::move(work), done = std::move(done)]
        {
            auto outcome = work();
            // done and the shared outcome are copied into the posted call, so both outlive this
            // worker's lambda.
            juce::MessageManager::callAsync([done, outcome] { done(outcome); });
        });
}

std::shared_ptr<ImportOutcome> ImpulseImporter::readAndPrepare(QuendaProcessor& processor,
                                                               const juce::File& file)
{
    auto outcome = std::make_shared<ImportOutcome>();
    if (processor.getTotalNumOutputChannels() != 2)
    {
        outcome->result = juce::Result::fail(QuendaProcessor::stereoOnlyMessage);
        return outcome;
    }

    quenda::ImpulseResponse response;
    outcome->result = quenda::readImpulseResponse(file, response);
    if (outcome->result.wasOk())
        outcome->prepared = processor.prepareImpulse(response);
    return outcome;
}

} // namespace quenda::editor
