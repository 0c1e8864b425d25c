/*
 * Builds the plugin's window and drives it from a 30 Hz timer. It works in one of two modes: live
 * view, which shows the shared scene of linked plugin instances, and layout mode, which shows the
 * seating plan stored in this processor's state. The constructor wires each control to a member
 * handler, loads the plan, picks the mode and binds the knobs. timerCallback then refreshes the
 * meter, the IR button and the shown model, repainting only the parts whose values changed since
 * the last tick. File dialogs, impulse imports and confirmation boxes finish asynchronously, and
 * each checks through a SafePointer that the editor still exists before acting.
 */
#include "editor/PluginEditor.h"

#include "editor/LiveScene.h"
#include "editor/OrchestraLayout.h"
#include "editor/PresetFiles.h"
#include "look/Fonts.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/StateDocument.h"
#include "processor/TrackPreset.h"

#include <algorithm>

namespace
{
namespace index = quenda::index;
using quenda::look::fontOfHeight;

// Both mode flags live on the processor's state tree, so they are saved with the host session;
// when a flag is missing, the default read is true.
const juce::Identifier liveViewProperty {"liveView"};
const juce::Identifier spatialFieldsProperty {"spatialFields"};

/** The room presets of the toolbar: decay seconds, room scale and absorption. */
struct RoomPreset
{
    const char* name;
    float decay;
    float size;
    float damping;
};

// applyRoomPreset reads this table as entry id - 1, so combo ids 1 to 3 match these rows in order.
constexpr RoomPreset roomPresets[] {
    {"Scoring Stage", 2.2f, 1.0f, 0.55f},
    {"Chamber Room", 1.2f, 0.65f, 0.7f},
    {"Grand Hall", 3.6f, 1.65f, 0.42f},
};
} // namespace

