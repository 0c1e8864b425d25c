// Saved state and track presets: a round trip into a fresh instance, how the track name, colour,
// artwork and imported response come back, preset files, and what damaged or foreign bytes do to an
// instance (nothing, or a defined state that processes without NaN).

#include "processor/StateDocument.h"
#include "processor/TrackPreset.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace
{
using namespace quenda::harness;
using quenda::SharedScene;
namespace index = quenda::index;
namespace state = quenda::state;

/** A value other than the default for every parameter, each legal for its range and step. */
// clang-format off
const std::array<float, quenda::numParameters> trackValues {
    0.3f,   0.8f,  0.1f,  0.6f,   5.5f,  0.2f,  1.5f,  -6.5f,   // x .. gain
    3.25f,  45.0f, -20.0f, 10.0f,                               // height, yaw, pitch, roll
    3.0f,   0.0f,  0.0f,  0.0f,   0.0f,  1.0f,                 // profile, autoaim, air, distance, directivity, invertWet
    1.0f,   1.0f,  1.0f,  1.0f,   5.0f,                        // mute, solo, bypass, hidden, group
    2.5f,   7.5f,  2.75f, 35.0f, -0.2f,  2.0f,  4.5f,  -3.0f,   // micX .. wetHigh
    30.0f,  1.0f,  1.0f,  1.0f,   0.0f, -12.0f, -90.0f          // micYaw, groupLink, useIR, hoaStereo, maxRE, lfeGain, fieldYaw
};
// clang-format on

void setTrackValues(QuendaProcessor& processor)
{
    // Each index writes the matching entry of trackValues through the scene path. The array's type
    // gives it exactly numParameters entries, so it lines up row for row with quenda::specs.
    for (int i = 0; i < quenda::numParameters; ++i)
        processor.setParameterFromScene(i, trackValues[static_cast<std::size_t>(i)]);
}

/** Allowed difference after a save and restore: the value travels as text and through the range. */
float tolerance(int i)
{
    // The allowed difference scales with the parameter's span. A range from 0 to 10 allows 1e-5,
    // and a range from -90 to 90 allows 1.8e-4.
    const auto& row = quenda::specs[static_cast<std::size_t>(i)];
    return 1.0e-6f * (row.maximum - row.minimum);
}

// Compares every parameter's raw value with the expected array and skips only the indices named in
// except. The failure message carries the spec id so a wrong row can be named.
void expectValues(const QuendaProcessor& processor, const std::array<float, quenda::numParameters>& expected,
                  std::initializer_list<int> except = {})
{
    for (int i = 0; i < quenda::numParameters; ++i)
    {
        // except is searched linearly, which is enough for the one or two indices it holds, for
        // example {index::useIR} when the saved response can no longer be used.
        if (std::find(except.begin(), except.end(), i) == except.end())
        {
            EXPECT_NEAR(rawValue(processor, i), expected[static_cast<std::size_t>(i)], tolerance(i))
                << quenda::specs[static_cast<std::size_t>(i)].id;
        }
    }
}

// Takes a snapshot of all raw values. It serves as the saved reference and as the "before" picture
// that proves a refused load or damaged bytes changed nothing.
std::array<float, quenda::numParameters> valuesOf(const QuendaProcessor& processor)
{
    std::array<float, quenda::numParameters> values {};
    for (int i = 0; i < quenda::numParameters; ++i)
        values[static_cast<std::size_t>(i)] = rawValue(processor, i);
    return values;
}

// Produces the same bytes a host receives when it asks the instance for its state.
juce::MemoryBlock stateOf(QuendaProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

// Packs an XML element into the binary form getStateInformation produces, so edited documents
// reach setStateInformation exactly as host bytes would.
juce::MemoryBlock wrap(const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(xml, blob);
    return blob;
}

// The size is narrowed to int; the largest blob built here is a little over 6 MB, well inside that
// range.
void restore(QuendaProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

/** The state document of a fresh instance, edited. */
juce::MemoryBlock editedState(const std::function<void(juce::XmlElement&)>& edit)
{
    // Starting from a fresh instance's own document means the edit is the only difference from a
    // known-good state. Untouched PARAM values are then those of a fresh instance.
    QuendaProcessor source;
    const auto blob = stateOf(source);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    // Without a parseable document the test fails here and returns an empty block. A damaged-state
    // case built on it would then behave like the NoBytes row.
    if (xml == nullptr)
    {
        ADD_FAILURE() << "no state document";
        return {};
    }
    // The edit works in place on the parsed tree before it is wrapped back into binary form.
    edit(*xml);
    return wrap(*xml);
}

// Returns the first PARAM child whose id attribute matches. When none matches it records a failure
// and returns nullptr, which withParams checks before writing.
juce::XmlElement* paramElement(juce::XmlElement& xml, const char* id)
{
    // Only children tagged PARAM are searched, so an element must be found before its tag is
    // renamed.
    for (auto* child : xml.getChildWithTagNameIterator("PARAM"))
        if (child->getStringAttribute("id") == id)
            return child;
    ADD_FAILURE() << "no PARAM " << id;
    return nullptr;
}

/** The state of a track with every value changed, a name, a colour, an artwork and a response. */
struct SavedTrack
{
    // Builds one saved state in which nothing can pass by default. Every value differs from its
    // spec default, and a name, colour, artwork and imported response are set before the blob and
    // snapshot are taken.
    explicit SavedTrack(const juce::File& response)
    {
        // trackValues and quenda::specs are paired by index, so entry i is checked against the
        // default of parameter i.
        for (std::size_t i = 0; i < trackValues.size(); ++i)
            EXPECT_NE(trackValues[i], quenda::specs[i].defaultValue) << quenda::specs[i].id << " must differ";
        setTrackValues(source);
        // The name and colour live in the shared scene, keyed by instance id, not in the parameter
        // tree.
        scene().metadata(source.getInstanceId(), "Second oboe", juce::Colour(0xff2a6f9e));
        scene().setArtwork(source.getInstanceId(), 9);
        // The import must succeed before saving; otherwise the document would hold no impulse path
        // and no usable useIR to restore.
        EXPECT_TRUE(source.loadImpulse(response, true).wasOk());
        // The state is taken after the import, so the document carries the response path together
        // with useIR on.
        blob = stateOf(source);
        values = valuesOf(source);
    }

    // Members are built in declaration order before the constructor body runs, so source already
    // exists when it is configured.
    QuendaProcessor source;
    juce::MemoryBlock blob;
    std::array<float, quenda::numParameters> values {};
};

//==============================================================================
TEST(StateRoundTrip, AFreshInstanceGetsEveryValueTheTrackAndTheImpulseResponse)
{
    TemporaryDirectory directory;
    // A three-sample response is enough for the file to load as audio; its contents are not
    // checked.
    const auto response = writeImpulse(directory.file("hall.wav"), {1.0f, 0.4f, 0.2f});
    SavedTrack saved(response);
    // This first confirms that the source took every value, so a later mismatch points at the
    // round trip rather than at setup.
    expectValues(saved.source, trackValues);

    // The document carries the track properties as the scene had them.
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(saved.blob.getData(), static_cast<int>(saved.blob.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("QuendaState"));
    EXPECT_EQ(xml->getStringAttribute("trackName"), "Second oboe");
    // The colour is written as eight lower-case hex digits in ARGB order, alpha first.
    EXPECT_EQ(xml->getStringAttribute("trackColour"), "ff2a6f9e");
    EXPECT_EQ(xml->getIntAttribute("instrumentArtwork"), 9);
    EXPECT_EQ(xml->getStringAttribute("impulsePath"), response.getFullPathName());

    // A separate instance has its own instance id, so its scene entry can only get the name,
    // colour and artwork from the document.
    QuendaProcessor restored;
    restore(restored, saved.blob);
    expectValues(restored, trackValues);

    // sceneEntry is optional; the has_value check keeps the field reads below from touching an
    // empty optional.
    const auto entry = sceneEntry(restored);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Second oboe");
    EXPECT_EQ(entry->colour.getARGB(), 0xff2a6f9eu);
    EXPECT_EQ(entry->artwork, 9);
    EXPECT_EQ(restored.getImpulsePath(), response.getFullPathName());
    // useIR survives because the saved path still points at a loadable file.
    EXPECT_EQ(rawValue(restored, index::useIR), 1.0f);

    // The response itself travels too: it becomes active once the instance runs.
    prepare(restored, 48000.0, 256);
    // The response only becomes active through processing, so the instance is prepared first and
    // then run until it reports the response active.
    EXPECT_TRUE(processUntilImpulseActive(restored, 256));
}

// Four ways the file at the saved path stops being a usable response after the state was taken.
enum class ResponseFate
{
    deleted,
    notAudioAnyMore,
    threeChannels,
    nowADirectory
};

class StateWithALostResponse : public ::testing::TestWithParam<ResponseFate>
{
};

TEST_P(StateWithALostResponse, RestoresEveryValueButLeavesUseIROff)
{
    TemporaryDirectory directory;
    const auto response = writeImpulse(directory.file("hall.wav"), {1.0f, 0.4f, 0.2f});
    SavedTrack saved(response);

    // The file is altered after the blob was captured, so the document still names the same path.
    switch (GetParam())
    {
        case ResponseFate::deleted:
            ASSERT_TRUE(response.deleteFile());
            break;
        case ResponseFate::notAudioAnyMore:
            ASSERT_TRUE(response.replaceWithText("moved to the archive\n"));
            break;
        case ResponseFate::threeChannels:
            // The path still holds a readable WAV, but it now has three channels, each sample 0.1.
            writeAudioFile(response, AudioFileType::wav, 3, 48000.0, 64, 32, [](int, int) { return 0.1f; });
            break;
        case ResponseFate::nowADirectory:
            // The file is deleted first because a directory cannot be created over an existing
            // file at the same path.
            ASSERT_TRUE(response.deleteFile());
            ASSERT_TRUE(response.createDirectory());
            break;
    }

    QuendaProcessor restored;
    restore(restored, saved.blob);
    // Every parameter except useIR must still come back, so one lost file costs only the response.
    expectValues(restored, trackValues, {index::useIR});
    EXPECT_EQ(rawValue(restored, index::useIR), 0.0f);
    EXPECT_EQ(restored.getImpulsePath(), response.getFullPathName()); // the path stays in the document
    EXPECT_EQ(sceneEntry(restored)->name, "Second oboe");

    // Nothing was queued: three imports fit.
    const auto other = writeImpulse(directory.file("other.wav"), {1.0f, 0.0f});
    // The second argument differs from the true used when the response was saved. Each of the
    // three imports must report success.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(restored.loadImpulse(other, false).wasOk());
}

// The name generator turns each fate into a readable test name. "Unknown" is reached only for a
// value outside the enum.
INSTANTIATE_TEST_SUITE_P(State, StateWithALostResponse,
                         ::testing::Values(ResponseFate::deleted, ResponseFate::notAudioAnyMore,
                                           ResponseFate::threeChannels, ResponseFate::nowADirectory),
                         [](const auto& testInfo)
                         {
                             switch (testInfo.param)
                             {
                                 case ResponseFate::deleted:
                                     return "Deleted";
                                 case ResponseFate::notAudioAnyMore:
                                     return "NotAudioAnyMore";
                                 case ResponseFate::threeChannels:
                                     return "ThreeChannels";
                                 case ResponseFate::nowADirectory:
                                     return "NowADirectory";
                             }
                             return "Unknown";
                         });

// label becomes the test name; output is the main output layout set before the restore.
struct SurroundCase
{
    const char* label;
    juce::AudioChannelSet output;
};

class StateOnASurroundOutput : public ::testing::TestWithParam<SurroundCase>
{
};

// The response file is intact here, so only the output layout can be what keeps useIR off.
TEST_P(StateOnASurroundOutput, LeavesUseIROffThoughTheFileIsThere)
{
    TemporaryDirectory directory;
    const auto response = writeImpulse(directory.file("hall.wav"), {1.0f, 0.4f, 0.2f});
    SavedTrack saved(response);

    QuendaProcessor restored;
    // The input stays stereo; only the output bus differs from the layout of the saving instance.
    ASSERT_TRUE(setLayout(restored, juce::AudioChannelSet::stereo(), GetParam().output));
    restore(restored, saved.blob);
    // This confirms the file still exists at restore time, so the off useIR cannot come from a
    // missing file.
    ASSERT_TRUE(response.existsAsFile());
    expectValues(restored, trackValues, {index::useIR});
    EXPECT_EQ(rawValue(restored, index::useIR), 0.0f);
    EXPECT_EQ(restored.getImpulsePath(), response.getFullPathName());
}

INSTANTIATE_TEST_SUITE_P(
    State, StateOnASurroundOutput,
    ::testing::Values(SurroundCase {"FivePointOne", juce::AudioChannelSet::create5point1()},
                      SurroundCase {"ThirdOrderAmbisonics", juce::AudioChannelSet::ambisonic(3)}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The source saves useIR on without ever importing a response, so its document has no usable path.
TEST(StateRoundTrip, AStateWithoutAResponseSwitchesUseIROff)
{
    // useIR saved on but no path: nothing to use.
    QuendaProcessor source;
    source.setParameterFromScene(index::useIR, 1.0f);
    QuendaProcessor restored;
    restore(restored, stateOf(source));
    EXPECT_EQ(rawValue(restored, index::useIR), 0.0f);
    EXPECT_TRUE(restored.getImpulsePath().isEmpty());
}

//==============================================================================
struct TrackPropertyCase
{
    // label names the row; edit is applied to the fresh document after its trackName is removed.
    const char* label;
    std::function<void(juce::XmlElement&)> edit;
    juce::String name; // empty: the restored instance keeps its default name
    // colour is the expected ARGB value; artwork is the expected index, with -1 where none should
    // be set.
    juce::uint32 colour;
    int artwork;
};

// Without this, gtest would print the raw bytes of the std::function member when a case fails.
void PrintTo(const TrackPropertyCase& c, std::ostream* os)
{
    *os << c.label;
}

class StateTrackProperties : public ::testing::TestWithParam<TrackPropertyCase>
{
};

// Each row edits a fresh document, restores it into an instance whose scene entry was set
// beforehand, and checks the resulting name, colour and artwork.
TEST_P(StateTrackProperties, ReachTheSceneWithTheirDefaultsAndClamps)
{
    const auto& c = GetParam();
    // The fresh source's own default name is taken out; rows that want a name set one.
    const auto blob = editedState(
        [&c](juce::XmlElement& xml)
        {
            // Removing trackName first means a row without a name of its own tests the
            // missing-name case, not the source's saved default.
            xml.removeAttribute("trackName");
            c.edit(xml);
        });

    QuendaProcessor restored;
    // The default name is "Track " followed by the one-based scene slot, so slot 0 gives "Track
    // 1".
    const auto defaultName = "Track " + juce::String(restored.getSceneSlot() + 1);
    // The colour 0xff010203 and artwork 4 set here appear in no expected column. Rows expecting
    // 0xffd6bc86 and -1 therefore prove that missing attributes reset these values rather than
    // leaving them.
    scene().metadata(restored.getInstanceId(), {}, juce::Colour(0xff010203));
    scene().setArtwork(restored.getInstanceId(), 4);

    restore(restored, blob);
    const auto entry = sceneEntry(restored);
    ASSERT_TRUE(entry.has_value());
    // An empty name in the row stands for the default, as in EmptyNameWithAColour, where an empty
    // attribute also falls back to "Track n".
    EXPECT_EQ(entry->name, c.name.isEmpty() ? defaultName : c.name);
    EXPECT_EQ(entry->colour.getARGB(), c.colour);
    EXPECT_EQ(entry->artwork, c.artwork);
}

// name is a pointer to a string literal and lives for the whole program; value is copied into the
// lambda.
auto setAttribute(const char* name, const juce::String& value)
{
    return [name, value](juce::XmlElement& xml) { xml.setAttribute(name, value); };
}

// The names are copied into juce::Strings because the array behind an initializer_list ends with
// the call that created it.
auto removeAttributes(std::initializer_list<const char*> names)
{
    std::vector<juce::String> list(names.begin(), names.end());
    return [list](juce::XmlElement& xml)
    {
        for (const auto& name : list)
            xml.removeAttribute(name);
    };
}

// The fold expression applies the edits left to right, so a later edit overrides an earlier one on
// the same attribute.
template <typename... Edits>
std::function<void(juce::XmlElement&)> all(Edits... edits)
{
    return [=](juce::XmlElement& xml) { (edits(xml), ...); };
}

// clang-format off
const TrackPropertyCase trackPropertyCases[] {
    {"NoNameNoColourNoArtwork",  removeAttributes({"trackName", "trackColour", "instrumentArtwork"}), {},       0xffd6bc86, -1},
    {"EmptyNameWithAColour",     all(setAttribute("trackName", ""), setAttribute("trackColour", "ff445566")),  {}, 0xff445566, -1},
    {"NameWithoutColour",        all(setAttribute("trackName", "Harp"), removeAttributes({"trackColour"})), "Harp", 0xffd6bc86, -1},
    {"LongNameIsCut",            setAttribute("trackName", repeated("0123456789", 7)),  repeated("0123456789", 6) + "0123",
                                                                                                            0xffd6bc86, -1},
    {"UpperCaseColour",          setAttribute("trackColour", "FF00AA11"),                   {},             0xff00aa11, -1},
    {"Artwork99",                setAttribute("instrumentArtwork", "99"),                   {},             0xffd6bc86, 15},
    {"Artwork16",                setAttribute("instrumentArtwork", "16"),                   {},             0xffd6bc86, 15},
    {"Artwork15",                setAttribute("instrumentArtwork", "15"),                   {},             0xffd6bc86, 15},
    {"Artwork7",                 setAttribute("instrumentArtwork", "7"),                    {},             0xffd6bc86, 7},
    {"Artwork0",                 setAttribute("instrumentArtwork", "0"),                    {},             0xffd6bc86, 0},
    {"ArtworkMinus5",            setAttribute("instrumentArtwork", "-5"),                   {},             0xffd6bc86, -1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(State, StateTrackProperties, ::testing::ValuesIn(trackPropertyCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

//==============================================================================
TEST(TrackPreset, FileNamesGetTheQuendaExtension)
{
    // Only computed paths are compared; the test never creates anything under this folder.
    const juce::File folder("/tmp/presets");
    // In the rows below, .xml is replaced, a bare name gains .quenda, and .quenda is kept. Only
    // the last extension changes, as in desk.2, and an upper-case extension is lower-cased while
    // the stem keeps its case.
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] {{"strings.xml", "strings.quenda"},
               {"strings", "strings.quenda"},
               {"strings.quenda", "strings.quenda"},
               {"desk.2.xml", "desk.2.quenda"},
               {"Strings.QUENDA", "Strings.quenda"}};

    for (const auto& c : cases)
        EXPECT_EQ(state::presetFileFor(folder.getChildFile(c.chosen)).getFullPathName(),
                  folder.getChildFile(c.written).getFullPathName())
            << c.chosen;
}

// A preset file is a plain XML text of the same document. The root element, not the file's
// extension, decides whether a file can be loaded.
TEST(TrackPreset, SavedAsXmlTextAndLoadedIntoAnotherInstance)
{
    TemporaryDirectory directory;
    const auto response = writeImpulse(directory.file("hall.wav"), {1.0f, 0.4f, 0.2f});
    SavedTrack saved(response);

    juce::File written;
    // Asked for oboe.xml, savePreset writes oboe.quenda and reports the real file through its
    // third argument.
    ASSERT_TRUE(state::savePreset(saved.source, directory.file("oboe.xml"), &written).wasOk());
    EXPECT_EQ(written, directory.file("oboe.quenda"));
    EXPECT_TRUE(written.existsAsFile());
    // Nothing is written under the name the user chose when its extension is replaced.
    EXPECT_FALSE(directory.file("oboe.xml").exists());

    const auto text = written.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml")) << text.substring(0, 60);
    // The encoding check reads only the XML declaration, the text before the first "?>".
    EXPECT_TRUE(text.upToFirstOccurrenceOf("?>", false, false).contains("UTF-8"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("QuendaState"));
    // The root holds exactly one child per parameter. The track properties travel as attributes,
    // not as elements.
    EXPECT_EQ(xml->getNumChildElements(), quenda::numParameters);
    EXPECT_EQ(xml->getStringAttribute("trackName"), "Second oboe");

    // Any extension loads as long as the root element is right.
    for (const auto& file : {written, directory.file("copy.txt")})
    {
        if (file != written)
        {
            ASSERT_TRUE(written.copyFileTo(file));
        }
        QuendaProcessor restored;
        ASSERT_TRUE(state::loadPreset(restored, file).wasOk()) << file.getFileName();
        expectValues(restored, trackValues);
        EXPECT_EQ(sceneEntry(restored)->name, "Second oboe");
        EXPECT_EQ(sceneEntry(restored)->colour.getARGB(), 0xff2a6f9eu);
        EXPECT_EQ(sceneEntry(restored)->artwork, 9);
        EXPECT_EQ(restored.getImpulsePath(), response.getFullPathName());
    }
}

// Names the three forms a state leaves the instance in: host bytes, preset text and preset file.
// Each must carry the scene's track properties.
TEST(TrackPreset, SavedFormsCarryTheSceneTrackPropertiesAndLeaveTheLiveTreeAlone)
{
    TemporaryDirectory directory;
    QuendaProcessor processor;
    scene().metadata(processor.getInstanceId(), "Celesta", juce::Colour(0xff778899));
    scene().setArtwork(processor.getInstanceId(), 12);

    // The properties are read through the state constants, so a renamed attribute fails all three
    // forms together.
    const auto expectTrackProperties = [](const juce::XmlElement& saved, const char* form)
    {
        EXPECT_EQ(saved.getStringAttribute(state::trackName), "Celesta") << form;
        EXPECT_EQ(saved.getStringAttribute(state::trackColour), "ff778899") << form;
        EXPECT_EQ(saved.getIntAttribute(state::instrumentArtwork), 12) << form;
    };

    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    const auto fromHost =
        juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    ASSERT_NE(fromHost, nullptr);
    expectTrackProperties(*fromHost, "host state");

    // presetText is the XML of the preset as a string; it is parsed back here rather than compared
    // as text.
    const auto fromPreset = juce::parseXML(state::presetText(processor));
    ASSERT_NE(fromPreset, nullptr);
    expectTrackProperties(*fromPreset, "preset text");

    // Saving happens on host threads while the editor reads the live tree on the message thread,
    // so the saved forms are built on a copy.
    EXPECT_TRUE(state::savePreset(processor, juce::File()).wasOk());
    // After all three saves the live tree has none of the track property keys, so they were added
    // to a copy only.
    const auto& tree = processor.getValueTreeState().state;
    EXPECT_FALSE(tree.hasProperty(state::trackName));
    EXPECT_FALSE(tree.hasProperty(state::trackColour));
    EXPECT_FALSE(tree.hasProperty(state::instrumentArtwork));
    EXPECT_EQ(directory.get().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

// Files a preset load must refuse, ranging from unreadable paths to well-formed XML with the wrong
// shape.
enum class PresetFile
{
    notXml,
    otherRoot,
    empty,
    missingFile,
    directory,
    fifo,
    deeplyNested
};

class TrackPresetRefused : public ::testing::TestWithParam<PresetFile>
{
};

TEST_P(TrackPresetRefused, ChangesNothing)
{
    TemporaryDirectory directory;
    auto file = directory.file("preset.quenda");
    switch (GetParam())
    {
        case PresetFile::notXml:
            // The text mentions the root name but is not XML at all.
            file.replaceWithText("QuendaState: x = 1\n");
            break;
        case PresetFile::otherRoot:
            // The XML is well formed and has a PARAM for x, but the root element is foreign, so
            // nothing of it may be taken.
            file.replaceWithText("<?xml version=\"1.0\"?>\n<Orchestra trackName=\"Intruder\">"
                                 "<PARAM id=\"x\" value=\"1\"/></Orchestra>\n");
            break;
        case PresetFile::empty:
            file.create();
            break;
        // Nothing is created, so the path does not exist when the load runs.
        case PresetFile::missingFile:
            break;
        case PresetFile::directory:
            file.createDirectory();
            break;
        case PresetFile::fifo:
            // Opening a FIFO for reading blocks until a writer appears, and none ever does here.
            // The load has to be refused without waiting on one.
            ASSERT_EQ(mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
            break;
        case PresetFile::deeplyNested:
            // The right root and a valid PARAM sit behind 5000 levels of nesting. The whole file
            // must still be refused, not partly applied.
            file.replaceWithText("<QuendaState trackName=\"Intruder\">" + repeated("<a>", 5000)
                                 + repeated("</a>", 5000) + "<PARAM id=\"x\" value=\"1\"/></QuendaState>");
            break;
    }

    QuendaProcessor processor;
    // The x value and the name and colour set here differ from a fresh instance. A load that
    // touched anything would therefore show up in the checks below.
    processor.setParameterFromScene(index::x, 0.25f);
    scene().metadata(processor.getInstanceId(), "Keeps", juce::Colour(0xff123123));
    const auto before = valuesOf(processor);

    EXPECT_TRUE(state::loadPreset(processor, file).failed());
    expectValues(processor, before);
    EXPECT_EQ(sceneEntry(processor)->name, "Keeps");
    EXPECT_EQ(sceneEntry(processor)->colour.getARGB(), 0xff123123u);
    // No response was ever imported, so a refused load also leaves the impulse path empty.
    EXPECT_TRUE(processor.getImpulsePath().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(State, TrackPresetRefused,
                         ::testing::Values(PresetFile::notXml, PresetFile::otherRoot, PresetFile::empty,
                                           PresetFile::missingFile, PresetFile::directory, PresetFile::fifo,
                                           PresetFile::deeplyNested),
                         [](const auto& testInfo)
                         {
                             switch (testInfo.param)
                             {
                                 case PresetFile::notXml:
                                     return "NotXml";
                                 case PresetFile::otherRoot:
                                     return "OtherRoot";
                                 case PresetFile::empty:
                                     return "Empty";
                                 case PresetFile::missingFile:
                                     return "Missing";
                                 case PresetFile::directory:
                                     return "Directory";
                                 case PresetFile::fifo:
                                     return "Fifo";
                                 case PresetFile::deeplyNested:
                                     return "DeeplyNested";
                             }
                             return "Unknown";
                         });

//==============================================================================
// Whatever bytes a host hands back, the instance ends in a defined state: either unchanged, or
// restored with every value finite and inside its range, and it processes audio without NaN.

enum class Outcome
{
    unchanged,
    restored
};

// bytes is a function so each document is built when its test runs, not during static
// initialisation. expected maps a parameter index to its value after a restore.
struct DamagedCase
{
    const char* label;
    std::function<juce::MemoryBlock()> bytes;
    Outcome outcome;
    std::map<int, float> expected; // restored values worked out from the ranges and defaults
};

// Prints the label instead of the bytes of the std::function member.
void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.label;
}

// Writes the eight-byte prefix of the binary XML form: the magic word the reader looks for, then
// the length of the text that follows.
juce::MemoryBlock header(juce::uint32 length)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(length));
    return block;
}

// Seeded, so every run feeds the same bytes and a failure can be repeated.
juce::MemoryBlock randomBytes(int count, juce::int64 seed)
{
    juce::Random random(seed);
    juce::MemoryBlock block(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        static_cast<char*>(block.getData())[i] = static_cast<char>(random.nextInt(256));
    return block;
}

// The count is clamped to the blob's size, so asking for more than exists returns the whole blob.
juce::MemoryBlock firstBytes(const juce::MemoryBlock& blob, std::size_t count)
{
    return juce::MemoryBlock(blob.getData(), std::min(count, blob.getSize()));
}

// Sets the value attribute of each named PARAM in a fresh document. An unknown id records a
// failure and is skipped.
juce::MemoryBlock withParams(std::initializer_list<std::pair<const char*, const char*>> values)
{
    return editedState(
        [values](juce::XmlElement& xml)
        {
            for (const auto& [id, value] : values)
                if (auto* param = paramElement(xml, id))
                    param->setAttribute("value", value);
        });
}

class DamagedState : public ::testing::TestWithParam<DamagedCase>
{
};

// Whatever the bytes, each value must end finite and inside its range. Unchanged rows must also
// keep every value and the scene entry, and the instance must then produce finite, non-silent
// audio.
TEST_P(DamagedState, LeavesADefinedInstanceThatProcessesWithoutNaN)
{
    const auto& c = GetParam();
    const auto bytes = c.bytes();

    QuendaProcessor processor;
    setTrackValues(processor);
    processor.setParameterFromScene(index::mute, 0.0f);
    processor.setParameterFromScene(index::bypass, 0.0f);
    // A distinct name and colour show whether a refused document left the scene entry alone.
    scene().metadata(processor.getInstanceId(), "Before", juce::Colour(0xff0f0f0f));
    const auto before = valuesOf(processor);

    // An empty block passes size 0, so the instance sees no bytes at all.
    processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));

    // The range check runs for both outcomes, so a restored document with wild numbers must come
    // back clamped or replaced.
    for (int i = 0; i < quenda::numParameters; ++i)
    {
        const auto& row = quenda::specs[static_cast<std::size_t>(i)];
        const float value = rawValue(processor, i);
        EXPECT_TRUE(std::isfinite(value)) << row.id;
        EXPECT_GE(value, row.minimum) << row.id;
        EXPECT_LE(value, row.maximum) << row.id;
    }

    if (c.outcome == Outcome::unchanged)
    {
        expectValues(processor, before);
        EXPECT_EQ(sceneEntry(processor)->name, "Before");
        EXPECT_EQ(sceneEntry(processor)->colour.getARGB(), 0xff0f0f0fu);
    }
    // Only the listed parameters are checked against exact values. The others in a restored case
    // need only pass the range check above.
    for (const auto& [i, value] : c.expected)
        EXPECT_NEAR(rawValue(processor, i), value, tolerance(i))
            << quenda::specs[static_cast<std::size_t>(i)].id;

    // Unmuted and processed, nothing non-finite comes out.
    processor.setParameterFromScene(index::mute, 0.0f);
    processor.setParameterFromScene(index::bypass, 0.0f);
    processor.setParameterFromScene(index::solo, 0.0f);
    prepare(processor, 48000.0, 256);
    juce::Random random(5);
    float energy = 0.0f;
    // 40 blocks of 256 give 10240 samples, about 0.21 s at 48 kHz, for the output to become
    // audible.
    for (int block = 0; block < 40; ++block)
    {
        const auto output = processCopy(processor, noise(2, 256, random));
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(std::isfinite(output.getSample(ch, i))) << "block " << block;
        // Energy sums only channel 0's peak per block, while the finite check covers every
        // channel.
        energy += output.getMagnitude(0, 0, 256);
    }
    // A positive sum shows the restored instance still passes sound rather than settling into
    // silence.
    EXPECT_GT(energy, 0.0f);
}

// x is set to -0.9 so a document that is still read after damage can be recognised by that value.
juce::MemoryBlock validState()
{
    QuendaProcessor source;
    source.setParameterFromScene(index::x, -0.9f);
    return stateOf(source);
}

// "programme notes " is 16 characters, so 16 × 262144 = 4,194,304 bytes of attribute text sit
// beside a valid x of 0.9.
juce::MemoryBlock hugeValidState()
{
    return editedState(
        [](juce::XmlElement& xml)
        {
            // The attribute name is unknown to the state document and must simply be ignored.
            xml.setAttribute("notes", juce::String::repeatedString("programme notes ", 256 * 1024)); // 4 MB
            if (auto* param = paramElement(xml, "x"))
                param->setAttribute("value", 0.9);
        });
}

// The header's length matches the 6,291,456 random bytes behind it exactly. Only the content, not
// the framing, is bad.
juce::MemoryBlock junkBehindTheHeader()
{
    auto block = header(6 * 1024 * 1024);
    block.append(randomBytes(6 * 1024 * 1024, 99).getData(), 6 * 1024 * 1024);
    return block;
}

juce::MemoryBlock foreignRoot()
{
    // The XML is well formed and wrapped correctly; only the root name differs from QuendaState.
    return wrap(
        *juce::parseXML("<Orchestra trackName=\"Intruder\"><PARAM id=\"x\" value=\"1\"/></Orchestra>"));
}

juce::MemoryBlock deeplyNested()
{
    // The QuendaState root and a valid PARAM for x sit behind 5000 levels of nesting, so a partial
    // read would show up as x = 1.
    const auto text = "<QuendaState trackName=\"Intruder\">" + repeated("<a>", 5000) + repeated("</a>", 5000)
                      + "<PARAM id=\"x\" value=\"1\"/></QuendaState>";
    // The length counts the terminating zero byte, which is appended with the text.
    auto block = header(static_cast<juce::uint32>(text.getNumBytesAsUTF8() + 1));
    block.append(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return block;
}

using namespace quenda::index; // the expectations name parameters by identifier

// clang-format off
const DamagedCase damagedCases[] {
    {"NoBytes",                 [] { return juce::MemoryBlock(); },                    Outcome::unchanged, {}},
    {"OnlyTheHeader",           [] { return header(0); },                              Outcome::unchanged, {}},
    {"TruncatedToHalf",         [] { auto b = validState(); return firstBytes(b, b.getSize() / 2); },
                                                                                       Outcome::unchanged, {}},
    {"LastTagCut",              [] { auto b = validState(); return firstBytes(b, b.getSize() - 20); },
                                                                                       Outcome::unchanged, {}},
    {"RandomBytes",             [] { return randomBytes(4096, 7); },                   Outcome::unchanged, {}},
    {"MegabytesOfJunkAfterTheMagicNumber", junkBehindTheHeader,                        Outcome::unchanged, {}},
    {"ForeignRootElement",      foreignRoot,                                           Outcome::unchanged, {}},
    {"AbsurdlyDeepNesting",     deeplyNested,                                          Outcome::unchanged, {}},
    {"LengthFieldPastTheEnd",   [] { auto b = validState();
                                     // Index 1 of the block as uint32 covers bytes 4 to 7, the
                                     // length field after the magic word. Claiming 0x7fffffff
                                     // bytes while the real text is far shorter, the row still
                                     // expects x = -0.9, so the reader must use only the bytes
                                     // present.
                                     static_cast<juce::uint32*>(b.getData())[1] = 0x7fffffff; return b; },
                                                                                       Outcome::restored, {{x, -0.9f}}},
    {"MegabytesOfValidState",   hugeValidState,                                        Outcome::restored, {{x, 0.9f}}},
    {"ValuesOutOfRange",        [] { return withParams({{"x", "5"}, {"gain", "-100"}, {"group", "40"}, {"mode", "1.6"},
                                                        {"decay", "0"}, {"lfeGain", "10"}}); },
                                Outcome::restored, {{x, 1.0f}, {gain, -24.0f}, {group, 16.0f}, {mode, 2.0f},
                                                    {decay, 0.3f}, {lfeGain, 0.0f}}},
    {"NonFiniteValues",         [] { return withParams({{"x", "nan"}, {"decay", "inf"}, {"gain", "-inf"},
                                                        {"width", "1e39"}, {"micY", "-1e39"}, {"wet", "NaN"}}); },
                                Outcome::restored, {{x, -0.65f}, {decay, 2.2f}, {gain, 0.0f}, {width, 0.65f},
                                                    {micY, 0.0f}, {wet, 0.35f}}},
    {"AbsurdNumberTexts",       [] { return editedState([](juce::XmlElement& xml) {
                                         // Text too large for a float is treated like a non-finite
                                         // value. x ends at -0.65, as in the NonFiniteValues row,
                                         // not at the maximum of 1 that the ValuesOutOfRange row
                                         // clamps to.
                                         paramElement(xml, "x")->setAttribute("value", "1e99999999999");
                                         // The exponent underflows, so depth is read as 0.
                                         paramElement(xml, "depth")->setAttribute("value", "0.5e-99999999999");
                                         // 400 nines overflow a float; gain ends at 0, the same
                                         // value the -inf row gives it.
                                         paramElement(xml, "gain")->setAttribute("value", juce::String::repeatedString("9", 400));
                                         auto* width = paramElement(xml, "width"); // read by its id, whatever its tag
                                         width->setAttribute("value", "0.6E99761581421");
                                         // The tag is renamed only after the value is set, because
                                         // paramElement searches PARAM children alone.
                                         width->setTagName("NOTAPARAM");
                                         // Forty nines do not fit an int. Like the 40-digit colour
                                         // below, this must not disturb the parameter values; only
                                         // those values are checked.
                                         xml.setAttribute("instrumentArtwork", juce::String::repeatedString("9", 40));
                                         xml.setAttribute("trackColour", juce::String::repeatedString("f", 40)); }); },
                                Outcome::restored, {{x, -0.65f}, {depth, 0.0f}, {gain, 0.0f}, {width, 0.65f}}},
    {"WrongAttributeTypes",     [] { return editedState([](juce::XmlElement& xml) {
                                         // Text with no number in it; no exact value is expected
                                         // for depth, only the range check.
                                         paramElement(xml, "depth")->setAttribute("value", "far away");
                                         paramElement(xml, "height")->removeAttribute("value");
                                         // With a numeric id, yaw no longer matches its
                                         // parameter's id, so its element is effectively missing.
                                         paramElement(xml, "yaw")->setAttribute("id", 42);
                                         xml.setAttribute("instrumentArtwork", "a violin");
                                         xml.setAttribute("trackColour", "not a colour");
                                         // useIR saved on with a relative path that names no
                                         // loaded response; the row expects useIR to come back
                                         // off.
                                         paramElement(xml, "useIR")->setAttribute("value", 1);
                                         xml.setAttribute("impulsePath", "relative/room.wav"); }); },
                                Outcome::restored, {{useIR, 0.0f}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(State, DamagedState, ::testing::ValuesIn(damagedCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

} // namespace
