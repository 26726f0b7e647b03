#pragma once

#include <array>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QSlider;
class QTextEdit;
class QWidget;
struct OptionCheckBox;

// The controls of the tool windows that their handlers and the start-up work with, as the
// windows' builder made them: nobody looks them up by name.

// Layer List: the list picture in its scroll box and the name panel that adds or renames a layer.
struct LayerListControls {
    QScrollArea* scrollBox = nullptr;
    QLabel* list = nullptr;
    QWidget* namePanel = nullptr;
    QLineEdit* nameEdit = nullptr;
    QAbstractButton* nameOk = nullptr;
};

// Animation: the preview picture and its buttons.
struct AnimationControls {
    QLabel* picture = nullptr;
    QAbstractButton* play = nullptr;
    QAbstractButton* stop = nullptr;
    QAbstractButton* previousRow = nullptr;
    QAbstractButton* nextRow = nullptr;
    QAbstractButton* doubleSize = nullptr;
    QAbstractButton* animateRow = nullptr;
    // Offered only where the animation list can be seen and edited ("Animate!").
    QAbstractButton* exportGif = nullptr;
};

// Sprite Sheet: the buttons only the tile set mode shows.
struct SheetControls {
    QAbstractButton* tilePreview = nullptr;
    QAbstractButton* fillWithTile = nullptr;
};

// "Animate!": the list of entries and its buttons.
struct AnimateControls {
    QListWidget* list = nullptr;
    QAbstractButton* addEvent = nullptr;
    QAbstractButton* removeEvent = nullptr;
    QAbstractButton* moveEventUp = nullptr;
    QAbstractButton* moveEventDown = nullptr;
    QAbstractButton* increaseTime = nullptr;
    QAbstractButton* decreaseTime = nullptr;
    QAbstractButton* linkTimes = nullptr;
};

// Filter: the colour changer's sliders with their boxes, and the buttons of both pages.
struct FilterControls {
    std::array<QSlider*, 3> shiftSliders{}; // hue, lightness, saturation
    std::array<QLineEdit*, 3> shiftEdits{};
    QCheckBox* onlyCurrentColor = nullptr;
    QAbstractButton* applyShift = nullptr;
    QSlider* edgeStrength = nullptr;
    QAbstractButton* applyEdge = nullptr;
    QAbstractButton* reducePalette = nullptr;
    QAbstractButton* pixelateIcon = nullptr;
    QAbstractButton* foregroundToBackground = nullptr;
};

// Tool Settings: the sliders with the labels that show their values, the check boxes and the
// colour lists of the Brush, Alpha, Grade and View pages.
struct ToolSettingsControls {
    QSlider* brushSize = nullptr;
    QLabel* brushSizeLabel = nullptr;
    QCheckBox* brushAfterSelect = nullptr;
    QCheckBox* rightClickAlpha = nullptr;
    QComboBox* alphaColor = nullptr;
    QLabel* gradeRangeLabel = nullptr;
    QSlider* gradeRange = nullptr;
    QCheckBox* gradeTwoByTwo = nullptr;
    QCheckBox* showGrid = nullptr;
    QComboBox* gridColor = nullptr;
    QSlider* mixerSteps = nullptr;
};

// "Did you know...?": the tip, the program's picture and the "Show on Start" box.
struct TipsControls {
    QTextEdit* text = nullptr;
    QLabel* picture = nullptr;
    QCheckBox* showOnStart = nullptr;
};

// A check box of the options table with its row.
struct OptionBox {
    const OptionCheckBox* option = nullptr;
    QCheckBox* box = nullptr;
};

struct ToolWindowControls {
    LayerListControls layerList;
    AnimationControls animation;
    AnimateControls animate;
    SheetControls sheet;
    FilterControls filter;
    ToolSettingsControls toolSettings;
    TipsControls tips;
    QListWidget* notices = nullptr;
    QAbstractButton* clearIcon = nullptr;
    // Down: the tile preview takes no tiles from the mouse.
    QAbstractButton* tilePreviewLock = nullptr;
    std::array<QWidget*, 2> mixerShapes{};
    // Every row of the options table: Tool Settings' Options page and the tips' box.
    std::vector<OptionBox> options;
};