QuendaEditor::QuendaEditor(QuendaProcessor& owner)
    : juce::AudioProcessorEditor(owner)
    , processor(owner)
{
    // 1. Look, size, focus.
    setLookAndFeel(&theme);
    // resized places every control at fixed pixel positions that assume this size.
    setSize(1220, 780);
    setWantsKeyboardFocus(true);

    // 2. Track list.
    addAndMakeVisible(trackList);
    trackList.setModel(this);
    trackList.setRowHeight(32);
    trackList.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    trackList.setOutlineThickness(0);

    // 3. Knobs and captions.
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 88, 23);
        knob.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        // The flag is set only while an attachment exists, which tells the destructor which knob
        // gestures it must close itself.
        knob.onDragStart = [this, i] { knobGestureOpen[i] = knobAttachments[i] != nullptr; };
        knob.onDragEnd = [this, i] { knobGestureOpen[i] = false; };
        addAndMakeVisible(knob);

        auto& caption = knobCaptions[i];
        caption.setFont(fontOfHeight(10.0f));
        caption.setColour(juce::Label::textColourId, captionColour);
        caption.setJustificationType(juce::Justification::centred);
        addAndMakeVisible(caption);
    }

    // 4. Inspector: artwork, name, assign, remove.
    const char* artworkItems[] {
        "Auto / track name", "Violin",  "Viola",       "Cello",   "Double bass", "Flute",      "Oboe",
        "Clarinet",          "Bassoon", "French horn", "Trumpet", "Trombone",    "Percussion", "Harp",
        "Grand piano",       "Choir",   "Audio source"};
    // The ids start at 1 because a ComboBox uses id 0 for no selection.
    for (int i = 0; i < 17; ++i)
        artworkBox.addItem(artworkItems[i], i + 1);
    artworkBox.onChange = [this] { changeArtwork(); };
    addAndMakeVisible(artworkBox);

    nameLabel.setFont(fontOfHeight(23.0f));
    nameLabel.setEditable(false, true, false);
    // The token's index and id are captured when editing begins, so the committed name goes to
    // that token even if the selection changes while the editor is open.
    nameLabel.onEditorShow = [this]
    {
        const auto token = selectedToken();
        nameEditIndex = token.isValid() ? selectedIndex : -1;
        nameEditId = token.getProperty("id").toString();
    };
    nameLabel.onTextChange = [this]
    {
        commitName(nameEditId, nameEditIndex, nameLabel.getText());
        nameEditIndex = -1;
        nameEditId = {};
    };
    addAndMakeVisible(nameLabel);

    assignButton.onClick = [this] { assignSelected(); };
    addAndMakeVisible(assignButton);
    removeButton.onClick = [this] { removeSelected(); };
    addAndMakeVisible(removeButton);

    // 5. Layout symbols.
    layoutAddBox.setTextWhenNothingSelected("+ Add layout instrument");
    layoutAddBox.setTooltip(
        "Layout symbols only. Disable DAW tracks to add symbols. For real audio sources, insert "
        "Quenda on each DAW track.");
    const char* layoutItems[] {"Strings", "Woodwinds", "Brass", "Percussion", "Choir", "Custom source"};
    // Ids 1 to 6 are the item ids that the layout code maps to its add-item entries at id - 1.
    for (int i = 0; i < 6; ++i)
        layoutAddBox.addItem(layoutItems[i], i + 1);
    layoutAddBox.onChange = [this] { addFromBox(); };
    addAndMakeVisible(layoutAddBox);

    // 6. Room presets.
    for (int i = 0; i < 3; ++i)
        roomPresetBox.addItem(roomPresets[i].name, i + 1);
    roomPresetBox.setTextWhenNothingSelected("Scoring Stage / presets");
    roomPresetBox.onChange = [this] { applyRoomPreset(); };
    addAndMakeVisible(roomPresetBox);

    // 7. Toggles and "Fit stage".
    auto& state = processor.getValueTreeState().state;
    // The state is read without notification, so onClick does not fire here and writes nothing
    // back.
    fieldsToggle.setToggleState(static_cast<bool>(state.getProperty(spatialFieldsProperty, true)),
                                juce::dontSendNotification);
    fieldsToggle.onClick = [this]
    {
        processor.getValueTreeState().state.setProperty(spatialFieldsProperty, fieldsToggle.getToggleState(),
                                                        nullptr);
        repaint();
    };
    addAndMakeVisible(fieldsToggle);
    fitButton.onClick = [this]
    {
        // Fit stage resets the view by restoring zoom 1 and clearing the pan offset.
        zoom = 1.0f;
        pan = {};
        repaint();
    };
    addAndMakeVisible(fitButton);
    gridToggle.setToggleState(true, juce::dontSendNotification);
    gridToggle.onClick = [this] { repaint(); };
    addAndMakeVisible(gridToggle);
    liveToggle.setTooltip("DAW tracks: linked plugin instances. Off: editable orchestra layout (symbols do "
                          "not generate sound).");
    liveToggle.onClick = [this] { switchMode(); };
    addAndMakeVisible(liveToggle);

    // 8. Knob pages.
    const char* pages[] {"Mix controls",          "Position / rotation", "Direct sound",  "Microphone",
                         "Channel / scene group", "Room / wet EQ",       "Spatial output"};
    for (int i = 0; i < 7; ++i)
        pageBox.addItem(pages[i], i + 1);
    pageBox.setSelectedId(1, juce::dontSendNotification);
    pageBox.onChange = [this] { setPage(pageBox.getSelectedId() - 1); };
    addAndMakeVisible(pageBox);

    // 9. File buttons and colour.
    irButton.onClick = [this] { chooseImpulse(); };
    saveButton.onClick = [this] { saveTrack(); };
    loadButton.onClick = [this] { loadTrack(); };
    colourButton.onClick = [this] { cycleColour(); };
    for (auto* button : {&irButton, &saveButton, &loadButton, &colourButton})
        addAndMakeVisible(*button);

    // 10. Output line.
    outputLabel.setFont(fontOfHeight(10.0f));
    outputLabel.setColour(juce::Label::textColourId, captionColour);
    outputLabel.setJustificationType(juce::Justification::centred);
    outputLabel.setText("OUTPUT  /  " + processor.outputDescription(), juce::dontSendNotification);
    addAndMakeVisible(outputLabel);
    // The button counts as loaded only when the useIR switch is on and a path is stored.
    impulseLoaded = quenda::isSwitchOn(processor.getRawParameters()[index::useIR]->load())
                    && processor.getImpulsePath().isNotEmpty();

    // 11. The stored seating plan.
    loadScene();

    // 12. Mode: live view unless switched off or this instance is not in the scene.
    liveView = static_cast<bool>(state.getProperty(liveViewProperty, true)) && processor.getSceneSlot() >= 0;
    // Setting the toggle without notification stops switchMode from running again during
    // construction.
    liveToggle.setToggleState(liveView, juce::dontSendNotification);

    // 13 to 15.
    bindKnobs();
    if (liveView)
        refreshLiveScene();
    layoutAddBox.setEnabled(! liveView);
    // Starts the repeating timerCallback, about every 33 ms.
    startTimerHz(30);
}

