#pragma once

#include "processor/PluginProcessor.h"

/** The tests' way into state that the processor's audio thread owns. Nothing outside the tests
    reads these: an editor or a tool reads what the processor publishes (getStatus). */
struct QuendaProcessorTestAccess
{
    /** The spatial engine. */
    static const quenda::Engine& engine(const QuendaProcessor& processor) { return processor.engine; }

    /** The decoder built for the prepared layout: index 0 plain, 1 max-rE weighted. */
    static const quenda::hoa::Decoder& decoder(const QuendaProcessor& processor, int index)
    {
        return processor.decoders[index == 0 ? 0u : 1u];
    }

    /** Loudspeaker direction of each prepared output channel. */
    static const std::array<quenda::hoa::Speaker, quenda::hoa::maxSpeakers>&
    speakers(const QuendaProcessor& processor)
    {
        return processor.speakers;
    }

    /** Channel count of the main output the processor was prepared for. */
    static int preparedOutputChannels(const QuendaProcessor& processor)
    {
        return processor.numOutputChannels;
    }

    /** Whether the prepared output is third-order ambisonics. */
    static bool isAmbisonicOutput(const QuendaProcessor& processor) { return processor.ambisonicOutput; }

    /** Whether an imported response is in use, as the audio thread sees it. */
    static bool isImpulseActive(const QuendaProcessor& processor) { return processor.impulse.isActive(); }

    /** Switches the processor to the plain per-sample path (true) that the block paths are
        checked against: the engine recomputes its derived values every sample and the output
        stage runs one sample at a time. */
    static void usePlainPath(QuendaProcessor& processor, bool plain)
    {
        processor.plainPath = plain;
        processor.engine.setDerivedValueCaching(! plain);
    }
};
