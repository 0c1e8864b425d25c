// The editor's file actions, run as their dialogs' completions run them: "Save track" asks before
// replacing a file the save dialog did not warn about and reports a failed write; "Load track"
// refuses oversized, entity-laden and absurdly nested files and sanitises what it loads as a host
// restore does; "Load IR" says "IR loaded" only while an imported response is really in use.

#include "support/EditorHarness.h"
#include "support/TestNames.h"

#include "editor/PresetFiles.h"
#include "processor/TrackPreset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

// Tells whether a file parses as XML whose root tag is QuendaState, which is how these tests tell
// a written preset from earlier text or from nothing.
bool isPresetDocument(const juce::File& file)
{
    // juce::parseXML returns null for text that is not XML, such as "an earlier preset", so a file
    // that was never replaced yields false.
    const auto xml = juce::parseXML(file.loadFileAsString());
    return xml != nullptr && xml->hasTagName("QuendaState");
}

//==============================================================================
TEST(EditorFiles, SavingUnderANameWhoseTargetExistsAsksBeforeReplacingIt)
{
    // Choosing "Strings" with no extension makes the save target "Strings.quenda", a name the save
    // dialog never warned about because it differs from the chosen one; the assertion makes sure
    // the helper sees this case before the editor is driven.
    TemporaryDirectory directory;
    const auto existing = directory.file("Strings.quenda");
    existing.replaceWithText("an earlier preset");
    const auto chosen = directory.file("Strings");
    ASSERT_TRUE(quenda::editor::replacesUnwarnedFile(chosen));

    QuendaProcessor processor;
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);

    // The first save only asks: the earlier text stays until a button is pressed.
    view.saveTrackTo(chosen);
    EXPECT_EQ(existing.loadFileAsString(), "an earlier preset");
    EXPECT_EQ(messageBoxTexts(), juce::StringArray("Track preset. \"Strings.quenda\" already exists in \""
                                                   + directory.get().getFileName() + "\". Replace it?"));
    // Cancel closes the box and writes nothing.
    pressMessageBoxButton("Cancel");
    EXPECT_TRUE(openMessageBoxes().empty());
    EXPECT_EQ(existing.loadFileAsString(), "an earlier preset");

    // A second save asks again, so the earlier cancel was not remembered as an answer.
    view.saveTrackTo(chosen);
    ASSERT_EQ(openMessageBoxes().size(), 1u);
    pressMessageBoxButton("Replace");
    EXPECT_TRUE(openMessageBoxes().empty());
    // After Replace the preset lands under the name with the extension added, and no file under
    // the bare chosen name appears.
    EXPECT_TRUE(isPresetDocument(existing));
    EXPECT_FALSE(chosen.exists());
}

/** A save the dialog's own warning covers, or that replaces nothing: written at once. */
struct QuietSaveCase
{
    const char* name;
    // The name as returned by the dialog; written is the file the save must produce, with
    // ".quenda" added or put in place of another extension, as "Horns.xml" becoming "Horns.quenda"
    // shows.
    const char* chosen;
    const char* written;
    bool writtenExists; ///< the written file was there before (the dialog warned about it)
};

// clang-format off
const QuietSaveCase quietSaveCases[] {
    {"the warned name itself",       "Strings.quenda", "Strings.quenda", true},
    {"a new name without extension", "Horns",          "Horns.quenda",   false},
    {"a new name of another kind",   "Horns.xml",      "Horns.quenda",   false},
};
// clang-format on

class EditorQuietSave : public ::testing::TestWithParam<QuietSaveCase>
{
};

TEST_P(EditorQuietSave, WritesThePresetWithoutAsking)
{
    const auto& c = GetParam();
    TemporaryDirectory directory;
    const auto written = directory.file(c.written);
    // The earlier file stands for one the dialog already warned about, so no second question is
    // expected.
    if (c.writtenExists)
        written.replaceWithText("an earlier preset");

    QuendaProcessor processor;
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess(*editor).saveTrackTo(directory.file(c.chosen));

    EXPECT_TRUE(openMessageBoxes().empty());
    EXPECT_TRUE(isPresetDocument(written));
    // Exactly one file shows that the save kept no second copy under the chosen name; in the first
    // row the earlier text was overwritten in place.
    EXPECT_EQ(directory.get().getNumberOfChildFiles(juce::File::findFiles), 1);
}

