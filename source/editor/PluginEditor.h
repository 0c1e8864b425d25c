#pragma once

#include "editor/ImpulseImporter.h"
#include "editor/StageMapping.h"
#include "look/QuendaTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QuendaProcessor;

/** The editor window of one instance: the stage plan of every live track of its scene group (or,
    with live tracks off, an editable orchestra seating plan), the track list, and the source
    inspector with its six-knob bank. Fixed at 1220 × 780.

    The shell is split by concern over several files: the controls and the timer here, the stage
    interaction in EditorStage.cpp, the live scene and the inspector in EditorInspector.cpp, the
    knob bank in EditorKnobs.cpp, the orchestra layout in EditorLayout.cpp and the painting in
    EditorPainting.cpp. What needs no window lives in the units beside them (StageMapping,
    KnobPages, OrchestraLayout, LiveScene, PresetFiles).
*/
class QuendaEditor : public juce::AudioProcessorEditor, public juce::Timer, public juce::ListBoxModel
{
public:
    /** Creates the editor for a processor; the processor outlives it. */
    explicit QuendaEditor(QuendaProcessor& owner);
    ~QuendaEditor() override;

    /** Draws the window: header, panels, the stage with its tokens and the microphone, the legend,
        the footer lines and the output meter. Reads the view state; changes nothing. */
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Index of the child of the shown model that stands for this track, or -1. */
    int activeIndex() const;

    //==============================================================================
    // Stage interaction.

    /** Screen position of child index of the shown model. */
    juce::Point<float> centre(int index) const;

    /** A parameter's value as shown for the selected source. */
    float displayed(const char* parameterId) const;

    /** Moves a token (clamped to the stage) and writes it through to its track. */
    void setTokenPosition(int index, float x, float depth);

    /** Writes a microphone parameter: in live view to the selected track's whole group. */
    void writeMicrophone(int parameterIndex, float value);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;

    //==============================================================================
    // Live scene and inspector.

    /** Rebuilds the live scene from the shared scene and everything shown from it. */
    void refreshLiveScene();

    /** Refreshes the inspector controls from the selected token. */
    void updateInspector();

    /** The colour of a token: its own, or its family's. */
    juce::Colour tokenColour(const juce::ValueTree& token) const;

    //==============================================================================
    // Orchestra layout.

    /** Shows the stored seating plan, creating the default one on first use. */
    void loadScene();

    /** Appends a symbol to the seating plan. */
    void addToken(const juce::String& name, float x, float depth, int family);

    //==============================================================================
    // Knob bank.

    /** Binds the six knobs to the current page: attached to this track's parameters in layout
        mode, writing through the scene in live view. */
    void bindKnobs();

    //==============================================================================
    /** The 30 Hz refresh. */
    void timerCallback() override;

    /** Rows of the track list: the tokens of the shown model. */
    int getNumRows() override;

    /** Paints one row of the track list. */
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;

    /** Selects a token from the track list. */
    void selectedRowsChanged(int lastRowSelected) override;

    /** The parts of the window a refresh repaints; everything else changes only on an edit. */
    std::array<juce::Rectangle<int>, 3> changingParts() const;

private:
    friend struct QuendaEditorTestAccess;

    void switchMode();
    void applyRoomPreset();
    void launchChooser(const juce::String& title, const juce::String& patterns, int flags,
                       void (QuendaEditor::*onChosen)(const juce::File&));
    void chooseImpulse();
    void importImpulse(const juce::File& file);
    void finishImport(quenda::editor::ImportOutcome& outcome);
    void saveTrack();
    void saveTrackTo(const juce::File& chosen);
    void loadTrack();
    void loadTrackFrom(const juce::File& file);
    void assignSelected();
    void removeSelected();
    void addFromBox();
    void followParameters();
    void changeArtwork();
    void commitName(const juce::String& targetId, int targetIndex, const juce::String& text);
    void cycleColour();
    void setPage(int page);
    void liveWrite(int knob);
    void writeOwnParameter(int parameterIndex, float value);
    void selectIndex(int index);
    void settlePendingEdits();
    void paintChrome(juce::Graphics& g) const;
    void paintStageLayer(juce::Graphics& g) const;
    juce::Rectangle<float> stageLayerBounds() const;
    void refreshLayers(float scale);
    void repaintChangingParts();
    void updateInspectorControls();
    bool pictureChanged();
    void showKnobValues();
    void bringIntoView(int index);
    quenda::editor::StageView stageView() const;
    juce::Point<float> microphoneCentre() const;
    void openDragGestures();
    void endDragGestures();
    bool anyKnobHeld() const;
    juce::ValueTree selectedToken() const;

