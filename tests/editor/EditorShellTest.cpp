// The editor as a person meets it, without a window: what it shows when it opens, and a picture
// of it on request (QUENDA_EDITOR_SNAPSHOT=file.png).

#include "support/EditorTestAccess.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace quenda::harness;

TEST(EditorShell, OpensAtItsSizeInLiveViewWithThisTrackSelected)
{
    QuendaProcessor processor;
    prepare(processor, 48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1220);
    EXPECT_EQ(editor->getHeight(), 780);

    auto& quenda = dynamic_cast<QuendaEditor&>(*editor);
    QuendaEditorTestAccess view(quenda);
    EXPECT_TRUE(view.liveView());
    EXPECT_EQ(quenda.activeIndex(), view.selectedIndex());
    EXPECT_EQ(view.assignButton().getButtonText(), "This DAW track");
    EXPECT_EQ(view.outputLabel().getText(), "OUTPUT  /  Stereo / classic");

    if (const auto* path = std::getenv("QUENDA_EDITOR_SNAPSHOT"))
    {
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
        const juce::File target {juce::String(path)};
        target.deleteFile();
        juce::FileOutputStream stream(target);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
}

} // namespace