QuendaEditor::~QuendaEditor()
{
    // The timer is stopped first, so no refresh runs against members that are being torn down.
    stopTimer();
    setLookAndFeel(nullptr);
    endDragGestures();

    // A knob held in layout mode has its gesture open; the attachment would leave it so. A knob
    // destroyed mid-drag still reports the drag's end, after this editor's other members are gone,
    // so its drag callbacks go first.
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        // Closes any gesture that a drag opened and that has not seen its drag end, so the host is
        // not left inside an open gesture.
        if (knobGestureOpen[i] && knobAttachments[i] != nullptr)
            if (auto* parameter = processor.getValueTreeState().getParameter(
                    quenda::specs[static_cast<std::size_t>(knobParams[i])].id))
                parameter->endChangeGesture();
        // Cleared so that a drag end reported after the editor's members are gone calls nothing.
        knobs[i].onDragStart = nullptr;
        knobs[i].onDragEnd = nullptr;
    }

    // Unhooks the list from this editor (its model) before the editor goes away.
    trackList.setModel(nullptr);
}

void QuendaEditor::resized()
{
    saveButton.setBounds(570, 37, 100, 34);
    loadButton.setBounds(680, 37, 100, 34);
    irButton.setBounds(790, 37, 100, 34);
    roomPresetBox.setBounds(934, 37, 254, 34);
    gridToggle.setBounds(450, 134, 100, 24);
    fitButton.setBounds(560, 134, 80, 24);
    fieldsToggle.setBounds(650, 132, 90, 26);
    liveToggle.setBounds(750, 132, 140, 26);
    trackList.setBounds(14, 180, 190, 420);
    layoutAddBox.setBounds(24, 622, 171, 34);
    nameLabel.setBounds(994, 174, 194, 42);
    artworkBox.setBounds(933, 220, 252, 24);
    assignButton.setBounds(933, 249, 252, 34);
    pageBox.setBounds(933, 294, 252, 27);
    for (int i = 0; i < 6; ++i)
    {
        // The knobs form a two-column grid. For example, i = 3 goes in the right column (x 1057)
        // on row 1, with its caption at y 430 and its knob at y 449.
        const int x = i % 2 == 0 ? 923 : 1057;
        const int row = i / 2;
        knobCaptions[static_cast<std::size_t>(i)].setBounds(x, 325 + 105 * row, 130, 18);
        knobs[static_cast<std::size_t>(i)].setBounds(x, 344 + 105 * row, 130, 84);
    }
    colourButton.setBounds(933, 658, 100, 30);
    removeButton.setBounds(1045, 658, 140, 30);
    outputLabel.setBounds(230, 677, 656, 19);
}

int QuendaEditor::activeIndex() const
{
    // In live view the active token is the one whose id is this instance's id; in layout mode it
    // is the symbol assigned to the track.
    return liveView ? quenda::editor::indexOfId(stageModel, processor.getInstanceId())
                    : quenda::editor::assignedIndex(stageModel);
}

