#pragma once

#include "engine/AppSettings.h"
#include "engine/Bitmap32.h"
#include "engine/ComposedBelowCurrent.h"
#include "engine/HistStore.h"

#include <QFont>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The tool and the edited cell at the time of a layer step.
struct TLayerStep {
    std::uint8_t tool = 0;
    TPoint cell;
    friend bool operator==(const TLayerStep&, const TLayerStep&) = default;
};

// Where the editor stands when a layer step is stored: the step records it.
using EditPositionSource = std::function<TLayerStep()>;

// What a project is made with: the sizes of its layers' images and icons, whether new icons
// get the mask, and the image mode whose sample layers it starts with when asked to.
struct ProjectSettings {
    TPoint imageSize;
    TPoint iconSize;
    bool iconMaskEnabled = false;
    TImageMode imageMode = imSpriteSheet;
    bool createSampleLayers = false;
};

// A number no other layer of this process has had.
std::uint64_t newLayerUid();

// One layer: its image and icon, each with its own history, and the layer steps that tie a
// position in both histories to a tool and a cell.
struct TLayerRec {
    Bitmap32 image;
    Bitmap32 icon;
    std::string name;
    bool visible = true;
    std::unique_ptr<THistStore> iconHistory;
    std::vector<int> iconPositions;
    std::unique_ptr<THistStore> imageHistory;
    std::vector<int> imagePositions;
    std::vector<TLayerStep> steps;
    int stepIndex = -1;
    // Never shared with another layer, so that the views can tell what they were built from.
    std::uint64_t uid = newLayerUid();
    // Where image and icon may differ from their history's last state: only there does the
    // next step need to look.
    TRect imageUnstored;
    TRect iconUnstored;
    // Where the image changed since the views last took it (`takeUnshownImageRect`).
    TRect imageUnshown;
    // Outside this the image is all transparent white, so the layer adds nothing to the
    // composed sheet there. Until the project knows better: everywhere.
    TRect imagePainted{-(1 << 24), -(1 << 24), 1 << 24, 1 << 24};
};

// A layer as a project file holds it.
struct TLoadedLayer {
    std::string name;
    Bitmap32 image;
    Bitmap32 icon;
    bool visible = true;
};

// The open document: a stack of layers, index 0 on top.
class TVLProject {
public:
    static constexpr int maxLayers = 50;
    // What the file's name field holds in its own 8-bit characters; the field cuts longer UTF-8
    // only when it is written.
    static constexpr std::size_t maxNameChars = 255;

    // Starts with the sample layers of the image mode when the settings ask for them, then
    // one empty layer on top, which is current. Each step stores what `position` tells.
    TVLProject(const ProjectSettings& settings, EditPositionSource position);
    TVLProject(const TVLProject&) = delete;
    TVLProject& operator=(const TVLProject&) = delete;
    ~TVLProject();

    // Layers.
    bool addLayer(const std::string& name, bool storeHistory, bool append, bool force);
    // Appends layers whose pixels are their first step, past the layer limit (project load).
    void appendLoadedLayers(std::vector<TLoadedLayer> loaded);
    std::string uniqueLayerName(const std::string& name) const;
    void removeLayerAt(int i);
    void removeLayer() { removeLayerAt(current); }
    void moveLayerUp();
    void moveLayerDown();
    void selPrevLayer();
    void selNextLayer();
    void layerHide();
    void layerShow();
    bool layerVisible() const;
    void showAllLayers();
    void hideLayersExceptSel();
    bool onlyCurrentLayerVisible() const;
    std::string getLayerName() const;
    void setCurrentLayerName(const std::string& name);
    bool currentLayerValid() const { return layerIndexValid(current); }
    bool layerIndexValid(int i) const { return i >= 0 && i < count(); }
    int count() const { return int(layers.size()); }
    TLayerRec& layer(int i) { return *layers[std::size_t(i)]; }
    const TLayerRec& layer(int i) const { return *layers[std::size_t(i)]; }
    TLayerRec& currentLayer() { return layer(current); }