INSTANTIATE_TEST_SUITE_P(EditorFiles, EditorQuietSave, ::testing::ValuesIn(quietSaveCases),
                         quenda::testing::AlphanumericName {});

TEST(EditorFiles, AFailedWriteIsReported)
{
    TemporaryDirectory directory;
    // A path below an ordinary file cannot be created, so the write fails without any setup of
    // permissions.
    const auto notAFolder = directory.file("notes.txt");
    notAFolder.replaceWithText("a file, not a folder");
    const auto chosen = notAFolder.getChildFile("Strings.quenda");

    QuendaProcessor processor;
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess(*editor).saveTrackTo(chosen);

    const auto texts = messageBoxTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("Track preset. Could not write the track preset")) << texts[0];
    // The message names the full path, so the user can see which target failed.
    EXPECT_TRUE(texts[0].contains(chosen.getFullPathName())) << texts[0];
    pressMessageBoxButton("OK");
    EXPECT_TRUE(openMessageBoxes().empty());
    // The failed save leaves the file in the way untouched.
    EXPECT_EQ(notAFolder.loadFileAsString(), "a file, not a folder");
}

//==============================================================================
/** A chosen file that "Load track" must refuse, and how to write it. */
struct RefusedLoadCase
{
    const char* name;
    // Receives the preset path and a second file holding private text, which the entity case
    // refers to by name.
    std::function<void(const juce::File& preset, const juce::File& secret)> write;
};

const RefusedLoadCase refusedLoadCases[] {
    {"larger than sixteen megabytes",
     [](const juce::File& preset, const juce::File&)
     {
         // The opening tag, sixteen runs of 1024 × 1024 spaces and a closing part make a
         // well-formed document just over sixteen megabytes, so only the size limit can refuse it.
         juce::FileOutputStream out(preset);
         out.writeText("<QuendaState trackName=\"Intruder\">", false, false, nullptr);
         const juce::String spaces = juce::String::repeatedString(" ", 1024 * 1024);
         for (int i = 0; i < 16; ++i)
             out.writeText(spaces, false, false, nullptr);
         out.writeText("<PARAM id=\"x\" value=\"0.9\"/></QuendaState>", false, false, nullptr);
     }},
    {"with a document type that names another file",
     [](const juce::File& preset, const juce::File& secret)
     {
         // The external entity would pull the text of secret.txt into trackName; the checks below
         // make sure that text never reaches the state.
         preset.replaceWithText("<?xml version=\"1.0\"?>\n<!DOCTYPE QuendaState [<!ENTITY secret SYSTEM \""
                                + secret.getFileName()
                                + "\">]>\n<QuendaState trackName=\"&secret;\"><PARAM id=\"x\" value=\"0.9\"/>"
                                  "</QuendaState>\n");
     }},
    {"nested five thousand deep",
     [](const juce::File& preset, const juce::File&)
     {
         // 5000 empty nested elements around an otherwise valid preset, so the refusal rests on
         // depth alone.
         preset.replaceWithText("<QuendaState trackName=\"Intruder\">" + repeated("<a>", 5000)
                                + repeated("</a>", 5000) + "<PARAM id=\"x\" value=\"0.9\"/></QuendaState>");
     }},
    {"of another kind",
     [](const juce::File& preset, const juce::File&)
     {
         // Well-formed XML whose root is not QuendaState.
         preset.replaceWithText("<?xml version=\"1.0\"?>\n<Orchestra trackName=\"Intruder\">"
                                "<PARAM id=\"x\" value=\"0.9\"/></Orchestra>\n");
     }},
};

class EditorRefusedLoad : public ::testing::TestWithParam<RefusedLoadCase>
{
};

