#pragma once

#include "engine/Delay.h"
#include "engine/Params.h"

#include <array>

namespace quenda
{

/** The imported room's place in the stereo mix. The dry ear sends are convolved with a measured
    response outside this class; here the convolved signal gets its pre-delay and wet shelves and
    is mixed with the sends by the room balance, and the result crossfades with the engine's own
    mix through a 5 ms pole while the response is switched on or off.

    prepare() sizes the pre-delay lines (the only allocation); process() allocates nothing.
*/
class ImportedRoom
{
public:
    /** The per-block values of the mix. */
    struct Settings
    {
        float dryFactor = 1.0f;
        float wetFactor = 0.0f;
        float lowShelfGainMinusOne = 0.0f;
        float highShelfGainMinusOne = 0.0f;
        float predelayMs = 0.0f;
        bool useIR = false;
    };

    /** The mix values of one block: the room balance and mix mode give the dry and wet factors
        (the wet one negated by "invert wet"), the wet shelves their gains. */
    static Settings settingsFor(const Params& params, bool useIR) noexcept;

    /** Sizes the pre-delay for 0.3 s at the sample rate, derives the shelf corners (250 Hz and
        4 kHz) and the 5 ms crossfade pole, and starts from the engine's own mix. Allocates. */
    void prepare(double sampleRate);

    /** Clears the pre-delay and the shelves; the crossfade stays where it is. */
    void reset() noexcept;

    /** Mixes one chunk in place.

        @param outL, outR      the engine's stereo mix, replaced by the crossfaded result
        @param sendL, sendR    the dry ear sends the response was convolved with
        @param wetL, wetR      the convolved sends; used as scratch
        @param responseActive  whether a response is installed, so the mix may fade to it
    */
    void process(float* outL, float* outR, const float* sendL, const float* sendR, float* wetL, float* wetR,
                 int numSamples, const Settings& settings, bool responseActive) noexcept;

    /** How far the mix has faded from the engine's room (0) to the imported one (1). */
    float getMix() const noexcept { return mix; }

private:
    double sampleRate = 48000.0;
    std::array<Delay, 2> predelay;
    std::array<float, 4> shelfState {};
    float mix = 0.0f;
    float fadeCoefficient = 0.0f;
    float lowCoefficient = 0.0f;
    float highCoefficient = 0.0f;
};

} // namespace quenda