juce::ValueTree QuendaEditor::selectedToken() const
{
    // An out-of-range selectedIndex gives an invalid tree, which callers check with isValid.
    return stageModel.getChild(selectedIndex);
}

bool QuendaEditor::anyKnobHeld() const
{
    // Held with the mouse, or with a value being typed into its box.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A knob's text box is its child, so keyboard focus inside the knob counts as holding it.
    for (const auto& knob : knobs)
        if (knob.isMouseButtonDown() || (focused != nullptr && knob.isParentOf(focused)))
            return true;
    return false;
}

//==============================================================================
void QuendaEditor::timerCallback()
{
    // The meter takes the channel peaks the processor holds until read; the whole-output peak is
    // the shared scene's, which shows it on every editor's token of this track.
    const auto channelPeaks = processor.takeChannelPeaks();
    // The meter shows the largest channel peak; for example, peaks of 0.2 and 0.7 give 0.7.
    meterPeak = *std::max_element(channelPeaks.begin(), channelPeaks.end());

    // In live view the output line shows the selected track's output, set by the inspector.
    if (! liveView)
        outputLabel.setText("OUTPUT  /  " + processor.outputDescription(), juce::dontSendNotification);

    // IR availability is recomputed each tick, because the mode, the selection and the output
    // channel count can all change.
    irButton.setEnabled(quenda::editor::canLoadImpulse(processor.getTotalNumOutputChannels(), liveView,
                                                       selectedIndex, activeIndex()));

    // The button says "IR loaded" only while a response is really in use.
    if (impulseLoaded && ! quenda::isSwitchOn(processor.getRawParameters()[index::useIR]->load()))
        impulseLoaded = false;
    // The button text is set on every tick, so it follows impulseLoaded when the switch turns off.
    irButton.setButtonText(impulseLoaded ? "IR loaded" : "Load IR");

    if (liveView)
    {
        // The scene is not refreshed while a name is being edited, a knob is held or a token is
        // dragged, so incoming values don't overwrite what the user is changing.
        if (! nameLabel.isBeingEdited() && ! anyKnobHeld() && ! draggingToken)
            refreshLiveScene();
        // repaintWhatChanged still runs, so meter and level changes show even when the refresh was
        // skipped.
        if (repaintWhatChanged())
            ++refreshRepaints;
        return;
    }

    // When the host or a preset has replaced the state, the plan is reloaded and the rest of this
    // tick is skipped.
    if (! quenda::editor::isStoredLayout(stageModel, processor.getValueTreeState().state))
    {
        loadScene();
        return;
    }
    // In layout mode the assigned symbol first follows the track's parameters, so the repaint
    // check sees its new position.
    followParameters();
    if (repaintWhatChanged())
    {
        trackList.repaint();
        ++refreshRepaints;
    }
}

namespace
{
/** A copy of the shown model without the levels, which only the level rings show. */
juce::ValueTree withoutLevels(const juce::ValueTree& model)
{
    // The copy leaves out "peak", so level changes alone never count as model changes that would
    // repaint everything.
    auto copy = model.createCopy();
    for (auto child : copy)
        child.removeProperty("peak", nullptr);
    return copy;
}
} // namespace