TEST_P(EditorRefusedLoad, LeavesTheTrackAsItWasAndSaysSo)
{
    TemporaryDirectory directory;
    const auto secret = directory.file("secret.txt");
    secret.replaceWithText("PRIVATE-TEXT");
    const auto preset = directory.file("chosen.quenda");
    GetParam().write(preset, secret);

    QuendaProcessor processor;
    // The track gets a non-default x, a scene name and a colour before the editor opens, and its
    // whole state is captured, so any partial load shows up as a difference.
    setFromHost(processor, index::x, 0.25f);
    scene().metadata(processor.getInstanceId(), "Keeps", juce::Colour(0xff123123));
    storeLiveView(processor, false);
    const auto editor = openEditor(processor);
    const auto before = processor.getValueTreeState().copyState().toXmlString();

    QuendaEditorTestAccess(*editor).loadTrackFrom(preset);
    // One timer tick makes the checks also cover what the editor does on its next update after the
    // refused load.
    editor->timerCallback();

    EXPECT_EQ(processor.getValueTreeState().copyState().toXmlString(), before);
    EXPECT_EQ(rawValue(processor, index::x), 0.25f);
    EXPECT_EQ(sceneEntry(processor)->name, "Keeps");
    // Guards against the entity being expanded into any attribute, not just the track name.
    EXPECT_FALSE(processor.getValueTreeState().copyState().toXmlString().contains("PRIVATE-TEXT"));

    const auto texts = messageBoxTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("Track preset. Not a Quenda track preset")) << texts[0];
    pressMessageBoxButton("OK");
}

INSTANTIATE_TEST_SUITE_P(EditorFiles, EditorRefusedLoad, ::testing::ValuesIn(refusedLoadCases),
                         quenda::testing::AlphanumericName {});

TEST(EditorFiles, ALoadedPresetIsSanitisedAsAHostRestoreIs)
{
    TemporaryDirectory directory;
    const auto preset = directory.file("damaged.quenda");
    // Each PARAM value exercises one sanitising rule; the expected outcome of each is noted at the
    // checks below.
    preset.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<QuendaState trackName=\"Loaded\">"
                           "<PARAM id=\"x\" value=\"nan\"/>"
                           "<PARAM id=\"depth\" value=\"0.75 metres\"/>"
                           "<PARAM id=\"width\" value=\"1e999\"/>"
                           "<PARAM id=\"decay\" value=\"100\"/>"
                           "</QuendaState>\n");

    QuendaProcessor processor;
    // x and width are moved off their defaults first, so the checks can tell a value reset to its
    // default from one that was kept.
    setFromHost(processor, index::x, 0.25f);
    setFromHost(processor, index::width, 0.1f);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess(*editor).loadTrackFrom(preset);

    EXPECT_TRUE(openMessageBoxes().empty());
    EXPECT_EQ(rawValue(processor, index::x), -0.65f);    // not a number: the default
    EXPECT_EQ(rawValue(processor, index::depth), 0.75f); // the leading number
    EXPECT_EQ(rawValue(processor, index::width), 0.65f); // beyond single precision: the default
    EXPECT_EQ(rawValue(processor, index::decay), 8.0f);  // limited by the parameter's range
    // The preset's track name also reaches the scene entry.
    EXPECT_EQ(sceneEntry(processor)->name, "Loaded");
}

//==============================================================================
/** What happens after a response was imported, and whether "IR loaded" still holds then. */
struct ImpulseCase
{
    const char* name;
    // Runs after the import has succeeded; stillLoaded is the button text expected after one timer
    // tick.
    std::function<void(QuendaProcessor&, QuendaEditorTestAccess&, const TemporaryDirectory&)> then;
    bool stillLoaded;
};

