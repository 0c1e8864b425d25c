// The track-preset file rules without a dialog: the file a chosen name is written to, and whether
// writing it would replace a file the save dialog did not warn about (the dialog warns only about
// the name as chosen).

#include "editor/PresetFiles.h"

#include "support/ProcessorHarness.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace
{
using namespace quenda::editor;
using quenda::harness::TemporaryDirectory;

/** A chosen name, the files already there, and what saving under that name means. */
struct PresetNameCase
{
    const char* name;
    const char* chosen;
    std::vector<const char*> existing;
    const char* target;
    bool replacesUnwarned;
};

// clang-format off
const PresetNameCase presetNameCases[] {
    {"bare name over an existing preset",   "Strings",        {"Strings.quenda"}, "Strings.quenda", true},
    {"bare name, nothing there",            "Strings",        {},                 "Strings.quenda", false},
    {"the preset name the dialog warned of", "Strings.quenda", {"Strings.quenda"}, "Strings.quenda", false},
    {"other extension over a preset",        "Strings.xml",    {"Strings.quenda"}, "Strings.quenda", true},
    {"other extension over its own file",    "Strings.xml",    {"Strings.xml"},    "Strings.quenda", false},
    {"upper case extension over a preset",   "Strings.QUENDA", {"Strings.quenda"}, "Strings.quenda", true},
    {"a dot in the name over a preset",      "Horns.v2",       {"Horns.quenda"},   "Horns.quenda",   true},
};
// clang-format on

class PresetName : public ::testing::TestWithParam<PresetNameCase>
{
};

TEST_P(PresetName, TargetAndWhetherItReplacesAnUnwarnedFile)
{
    const auto& c = GetParam();
    TemporaryDirectory directory;
    for (const auto* name : c.existing)
        ASSERT_TRUE(directory.file(name).replaceWithText("there before"));

    const auto chosen = directory.file(c.chosen);
    EXPECT_EQ(presetTarget(chosen), directory.file(c.target));
    EXPECT_EQ(replacesUnwarnedFile(chosen), c.replacesUnwarned);
}

INSTANTIATE_TEST_SUITE_P(PresetFiles, PresetName, ::testing::ValuesIn(presetNameCases),
                         quenda::testing::AlphanumericName {});

TEST(PresetFiles, TheQuestionNamesTheFileAndItsFolder)
{
    const juce::File target("/home/mixer/Orchestra presets/Strings.quenda");
    EXPECT_EQ(replaceQuestion(target),
              "\"Strings.quenda\" already exists in \"Orchestra presets\". Replace it?");
}

} // namespace