bool QuendaEditor::repaintWhatChanged()
{
    // What a refresh shows: the tokens, their level rings (without fields), the microphone, the
    // footer lines and the meter. Each part is repainted only when it changed, so a stopped
    // transport paints nothing and a playing one little more than the meter and the rings.
    const auto model = withoutLevels(stageModel);
    // The microphone position and room size are compared alongside the model, because they change
    // the stage drawing.
    const std::array<float, 3> stageValues {displayed("micX"), displayed("micY"), displayed("size")};
    const float group = processor.getRawParameters()[index::group]->load();

    bool repainted = false;
    // Any change in tokens or stage values repaints all changing parts, and the per-ring path
    // below is then skipped.
    if (stageValues != shownStageValues || ! model.isEquivalentTo(shownModel))
    {
        repaintChangingParts();
        repainted = true;
    }
    else if (liveView && ! fieldsToggle.getToggleState())
    {
        // Only the levels moved: the area around the rings that changed, as one rectangle (the
        // renderer clips to one rectangle far faster than to many).
        juce::Rectangle<float> rings;
        // Only rings whose level differs from the last tick are added. For example, rings at (100,
        // 100) and (200, 100) union to x 67 to 233 and y 67 to 133.
        for (int i = 0; i < stageModel.getNumChildren(); ++i)
        {
            const auto level = stageModel.getChild(i).getProperty("peak");
            // A token beyond the old list of levels, for example one just added, counts as
            // changed.
            if (i < static_cast<int>(shownLevels.size()) && level == shownLevels[static_cast<std::size_t>(i)])
                continue;
            const auto at = centre(i);
            const juce::Rectangle<float> ring(at.x - 33.0f, at.y - 33.0f, 66.0f, 66.0f);
            rings = rings.isEmpty() ? ring : rings.getUnion(ring);
        }
        if (! rings.isEmpty())
        {
            // The repaint rectangle is limited to the stage area, so rings near its edge don't
            // repaint the panels around it.
            repaint(rings.getSmallestIntegerContainer().getIntersection(stageArea.toNearestInt()));
            repainted = true;
        }
    }

    // The meter and the group value share one region, the third of changingParts.
    if (meterPeak != shownMeter || group != shownGroup)
    {
        repaint(changingParts()[2]);
        repainted = true;
    }

    // This snapshot is what the next tick compares against. It is taken after the checks, so each
    // change triggers exactly one repaint.
    shownModel = model;
    shownStageValues = stageValues;
    shownMeter = meterPeak;
    shownGroup = group;
    shownLevels.clear();
    for (const auto& child : stageModel)
        shownLevels.push_back(child.getProperty("peak"));
    return repainted;
}

// The mode is saved to the state, the knobs are rebound for it and the matching model is loaded.
// The add box works only in layout mode.
void QuendaEditor::switchMode()
{
    liveView = liveToggle.getToggleState();
    processor.getValueTreeState().state.setProperty(liveViewProperty, liveView, nullptr);
    bindKnobs();
    if (liveView)
        refreshLiveScene();
    else
        loadScene();
    layoutAddBox.setEnabled(! liveView);
}