const ImpulseCase impulseCases[] {
    {"a later import fails",
     [](QuendaProcessor&, QuendaEditorTestAccess& view, const TemporaryDirectory&)
     {
         // A failed outcome is handed straight to finishImport, as the worker's completion would
         // hand it; it must show the message, and the button falls back afterwards.
         quenda::editor::ImportOutcome failed;
         failed.result = juce::Result::fail("Unsupported file");
         view.finishImport(failed);
         EXPECT_EQ(messageBoxTexts(), juce::StringArray("Impulse response. Unsupported file"));
         pressMessageBoxButton("OK");
     },
     false},
    {"the host switches the imported room off",
     [](QuendaProcessor& processor, QuendaEditorTestAccess&, const TemporaryDirectory&)
     { setFromHost(processor, index::useIR, 0.0f); },
     false},
    {"a loaded preset's response is missing",
     [](QuendaProcessor& processor, QuendaEditorTestAccess& view, const TemporaryDirectory& directory)
     {
         const auto preset = directory.file("track.quenda");
         // The saved preset refers to room.wav; deleting that file before loading means the
         // response cannot be restored.
         ASSERT_TRUE(quenda::state::savePreset(processor, preset).wasOk());
         ASSERT_TRUE(directory.file("room.wav").deleteFile());
         view.loadTrackFrom(preset);
     },
     false},
    {"a loaded preset's response is there",
     [](QuendaProcessor& processor, QuendaEditorTestAccess& view, const TemporaryDirectory& directory)
     {
         const auto preset = directory.file("track.quenda");
         ASSERT_TRUE(quenda::state::savePreset(processor, preset).wasOk());
         view.loadTrackFrom(preset);
     },
     true},
    {"nothing else happens", [](QuendaProcessor&, QuendaEditorTestAccess&, const TemporaryDirectory&) {},
     true},
};

class EditorImpulseButton : public ::testing::TestWithParam<ImpulseCase>
{
};

TEST_P(EditorImpulseButton, SaysIrLoadedOnlyWhileAnImportedResponseIsInUse)
{
    TemporaryDirectory directory;
    const auto room = writeImpulse(directory.file("room.wav"), {1.0f, 0.5f, 0.25f, 0.125f});
    QuendaProcessor processor;
    prepare(processor, 48000.0, 512);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    ASSERT_EQ(view.irButton().getButtonText(), "Load IR");

    // readAndPrepare does the worker's part synchronously and finishImport the message thread's
    // part, so this test needs no message loop.
    const auto outcome = quenda::editor::ImpulseImporter::readAndPrepare(processor, room);
    view.finishImport(*outcome);
    ASSERT_EQ(view.irButton().getButtonText(), "IR loaded");
    // A successful import also switches useIR on, which the host case then switches off.
    ASSERT_EQ(rawValue(processor, index::useIR), 1.0f);

    GetParam().then(processor, view, directory);
    editor->timerCallback();

    // The closing check expects no leftover message box, so each case must close any box it
    // opened.
    EXPECT_EQ(view.irButton().getButtonText(), GetParam().stillLoaded ? "IR loaded" : "Load IR");
    EXPECT_TRUE(openMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(EditorFiles, EditorImpulseButton, ::testing::ValuesIn(impulseCases),
                         quenda::testing::AlphanumericName {});

/** Runs posted messages until the condition holds or ten seconds have passed. */
bool dispatchUntil(const std::function<bool()>& condition)
{
    // Polls with a 1 ms sleep between rounds of dispatching; the final call re-checks, so a
    // condition that became true just at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (! condition() && std::chrono::steady_clock::now() < deadline)
    {
        dispatchPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

TEST(EditorFiles, AnImportRunsOnAWorkerAndFinishesOnTheMessageThread)
{
    TemporaryDirectory directory;
    const auto room = writeImpulse(directory.file("room.wav"), {1.0f, 0.5f, 0.25f});
    const auto broken = directory.file("broken.wav");
    broken.replaceWithText("not a sound");

    QuendaProcessor processor;
    prepare(processor, 48000.0, 512);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);

    // The import reads on a worker, and only dispatching posted messages lets its completion reach
    // the button.
    view.importImpulse(room);
    ASSERT_TRUE(dispatchUntil([&] { return view.irButton().getButtonText() == "IR loaded"; }));
    EXPECT_EQ(rawValue(processor, index::useIR), 1.0f);
    EXPECT_EQ(processor.getImpulsePath(), room.getFullPathName());

    // A broken file's failure arrives as a message box posted from the worker, and the button
    // returns to "Load IR".
    view.importImpulse(broken);
    ASSERT_TRUE(dispatchUntil([&] { return ! openMessageBoxes().empty(); }));
    EXPECT_EQ(view.irButton().getButtonText(), "Load IR");
    EXPECT_TRUE(messageBoxTexts()[0].startsWith("Impulse response. ")) << messageBoxTexts()[0];
    pressMessageBoxButton("OK");
}

} // namespace
