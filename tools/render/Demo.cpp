/*
 * Synthesizes a short orchestral demo in memory: a four-chord progression played by eleven
 * additive-synthesis voices and one struck timpani, each on its own mono track. The note helpers
 * (sustainedChords, melody, arpeggio) build note lists in beats from chordTone, and renderVoice
 * and renderTimpani add those notes into a track's buffer, turning beats into samples through
 * beatSeconds. demoSeats turns the seatRows table into parameter settings. makeDemoJob pairs seat
 * s with voice s, so the voice list and the seat table must stay in the same order, with the
 * timpani last.
 */
#include "Demo.h"

#include "engine/DspMath.h"

#include <cmath>
#include <random>

namespace quenda::render
{

namespace
{
constexpr double beatSeconds = 0.625; // 96 beats per minute
// Four chords of four beats give a 16-beat progression, 16 × 0.625 = 10 s, which makeDemoJob
// extends by one second to size every track.
constexpr int beatsPerChord = 4;

/** A note: start and length in beats, MIDI pitch, level. */
struct Note
{
    double start;
    double length;
    int pitch;
    float level;
};

/** Harmonic recipe of a voice: relative amplitudes of the first harmonics, vibrato, breath noise
    and envelope times. */
struct Timbre
{
    std::vector<float> harmonics;
    double attack;
    double release;
    double vibratoDepth; // fraction of the frequency
    double vibratoRate;  // Hz
    float breath;        // share of filtered noise
};

// Equal temperament with MIDI 69 at 440 Hz; for example, pitch 74 gives 440 · 2^(5/12) ≈ 587.3 Hz.
double frequencyOf(int pitch)
{
    return 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
}

// Chords of the progression (D major: I vi IV V), as MIDI pitches of the root in octave 3.
const int chordRoots[4] {50, 47, 43, 45};
// Only the second chord is minor, so chordTone gives it a third of 3 semitones instead of 4.
const bool chordMinor[4] {false, true, false, false};

// Degrees wrap modulo 3, and every three degrees add an octave. For example, chordTone(1, 4, 0) is
// 47 + 3 + 12 = 62: chord 1 is minor, and degree 4 is its third one octave up.
int chordTone(int chord, int degree, int octaveShift)
{
    // degree 0 root, 1 third, 2 fifth; higher degrees wrap into the next octave
    const int third = chordMinor[chord] ? 3 : 4;
    const int steps[3] {0, third, 7};
    return chordRoots[chord] + steps[degree % 3] + 12 * (degree / 3) + 12 * octaveShift;
}

// Adds each note into channel 0 and never overwrites, so the buffer must start cleared. A note
// sounds from its start for its held length plus the release time, clipped at the buffer end. The
// envelope rises linearly over the attack, then decays with time constant 0.3 × release once the
// held length ends, down to e^(-1/0.3) ≈ 0.036 when the release time runs out.
void renderVoice(juce::AudioBuffer<float>& out, double sampleRate, const Timbre& timbre,
                 const std::vector<Note>& notes, unsigned seed)
{
    // A fixed seed makes the breath noise the same on every run; makeDemoJob passes each voice its
    // own seed.
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float noiseState = 0.0f;

    auto* data = out.getWritePointer(0);
    const int length = out.getNumSamples();

    for (const auto& note : notes)
    {
        const auto start = static_cast<int>(note.start * beatSeconds * sampleRate);
        const double seconds = note.length * beatSeconds;
        const auto end = std::min(
            length, static_cast<int>((note.start * beatSeconds + seconds + timbre.release) * sampleRate));
        const double frequency = frequencyOf(note.pitch);
        // The phase restarts at zero for each note, so notes overlapping in their release tails
        // are summed independently.
        double phase = 0.0;

        for (int i = start; i < end; ++i)
        {
            const double t = (i - start) / sampleRate;
            double envelope = std::min(1.0, t / timbre.attack);
            if (t > seconds)
                envelope *= std::exp(-(t - seconds) / (timbre.release * 0.3));

            // The vibrato depth fades in linearly over the first 0.4 s of each note.
            const double vibrato =
                1.0 + timbre.vibratoDepth * std::sin(twoPi * timbre.vibratoRate * t) * std::min(1.0, t / 0.4);
            phase += twoPi * frequency * vibrato / sampleRate;

            double tone = 0.0;
            for (std::size_t h = 0; h < timbre.harmonics.size(); ++h)
            {
                const double harmonic = static_cast<double>(h + 1);
                // Harmonics stop at 0.45 × the sample rate (21.6 kHz at 48 kHz), staying below
                // Nyquist. Because the harmonics ascend, the first one over the limit ends the
                // loop.
                if (frequency * harmonic > 0.45 * sampleRate)
                    break;
                tone += timbre.harmonics[h] * std::sin(phase * harmonic);
            }

            // A one-pole low-pass with coefficient 0.2 softens the white noise. Its state carries
            // across notes.
            noiseState += 0.2f * (noise(random) - noiseState);
            const auto sample = static_cast<float>(envelope * tone)
                                + timbre.breath * noiseState * static_cast<float>(envelope);
            // Overlapping notes and release tails sum here, scaled by each note's level.
            data[i] += note.level * sample;
        }
    }
}

// Every stroke rings for 2.5 s from its start, clipped at the buffer end. Its pitch starts 4 %
// sharp and settles with e^(-30t). The body decays with e^(-2.2t), an overtone at 1.5× the
// frequency fades faster, and a noise burst decaying with e^(-90t) marks the stick.
void renderTimpani(juce::AudioBuffer<float>& out, double sampleRate, const std::vector<Note>& notes)
{
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    auto* data = out.getWritePointer(0);
    const int length = out.getNumSamples();

    for (const auto& note : notes)
    {
        const auto start = static_cast<int>(note.start * beatSeconds * sampleRate);
        const auto end = std::min(length, start + static_cast<int>(2.5 * sampleRate));
        const double frequency = frequencyOf(note.pitch);
        double phase = 0.0;
        for (int i = start; i < end; ++i)
        {
            const double t = (i - start) / sampleRate;
            phase += twoPi * frequency * (1.0 + 0.04 * std::exp(-t * 30.0)) / sampleRate;
            const double body =
                std::exp(-t * 2.2) * (std::sin(phase) + 0.35 * std::sin(phase * 1.5) * std::exp(-t * 4.0));
            const double stick = std::exp(-t * 90.0) * noise(random);
            data[i] += note.level * static_cast<float>(body + 0.5 * stick);
        }
    }
}

// Gives one note per chord at the given degree and octave shift. Each note is held 3.9 beats, so a
// short gap comes before the next chord; degree 0 with octave 0 gives the roots 50, 47, 43, 45.
std::vector<Note> sustainedChords(int degree, int octave, float level)
{
    std::vector<Note> notes;
    for (int chord = 0; chord < 4; ++chord)
        notes.push_back(
            {chord * beatsPerChord * 1.0, beatsPerChord - 0.1, chordTone(chord, degree, octave), level});
    return notes;
}

std::vector<Note> melody()
{
    // A singing line over the progression, in quarter and half notes.
    const int pitches[] {74, 76, 78, 81, 79, 78, 76, 74, 71, 74, 76, 79, 78, 76, 73, 76};
    const double lengths[] {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1};
    std::vector<Note> notes;
    double position = 0.0;
    for (std::size_t i = 0; i < std::size(pitches); ++i)
    {
        // Each note sounds 92 % of its written length, leaving a small gap before the next note
        // starts.
        notes.push_back({position, lengths[i] * 0.92, pitches[i], 0.8f});
        position += lengths[i];
    }
    return notes;
}

// Cycles root, third, fifth, third through each chord. A step of 0.5 beats gives eight notes per
// chord and a step of 1.0 gives four; each note sounds 85 % of the step.
std::vector<Note> arpeggio(int octave, float level, double step)
{
    std::vector<Note> notes;
    const int pattern[] {0, 1, 2, 1};
    for (int chord = 0; chord < 4; ++chord)
        for (double beat = 0.0; beat < beatsPerChord - 1e-9; beat += step)
        {
            // The position in the pattern comes from the beat, so it restarts with every chord;
            // for example, step 0.5 at beat 1.5 gives index 3, the third.
            const int index = static_cast<int>(beat / step) % 4;
            notes.push_back(
                {chord * beatsPerChord + beat, step * 0.85, chordTone(chord, pattern[index], octave), level});
        }
    return notes;
}

// Makes a mono buffer of the given length, cleared to silence because the renderers add into it.
// The name also goes into extras.name, which applyTrackOptions hands to the scene.
TrackSource makeTrack(const juce::String& name, int lengthSamples, std::vector<ParameterSetting> settings)
{
    TrackSource track;
    track.name = name;
    track.audio.setSize(1, lengthSamples);
    track.audio.clear();
    track.settings = std::move(settings);
    track.extras.name = name;
    return track;
}

/** Where a demo track sits and how it radiates. */
struct SeatRow
{
    const char* name;
    float x;
    float depth;
    float height;
    float width;
    int profile;
};

/** The demo's tracks in order: strings in front from left to right, woodwinds in the middle, brass
    and timpani at the back. */
// clang-format off
constexpr SeatRow seatRows[] {
    // name          x       depth  height width profile
    {"Violins I",  -0.78f,  0.05f,  1.2f,  0.7f,  1},
    {"Violins II", -0.42f,  0.12f,  1.2f,  0.6f,  1},
    {"Violas",      0.05f,  0.12f,  1.2f,  0.55f, 1},
    {"Cellos",      0.42f,  0.1f,   1.0f,  0.6f,  2},
    {"Basses",      0.8f,   0.22f,  1.1f,  0.5f,  2},
    {"Flutes",     -0.25f,  0.42f,  1.4f,  0.3f,  1},
    {"Oboes",       0.2f,   0.42f,  1.4f,  0.3f,  2},
    {"Clarinets",  -0.3f,   0.55f,  1.5f,  0.3f,  1},
    {"Bassoons",    0.25f,  0.55f,  1.5f,  0.3f,  2},
    {"Horns",      -0.6f,   0.72f,  1.8f,  0.5f,  4},
    {"Trumpets",    0.35f,  0.82f,  2.0f,  0.35f, 3},
    {"Timpani",    -0.05f,  0.93f,  1.6f,  0.4f,  0},
};
// clang-format on

/** The timpani, the last seat, is struck rather than voiced. */
constexpr std::size_t timpaniSeat = std::size(seatRows) - 1;
} // namespace

// Writes each row's numbers as text with juce::String, the form a ParameterSetting carries, to be
// parsed back when the settings are applied. Seats come out in table order.
std::vector<DemoSeat> demoSeats()
{
    std::vector<DemoSeat> seats;
    for (const auto& row : seatRows)
        seats.push_back({row.name,
                         {{"x", juce::String(row.x)},
                          {"depth", juce::String(row.depth)},
                          {"height", juce::String(row.height)},
                          {"width", juce::String(row.width)},
                          {"profile", juce::String(row.profile)}}});
    return seats;
}

RenderJob makeDemoJob(double sampleRate)
{
    RenderJob job;
    job.sampleRate = sampleRate;
    // 2.5 s of tail covers the 2.5 s ring of a timpani stroke that lands near the end.
    job.tailSeconds = 2.5;

    // Ten seconds of progression plus one more, e.g. 11 × 48000 = 528000 samples at 48 kHz.
    const int length = static_cast<int>((4 * beatsPerChord * beatSeconds + 1.0) * sampleRate);

    // Fields in order: harmonic amplitudes, attack and release in seconds, vibrato depth and rate,
    // breath share.
    const Timbre bowed {
        {1.0f, 0.5f, 0.33f, 0.25f, 0.2f, 0.16f, 0.12f, 0.1f, 0.08f, 0.06f}, 0.12, 0.35, 0.006, 5.5, 0.01f};
    const Timbre lowBowed {{1.0f, 0.6f, 0.4f, 0.3f, 0.2f, 0.12f, 0.08f}, 0.15, 0.4, 0.004, 5.0, 0.01f};
    const Timbre flute {{1.0f, 0.12f, 0.05f, 0.02f}, 0.08, 0.2, 0.005, 5.0, 0.06f};
    const Timbre oboe {{0.5f, 0.9f, 1.0f, 0.7f, 0.5f, 0.35f, 0.25f, 0.15f}, 0.05, 0.15, 0.004, 5.5, 0.01f};
    const Timbre clarinet {{1.0f, 0.02f, 0.45f, 0.02f, 0.25f, 0.02f, 0.12f}, 0.06, 0.2, 0.0, 0.0, 0.01f};
    const Timbre bassoon {{0.7f, 1.0f, 0.6f, 0.5f, 0.3f, 0.2f}, 0.07, 0.2, 0.002, 4.5, 0.01f};
    const Timbre horn {{1.0f, 0.45f, 0.2f, 0.08f, 0.03f}, 0.18, 0.4, 0.002, 4.0, 0.0f};
    const Timbre trumpet {{1.0f, 0.85f, 0.7f, 0.55f, 0.4f, 0.3f, 0.2f, 0.12f}, 0.04, 0.2, 0.003, 5.0, 0.0f};

    /** The voice of a seat: timbre, notes and level. */
    struct Voice
    {
        const Timbre* timbre;
        std::vector<Note> notes;
        float level;
    };

    // One voice per seat before the timpani, in seat order.
    const Voice voices[] {
        {&bowed, melody(), 0.22f},
        {&bowed, sustainedChords(1, 2, 0.7f), 0.2f},
        {&bowed, sustainedChords(2, 1, 0.7f), 0.2f},
        {&lowBowed, sustainedChords(0, 0, 0.8f), 0.24f},
        {&lowBowed, sustainedChords(0, -1, 0.8f), 0.26f},
        {&flute, arpeggio(2, 0.6f, 0.5), 0.18f},
        {&oboe, sustainedChords(2, 2, 0.5f), 0.12f},
        {&clarinet, arpeggio(1, 0.6f, 1.0), 0.16f},
        {&bassoon, sustainedChords(0, 0, 0.6f), 0.14f},
        {&horn, sustainedChords(1, 1, 0.7f), 0.16f},
        {&trumpet, {{8, 2.9, 74, 0.6f}, {12, 3.5, 76, 0.7f}}, 0.12f},
    };
    // Keeps seat and voice pairing aligned: adding a seat without a voice, or the reverse, fails
    // to compile.
    static_assert(std::size(voices) == timpaniSeat, "one voice for every seat but the timpani");

    const auto seats = demoSeats();
    for (std::size_t s = 0; s < std::size(voices); ++s)
    {
        auto track = makeTrack(seats[s].name, length, seats[s].settings);
        // Seeds start at 1 and differ per voice, so no two voices share a noise sequence.
        renderVoice(track.audio, sampleRate, *voices[s].timbre, voices[s].notes,
                    static_cast<unsigned>(s + 1));
        // The voice level multiplies each note's own level, after the whole track is rendered.
        track.audio.applyGain(voices[s].level);
        job.tracks.push_back(std::move(track));
    }

    auto timpani = makeTrack(seats[timpaniSeat].name, length, seats[timpaniSeat].settings);
    // Strokes fall on the first beat of each chord, plus two more on beats 14 and 15 at the end of
    // the last chord.
    renderTimpani(timpani.audio, sampleRate,
                  {{0, 1, 38, 0.5f},
                   {4, 1, 35, 0.45f},
                   {8, 1, 31, 0.45f},
                   {12, 1, 33, 0.5f},
                   {14, 1, 33, 0.35f},
                   {15, 1, 38, 0.6f}});
    timpani.audio.applyGain(0.5f);
    job.tracks.push_back(std::move(timpani));

    return job;
}

} // namespace quenda::render