    QuendaProcessor& processor;
    QuendaTheme theme;
    juce::ValueTree stageModel;
    juce::ListBox trackList;
    juce::ComboBox layoutAddBox;
    juce::ComboBox roomPresetBox;
    juce::ComboBox pageBox;
    juce::ComboBox artworkBox;
    juce::Label outputLabel;
    juce::ToggleButton liveToggle {"DAW tracks"};
    juce::ToggleButton gridToggle {"1 m grid"};
    juce::ToggleButton fieldsToggle {"Fields"};
    juce::TextButton fitButton {"Fit stage"};
    float zoom = 1.0f;
    juce::Point<float> pan;
    juce::Point<float> panAnchor;
    bool panning = false;
    bool sectionDrag = false;
    bool gestureOpen = false;
    bool draggingMic = false;
    std::vector<std::pair<int, juce::Point<float>>> dragSet;
    juce::Point<float> grabCentre;
    juce::TextButton saveButton {"Save track"};
    juce::TextButton loadButton {"Load track"};
    juce::TextButton irButton {"Load IR"};
    juce::TextButton colourButton {"Colour"};
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool liveView = false;
    int inspectorPage = 0;
    std::array<int, 6> knobParams {};
    juce::TextButton assignButton {"Assign this track"};
    juce::TextButton removeButton {"Remove"};
    juce::Label nameLabel;
    std::array<juce::Slider, 6> knobs;
    std::array<juce::Label, 6> knobCaptions;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> knobAttachments;
    const juce::Rectangle<float> stageArea {226.0f, 184.0f, 666.0f, 430.0f};
    int selectedIndex = 0;
    bool draggingToken = false;
    juce::Point<float> grabOffset;
    const juce::Colour accentColour {0xffd6bc86};
    const juce::Colour captionColour {0xff8c9a9e};

    // Where a pending name edit goes: the token selected when the edit started, so a commit that
    // arrives after another token was selected still lands on the right one.
    juce::String nameEditId;
    int nameEditIndex = -1;
    // What the artwork box shows, so the refresh only sets it when the token or its artwork changed.
    juce::String shownArtworkToken;
    int shownArtworkItem = -1;
    // Gestures a layout-mode knob drag has opened, so closing the editor mid-drag ends them.
    std::array<bool, 6> knobGestureOpen {};
    // Whether the last import failed or the imported room is not in use, for the IR button text.
    bool impulseLoaded = false;
    // The output meter: the loudest output sample since the previous tick, taken on each tick.
    float meterPeak = 0.0f;

    /** A part of the picture painted once into an image, at a pixel scale. */
    struct Layer
    {
        juce::Image image;
        float scale = 0.0f;
    };

    /** What the stage layer shows depends on. */
    struct StageLayerKey
    {
        float scale = 0.0f;
        float zoom = 0.0f;
        juce::Point<float> pan;
        bool grid = false;
        float roomScale = 0.0f;

        bool operator==(const StageLayerKey& other) const
        {
            return scale == other.scale && zoom == other.zoom && pan == other.pan && grid == other.grid
                   && roomScale == other.roomScale;
        }
    };

    static void drawLayer(juce::Graphics& g, const Layer& layer, juce::Rectangle<float> area);

    // What the last refresh painted, so an unchanged picture is not painted again.
    juce::ValueTree shownModel;
    std::array<float, 5> shownValues {};
    int refreshRepaints = 0; // refreshes that repainted, for tests

    Layer chromeLayer;
    Layer stageLayer;
    StageLayerKey stageLayerKey;
    // The import in progress; destroyed first, so an editor closing waits for its worker.
    std::unique_ptr<quenda::editor::ImpulseImporter> importer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuendaEditor)
};
