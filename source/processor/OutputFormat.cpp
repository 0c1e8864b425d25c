/*
 * Maps the plug-in's output channel sets to loudspeaker directions for the ambisonic decoder.
 * supportedOutputSets lists the eight accepted layouts, and supportedOutput checks a set against
 * that list. speakersFor walks a set's channels in order and asks speakerFor for each channel's
 * azimuth, elevation and LFE flag, which come from one fixed table and are converted to radians.
 */
#include "processor/OutputFormat.h"

#include "engine/DspMath.h"

namespace quenda
{

std::array<juce::AudioChannelSet, 8> supportedOutputSets()
{
    return {juce::AudioChannelSet::stereo(),
            juce::AudioChannelSet::create5point1(),
            juce::AudioChannelSet::create7point1(),
            juce::AudioChannelSet::create5point1point4(),
            juce::AudioChannelSet::create7point1point4(),
            juce::AudioChannelSet::create7point1point6(),
            juce::AudioChannelSet::create9point1point6(),
            juce::AudioChannelSet::ambisonic(3)};
}

// Linear scan over the eight accepted sets; the first equal one ends it.
bool supportedOutput(const juce::AudioChannelSet& set)
{
    for (const auto& supported : supportedOutputSets())
        if (set == supported)
            return true;
    return false;
}

hoa::Speaker speakerFor(juce::AudioChannelSet::ChannelType type)
{
    using Set = juce::AudioChannelSet;

    struct Entry
    {
        Set::ChannelType type;
        float azimuthDegrees;
        float elevationDegrees;
        bool lfe;
    };

    // Angles are in degrees, with left-side channels at positive azimuth and height channels at
    // positive elevation. Only LFE carries the LFE flag.
    static constexpr Entry table[] {
        {Set::left, 30.0f, 0.0f, false},
        {Set::right, -30.0f, 0.0f, false},
        {Set::centre, 0.0f, 0.0f, false},
        {Set::LFE, 0.0f, 0.0f, true},
        {Set::leftSurround, 110.0f, 0.0f, false},
        {Set::rightSurround, -110.0f, 0.0f, false},
        {Set::leftCentre, 15.0f, 0.0f, false},
        {Set::rightCentre, -15.0f, 0.0f, false},
        {Set::centreSurround, 180.0f, 0.0f, false},
        {Set::leftSurroundSide, 90.0f, 0.0f, false},
        {Set::rightSurroundSide, -90.0f, 0.0f, false},
        {Set::topMiddle, 0.0f, 90.0f, false},
        {Set::topFrontLeft, 45.0f, 45.0f, false},
        {Set::topFrontCentre, 0.0f, 45.0f, false},
        {Set::topFrontRight, -45.0f, 45.0f, false},
        {Set::topRearLeft, 135.0f, 45.0f, false},
        {Set::topRearCentre, 180.0f, 45.0f, false},
        {Set::topRearRight, -135.0f, 45.0f, false},
        {Set::leftSurroundRear, 150.0f, 0.0f, false},
        {Set::rightSurroundRear, -150.0f, 0.0f, false},
        {Set::wideLeft, 60.0f, 0.0f, false},
        {Set::wideRight, -60.0f, 0.0f, false},
        {Set::topSideLeft, 90.0f, 45.0f, false},
        {Set::topSideRight, -90.0f, 45.0f, false},
    };

    constexpr float degToRad = degreesToRadians;
    for (const auto& entry : table)
        if (entry.type == type)
            return {entry.azimuthDegrees * degToRad, entry.elevationDegrees * degToRad, entry.lfe};
    // A type missing from the table, such as an ambisonic ACN channel of the AmbiX set, gets a
    // default-constructed speaker.
    return {};
}

std::array<hoa::Speaker, hoa::maxSpeakers> speakersFor(const juce::AudioChannelSet& set)
{
    std::array<hoa::Speaker, hoa::maxSpeakers> speakers {};
    // Channels past maxSpeakers are dropped. The unused tail keeps its value-initialised entries:
    // a 7.1.4 set fills entries 0 to 11 and leaves the rest zero.
    const int count = std::min(set.size(), hoa::maxSpeakers);
    for (int i = 0; i < count; ++i)
        speakers[static_cast<std::size_t>(i)] = speakerFor(set.getTypeOfChannel(i));
    return speakers;
}

} // namespace quenda
