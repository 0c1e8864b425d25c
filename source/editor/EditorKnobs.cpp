// The inspector's six knobs: the page they show, attached to this track's parameters in layout
// mode, writing through the shared scene in live view. Texts, ranges and link rules are
// KnobPages'.

#include "editor/PluginEditor.h"

#include "editor/KnobPages.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace index = quenda::index;
using namespace quenda::editor;
} // namespace

void QuendaEditor::bindKnobs()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knobAttachments[i].reset();
        knobGestureOpen[i] = false;
        knob.onValueChange = nullptr;

        const int p = knobPages[static_cast<std::size_t>(inspectorPage)][i];
        knobParams[i] = p;
        knobCaptions[i].setText(knobCaption(p), juce::dontSendNotification);

        if (liveView)
            knob.onValueChange = [this, i] { liveWrite(static_cast<int>(i)); };
        else
            knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
                processor.getValueTreeState(), quenda::specs[static_cast<std::size_t>(p)].id, knob);

        // After the attachment, so the knob's own texts, range and double-click value win.
        applyKnobBinding(knob, knobBinding(p));
    }
    updateInspector();
}

void QuendaEditor::setPage(int page)
{
    settlePendingEdits();
    inspectorPage = knobPageForItemId(page + 1, inspectorPage);
    bindKnobs();
    if (liveView)
        refreshLiveScene();
}

void QuendaEditor::liveWrite(int knob)
{
    const auto& slider = knobs[static_cast<std::size_t>(knob)];
    const auto write =
        liveKnobWrite(selectedTrackId(stageModel, selectedIndex), knobParams[static_cast<std::size_t>(knob)],
                      slider.getValue(), processor.getRawParameters()[index::groupLink]->load());
    quenda::SharedScene::instance().set(write.trackId, write.parameterIndex, write.value, write.link);
}