// The value is given in real units, converted to the normalised range and written inside its own
// single gesture.
void QuendaEditor::writeOwnParameter(int parameterIndex, float value)
{
    if (auto* parameter = processor.getValueTreeState().getParameter(
            quenda::specs[static_cast<std::size_t>(parameterIndex)].id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
}

void QuendaEditor::applyRoomPreset()
{
    const int id = roomPresetBox.getSelectedId();
    // Id 0 (the box after its reset) and any unknown id do nothing.
    if (id < 1 || id > 3)
        return;

    const auto& preset = roomPresets[id - 1];
    const std::pair<int, float> writes[] {
        {index::decay, preset.decay}, {index::size, preset.size}, {index::damping, preset.damping}};
    for (const auto& [parameterIndex, value] : writes)
    {
        // In live view the preset goes to the selected token's instance through the shared scene;
        // otherwise it goes to this instance's own parameters.
        if (liveView)
            quenda::SharedScene::instance().set(selectedToken().getProperty("id").toString(), parameterIndex,
                                                value, true);
        else
            writeOwnParameter(parameterIndex, value);
    }
    // The reset is silent so it does not re-enter this handler, and it lets the same preset be
    // picked again.
    roomPresetBox.setSelectedId(0, juce::dontSendNotification);
}

void QuendaEditor::launchChooser(const juce::String& title, const juce::String& patterns, int flags,
                                 void (QuendaEditor::*onChosen)(const juce::File&))
{
    // One dialog at a time: a new one replaces the pending one. A dialog that completes after the
    // editor has closed, or that was cancelled, does nothing.
    fileChooser = std::make_unique<juce::FileChooser>(title, juce::File(), patterns);
    juce::Component::SafePointer<QuendaEditor> safe(this);
    fileChooser->launchAsync(flags,
                             [safe, onChosen](const juce::FileChooser& chooser)
                             {
                                 const auto file = chooser.getResult();
                                 // An empty File is what a cancelled dialog returns.
                                 if (safe != nullptr && file != juce::File())
                                     (safe.getComponent()->*onChosen)(file);
                             });
}

void QuendaEditor::chooseImpulse()
{
    launchChooser("Load your WAV / AIFF room impulse", "*.wav;*.aif;*.aiff",
                  juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                  &QuendaEditor::importImpulse);
}

void QuendaEditor::importImpulse(const juce::File& file)
{
    // Reading and loading a long room takes a while, so it runs on a worker; the install, which is
    // quick, comes back to the message thread.
    auto& owner = processor;
    juce::Component::SafePointer<QuendaEditor> safe(this);
    importer = std::make_unique<quenda::editor::ImpulseImporter>();
    // The first lambda runs on the worker and captures the processor by reference. The second
    // brings the outcome back and is dropped if the editor has closed.
    importer->start([&owner, file] { return quenda::editor::ImpulseImporter::readAndPrepare(owner, file); },
                    [safe](std::shared_ptr<quenda::editor::ImportOutcome> outcome)
                    {
                        if (safe != nullptr)
                            safe->finishImport(*outcome);
                    });
}

void QuendaEditor::finishImport(quenda::editor::ImportOutcome& outcome)
{
    // A read failure is kept as it is; otherwise the result of installing the impulse replaces it.
    auto result = outcome.result;
    if (result.wasOk())
        result = processor.installImpulse(std::move(outcome.prepared), true);

    // The button reflects only this import's success, and any failure message is shown
    // asynchronously.
    impulseLoaded = result.wasOk();
    irButton.setButtonText(impulseLoaded ? "IR loaded" : "Load IR");
    if (result.failed())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Impulse response",
                                               result.getErrorMessage());
}

void QuendaEditor::saveTrack()
{
    launchChooser("Save current track preset", "*.quenda",
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting,
                  &QuendaEditor::saveTrackTo);
}

void QuendaEditor::saveTrackTo(const juce::File& chosen)
{
    // The same write runs either directly or from the confirmation box below.
    const auto write = [this, chosen]
    {
        const auto result = quenda::state::savePreset(processor, chosen);
        if (result.failed())
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Track preset",
                                                   result.getErrorMessage());
    };

    // The dialog warned about the chosen name; the name actually written may be another file.
    if (! quenda::editor::replacesUnwarnedFile(chosen))
    {
        write();
        return;
    }

    juce::Component::SafePointer<QuendaEditor> safe(this);
    // The preset is written only when the user presses Replace (answer 1) and the editor still
    // exists.
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, "Track preset",
                                       quenda::editor::replaceQuestion(quenda::editor::presetTarget(chosen)),
                                       "Replace", "Cancel", nullptr,
                                       juce::ModalCallbackFunction::create(
                                           [safe, write](int answer)
                                           {
                                               if (safe != nullptr && answer == 1)
                                                   write();
                                           }));
}

void QuendaEditor::loadTrack()
{
    launchChooser("Load current track preset", "*.quenda",
                  juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                  &QuendaEditor::loadTrackFrom);
}

void QuendaEditor::loadTrackFrom(const juce::File& file)
{
    // The preset reader is the strict, bounded one of the host restore, and the values are
    // sanitised as a restore does.
    const auto result = quenda::state::loadPreset(processor, file);
    if (result.failed())
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Track preset",
                                               result.getErrorMessage());
        return;
    }
    // Recomputed after a successful load, because the preset can change both the useIR switch and
    // the impulse path.
    impulseLoaded = quenda::isSwitchOn(processor.getRawParameters()[index::useIR]->load())
                    && processor.getImpulsePath().isNotEmpty();
}