    // History.
    void storeLayerHistory(bool force);
    bool hasUnstoredChanges() const;
    void saveHistoryIfChanged();
    // Undo and redo of the current layer hand back the tool and cell of the step they reach,
    // for the caller to make current; nothing when the layer has no step.
    std::optional<TLayerStep> undoLayer();
    std::optional<TLayerStep> redoLayer();
    bool subImageChanged() const;
    // The way every edit reaches the current layer; throws std::invalid_argument for a bitmap
    // of another size than the layer's.
    void updateBitmap(const Bitmap32& bitmap, bool replaceLast, bool store);
    void updateIcon(const Bitmap32& bitmap, bool replaceLast, bool store);
    // The same for a bitmap known to differ from the layer's only inside `changed`: the work
    // is done there alone, with the same result.
    void updateBitmap(const Bitmap32& bitmap, TRect changed, bool replaceLast, bool store);
    void updateIcon(const Bitmap32& bitmap, TRect changed, bool replaceLast, bool store);
    // Where any layer's image changed since the last call; clears what it reports.
    TRect takeUnshownImageRect();
    // After code wrote into layer i's image or icon directly: its next step and the next
    // refresh look at all of both.
    void markLayerChanged(int i);

    // Composition, bottom layer first.
    void drawAllVisibleLayers(Bitmap32& target) const;
    // The same starting from `below`, which is brought up to date first (over `keep` as well,
    // where later recompositions are expected) and kept for them; with `area`, only that part
    // of a target of the image size is recomposed.
    void drawAllVisibleLayers(Bitmap32& target, ComposedBelowCurrent& below) const;
    void drawAllVisibleLayers(Bitmap32& target, TRect area, TRect keep,
                              ComposedBelowCurrent& below) const;
    // Lets `below` forget what its layers, and those above the current one it holds, changed
    // since the views last took it: to be called before `takeUnshownImageRect`.
    void forgetChangedBelow(ComposedBelowCurrent& below) const;
    void drawAllVisibleIcons(Bitmap32& target) const;
    void addLayerToBitmap(Bitmap32& target) const;
    void addIconToBitmap(Bitmap32& target, int i) const;
    void drawLayerOnBitmap(Bitmap32& target, bool withBackground, TColor background) const;
    // The same within `area` of a target of the image size, with a valid current layer.
    void drawLayerOnBitmap(Bitmap32& target, bool withBackground, TColor background,
                           TRect area) const;
    void drawIconOnBitmap(Bitmap32& target, bool withBackground, TColor background) const;

    // The Layer List panel.
    QImage drawLayersAsList(int width, int minHeight, const QFont& font) const;
    int getLayerPanSize(int minHeight, const QFont& font) const;
    void setLayerByClick(int y, const QFont& font);
    bool hideShowByClick(int width, int x, int y, const QFont& font);

    bool canSave() const { return !fileName.empty(); }
    bool hasChangedSinceLastSave() const { return changed; }

    std::vector<std::unique_ptr<TLayerRec>> layers;
    int current = -1;
    bool changed = false;
    bool imageDirty = false;
    bool iconDirty = false;
    std::string fileName;

private:
    TLayerStep editPosition() const { return position_(); }
    TLayerStep goToLayerStep(int i);
    // Blends the visible layers' part `area` onto a transparent white target; `paintedOnly`
    // skips what lies outside each layer's painted part.
    void composeVisibleLayers(Bitmap32& target, TRect area, bool paintedOnly) const;
    // The same for the layers from index `bottom` up to index `top`, onto `start`'s pixels
    // (transparent white when null), then the blocks `above` holds.
    void composeVisibleLayers(Bitmap32& target, TRect area, bool paintedOnly, const Bitmap32* start,
                              int bottom, int top, const LayersAboveCurrent* above = nullptr) const;
    // Gives a target the image's size.
    void sizeToImage(Bitmap32& target) const;
    // Blends the current layer and those above it over `below`, which is brought up to date
    // first over `area` and `keep`.
    void composeOverBelow(Bitmap32& target, TRect area, TRect keep, bool paintedOnly,
                          ComposedBelowCurrent& below) const;
    // Makes `below` hold the layers under the current one, right over `want`.
    void keepBelowCurrent(ComposedBelowCurrent& below, TRect want, bool paintedOnly) const;
    // Makes `above` hold the layers above the current one, right over `want`.
    void keepAboveCurrent(LayersAboveCurrent& above, TRect want) const;
    void addSampleLayers();
    void addSampleLayer(const std::string& name, const char* image, const char* icon);
    void setVisible(TLayerRec& layer, bool visible);
    void updateSide(const Bitmap32& bitmap, TRect changed, bool replaceLast, bool store, bool icon);
    struct RestoredParts {
        TRect image;
        TRect icon;
    };
    // Brings the pixels of layer `l` to its step i; returns where image and icon changed.
    RestoredParts restorePixels(TLayerRec& l, int i);

    ProjectSettings settings_;
    EditPositionSource position_;
};
