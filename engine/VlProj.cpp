/*
 * Keeps the project's layers, each an image and an icon with its own difference history, and
 * composes them for the views. The list runs top first: index 0 is blended last, on top, and
 * `current` names the layer being edited. Edits arrive through `updateSide`, which copies in the
 * changed part, marks it unstored, unshown and painted, and may store a step. `storeLayerHistory`,
 * `goToLayerStep` and `restorePixels` move a layer between steps, with the steps, image positions
 * and icon positions sharing one index. Composition blends the visible layers in row bands,
 * optionally reusing kept compositions of the layers below and above the current one. The
 * layer-list panel is drawn and hit-tested from the same row geometry.
 */
#include "engine/VlProj.h"

#include "engine/Gr32Png2.h"
#include "engine/IconMask.h"
#include "engine/ParallelWork.h"
#include "engine/TextCodec.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace {

// Every byte up to and including space counts as blank, so control characters are trimmed too;
// text that is all blank gives an empty string.
std::string trimmed(const std::string& text) {
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Unique layer names: the trimmed name cut to the name length and trimmed again (so a reload
// does not trim it further), then with 2, 3, ... appended, its base cut to leave room. Names
// are only added while a namer lives, so the suffix search for a base goes on where it stopped.
class LayerNamer {
public:
    // Every existing name starts out taken, so a new name never collides with one already in the
    // project; the suffix map starts empty.
    explicit LayerNamer(const std::vector<std::unique_ptr<TLayerRec>>& layers) {
        taken_.reserve(layers.size());
        for (const auto& l : layers) {
            taken_.insert(l->name);
        }
    }

    std::string take(const std::string& name) {
        std::string base = trimmed(cutToChars(trimmed(name), TVLProject::maxNameChars));
        // A name that trims down to nothing falls back to the base "layer".
        if (base.empty()) {
            base = "layer";
        }
        // Example: with "Coat" and "Coat2" taken, take("Coat") finds the base taken, tries 2,
        // which is also taken, then returns "Coat3" and leaves the suffix at 3. A later
        // take("Coat") on the same namer therefore starts at "Coat3", finds it taken and returns
        // "Coat4".
        int& suffix = lastSuffix_[base]; // 0 while the base itself is free
        std::string candidate = suffix == 0 ? base : numbered(base, suffix);
        while (taken_.contains(candidate)) {
            suffix = suffix == 0 ? 2 : suffix + 1;
            candidate = numbered(base, suffix);
        }
        taken_.insert(candidate);
        return candidate;
    }

private:
    // The base is cut so that base plus digits fit in maxNameChars; with a limit of 10, suffix 12
    // keeps the first 8 characters of the base.
    static std::string numbered(const std::string& base, int n) {
        const std::string suffix = std::to_string(n);
        return cutToChars(base, TVLProject::maxNameChars - suffix.size()) + suffix;
    }

    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> lastSuffix_;
};

// Compares the raw pixel bytes; bitmaps of different sizes are never the same.
bool samePixels(const Bitmap32& a, const Bitmap32& b) {
    return a.sameSize(b) && std::memcmp(a.bits(), b.bits(), a.byteCount()) == 0;
}

// Whether two bitmaps of one size have the same pixels inside `area`.
bool samePixelsIn(const Bitmap32& a, const Bitmap32& b, TRect area) {
    // The whole-bitmap case is a single memcmp. Otherwise each row of the area is compared
    // separately, area.width() pixels starting at column area.left.
    if (area == a.boundsRect()) {
        return samePixels(a, b);
    }
    const std::size_t spanBytes = std::size_t(area.width()) * sizeof(TColor32);
    for (int y = area.top; y < area.bottom; ++y) {
        if (std::memcmp(a.scanLine(y) + area.left, b.scanLine(y) + area.left, spanBytes) != 0) {
            return false;
        }
    }
    return true;
}

void blendAll(Bitmap32& target, const Bitmap32& source) {
    target.draw(0, 0, source, source.boundsRect(), DrawMode::Blend);
}

void blendPart(Bitmap32& target, const Bitmap32& source, TRect area) {
    target.draw(area.left, area.top, source, area, DrawMode::Blend);
}

// A layer whose histories start from the given pixels.
std::unique_ptr<TLayerRec> newLayerRec(std::string name, Bitmap32 image, Bitmap32 icon,
                                       bool visible) {
    // The bitmaps are moved into the record first, and the histories are then built from the
    // record's own copies, not from the moved-from arguments.
    auto rec = std::make_unique<TLayerRec>();
    rec->name = std::move(name);
    rec->visible = visible;
    rec->image = std::move(image);
    rec->icon = std::move(icon);
    rec->iconHistory = std::make_unique<THistStore>(rec->icon);
    rec->imageHistory = std::make_unique<THistStore>(rec->image);
    return rec;
}

QColor qColor(TColor c) {
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// The outline and fill of a rectangle from (x1, y1) to (x2, y2), the far edges excluded.
void drawFramedRect(QPainter& p, int x1, int y1, int x2, int y2, TColor pen, TColor fill) {
    // The fill covers the full width and height. The outline is one pixel smaller because
    // QPainter's drawRect with a one-pixel pen covers width + 1 pixels, so this keeps the frame
    // inside the fill.
    p.fillRect(x1, y1, x2 - x1, y2 - y1, qColor(fill));
    p.setPen(qColor(pen));
    p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

constexpr TColor rowPenColor = 0xC0C0C0;
constexpr TColor currentVisibleFill = 0xE8CBBF;
constexpr TColor currentHiddenFill = 0x8589D6;
constexpr TColor white = 0xFFFFFF;
constexpr TColor black = 0x000000;

// Rows are textHeight + 4 apart below a 1-pixel top margin; with text height 16, row 2 starts at 1
// + 2 * 20 = 41.
int rowTop(int row, int textHeight) {
    return 1 + row * (textHeight + 4);
}

// A 10 by 10 box whose right side is 5 pixels in from the right edge, starting 4 pixels below the
// row top.
TRect visibilityBox(int width, int top) {
    return {width - 15, top + 4, width - 5, top + 14};
}

} // namespace

// Atomic, so calls from several threads never return the same value; the first value is 1, so 0 is
// never handed out.
std::uint64_t newLayerUid() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

TVLProject::TVLProject(const ProjectSettings& settings, EditPositionSource position)
    : settings_(settings), position_(std::move(position)) {
    // Adding layers sets changed, so it is reset at the end to make a new project start
    // unmodified.
    if (settings_.createSampleLayers) {
        addSampleLayers();
    }
    addLayer("Layer", true, false, false);
    changed = false;
}

TVLProject::~TVLProject() {
    while (!layers.empty()) {
        layers.erase(layers.begin());
    }
}

void TVLProject::addSampleLayers() {
    // Modes other than these three get no sample layers, only the blank layer the constructor
    // adds.
    switch (settings_.imageMode) {
    case imSpriteSheet:
        addSampleLayer("Outline", "outline", nullptr);
        addSampleLayer("Coat", "coat", "coaticon");
        break;
    case imAnimation:
        addSampleLayer("Explosion", "explosion", nullptr);
        break;
    case imTileSet:
        addSampleLayer("Tiles", "sampletiles", nullptr);
        break;
    default:
        break;
    }
}

// A sample picture that does not fit the mode's geometry is left out, so the layer stays blank
// rather than breaking its history.
void TVLProject::addSampleLayer(const std::string& name, const char* image, const char* icon) {
    // The layer is added without a step. Exactly one of the calls below stores its first step: the
    // image update when no icon follows, the icon update otherwise (which records the image copied
    // in before it too), or a forced store when neither picture fits.
    addLayer(name, false, false, false);
    Bitmap32 picture;
    const bool hasImage =
        loadSampleResource(image, picture) && picture.sameSize(layer(current).image);
    Bitmap32 iconPicture;
    const bool hasIcon =
        icon && loadSampleResource(icon, iconPicture) && iconPicture.sameSize(layer(current).icon);
    if (hasImage) {
        updateBitmap(picture, false, !hasIcon);
    }
    if (hasIcon) {
        updateIcon(iconPicture, false, true);
    }
    if (!hasImage && !hasIcon) {
        storeLayerHistory(true);
    }
}

bool TVLProject::addLayer(const std::string& name, bool storeHistory, bool append, bool force) {
    // force skips the maxLayers limit.
    if (count() >= maxLayers && !force) {
        return false;
    }
    const TPoint imageSize = settings_.imageSize;
    const TPoint iconSize = settings_.iconSize;
    auto rec =
        newLayerRec(uniqueLayerName(name), Bitmap32(imageSize.x, imageSize.y, transparentWhite),
                    Bitmap32(iconSize.x, iconSize.y, maskBlack), true);
    // A new layer has painted nothing, so the painted-only compositions blend none of it until it
    // is drawn on.
    rec->imagePainted = {};
    if (settings_.iconMaskEnabled) {
        // The history starts from the unmasked icon, so the mask is the first step's change.
        rec->icon.clear(transparentWhite);
        applyIconMask(rec->icon);
        // Marking the whole icon unstored makes the first store compare all of it against the
        // maskBlack pixels the history started from.
        rec->iconUnstored = rec->icon.boundsRect();
    }
    if (append) {
        layers.push_back(std::move(rec));
        current = count() - 1;
    } else {
        // Inserting at current puts the new layer just above the one that was current and makes it
        // the current one. A negative current inserts at the front.
        current = std::max(current, 0);
        layers.insert(layers.begin() + current, std::move(rec));
    }
    changed = true;
    // With storeHistory false the caller must store the first step itself, as addSampleLayer does.
    if (storeHistory) {
        storeLayerHistory(true);
    }
    return true;
}

// The histories start from the loaded pixels, so undo stops there and the first step costs no
// delta. One namer serves all the layers, so thousands that share a name stay fast.
// The histories copy every layer's pixels: the layers of a large file are made on threads.
void TVLProject::appendLoadedLayers(std::vector<TLoadedLayer> loaded) {
    // One namer, built once from the existing names, takes each loaded name in turn, so the loaded
    // names are unique among themselves and against the project.
    LayerNamer namer(layers);
    std::vector<std::unique_ptr<TLayerRec>> records(loaded.size());
    std::int64_t pixels = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        loaded[i].name = namer.take(loaded[i].name);
        pixels += std::int64_t(loaded[i].image.pixelCount());
    }
    constexpr std::int64_t pixelsPerThread = 20'000'000;
    // The thread count comes from the total pixel count measured against 20 million pixels per
    // thread.
    const int threads = threadsFor(pixels, pixelsPerThread);
    runInParts(threads, [&](int part) {
        // Each part takes every threads-th layer starting at its own index, so with 3 threads part
        // 1 takes layers 1, 4, 7. Each part writes only its own slots of records, and no two parts
        // touch the same element.
        for (std::size_t i = std::size_t(part); i < loaded.size(); i += std::size_t(threads)) {
            TLoadedLayer& l = loaded[i];
            records[i] =
                newLayerRec(std::move(l.name), std::move(l.image), std::move(l.icon), l.visible);
        }
    });
    // Appended one at a time on this thread, each becoming current so that storeLayerHistory
    // records its first step; the last loaded layer ends up current.
    for (auto& record : records) {
        layers.push_back(std::move(record));
        current = count() - 1;
        changed = true;
        storeLayerHistory(true);
    }
}

// A fresh namer is built from the current names on each call, so the renamed layer's own name also
// counts as taken: a rename that trims to the name it already has gets a number appended.
std::string TVLProject::uniqueLayerName(const std::string& name) const {
    return LayerNamer(layers).take(name);
}

// After erasing, the layer that moved into its place becomes current, or the new last one when the
// last layer was removed. With no layers left, current becomes -1.
void TVLProject::removeLayerAt(int i) {
    if (!layerIndexValid(i)) {
        return;
    }
    layers.erase(layers.begin() + i);
    current = std::min(i, count() - 1);
    changed = true;
}

// Up means toward index 0, the top of the stack; current follows the moved layer, and the same
// applies downward below.
void TVLProject::moveLayerUp() {
    if (!currentLayerValid() || current == 0) {
        return;
    }
    std::swap(layers[std::size_t(current)], layers[std::size_t(current - 1)]);
    --current;
    changed = true;
}

void TVLProject::moveLayerDown() {
    if (!currentLayerValid() || current == count() - 1) {
        return;
    }
    std::swap(layers[std::size_t(current)], layers[std::size_t(current + 1)]);
    ++current;
    changed = true;
}

// Clamped at both ends: selection does not wrap around.
void TVLProject::selPrevLayer() {
    if (currentLayerValid()) {
        current = std::max(0, current - 1);
    }
}

void TVLProject::selNextLayer() {
    if (currentLayerValid()) {
        current = std::min(count() - 1, current + 1);
    }
}

// changed is set only when visibility actually flips, so showing a shown layer leaves the project
// unmodified.
void TVLProject::setVisible(TLayerRec& l, bool visible) {
    if (l.visible != visible) {
        l.visible = visible;
        changed = true;
    }
}

void TVLProject::layerHide() {
    if (currentLayerValid()) {
        setVisible(currentLayer(), false);
    }
}

void TVLProject::layerShow() {
    if (currentLayerValid()) {
        setVisible(currentLayer(), true);
    }
}

bool TVLProject::layerVisible() const {
    return currentLayerValid() && layer(current).visible;
}

void TVLProject::showAllLayers() {
    if (!currentLayerValid()) {
        return;
    }
    for (auto& l : layers) {
        setVisible(*l, true);
    }
}

void TVLProject::hideLayersExceptSel() {
    if (!currentLayerValid()) {
        return;
    }
    for (int i = 0; i < count(); ++i) {
        setVisible(layer(i), i == current);
    }
}

// With no valid current layer the answer is true.
bool TVLProject::onlyCurrentLayerVisible() const {
    if (!currentLayerValid()) {
        return true;
    }
    for (int i = 0; i < count(); ++i) {
        if (layer(i).visible != (i == current)) {
            return false;
        }
    }
    return true;
}

std::string TVLProject::getLayerName() const {
    return currentLayerValid() ? layer(current).name : std::string();
}

void TVLProject::setCurrentLayerName(const std::string& name) {
    if (!currentLayerValid() || name == layer(current).name) {
        return;
    }
    currentLayer().name = uniqueLayerName(name);
    changed = true;
}

void TVLProject::storeLayerHistory(bool force) {
    if (!currentLayerValid()) {
        return;
    }
    TLayerRec& l = currentLayer();
    // Steps after stepIndex are the redo branch and are dropped before the new step is appended,
    // so an edit after an undo discards the undone steps. Example: five steps at stepIndex 2 keep
    // three, and the new step becomes index 3.
    const std::size_t keep = std::size_t(l.stepIndex + 1);
    l.steps.resize(std::min(l.steps.size(), keep));
    l.imagePositions.resize(std::min(l.imagePositions.size(), keep));
    l.iconPositions.resize(std::min(l.iconPositions.size(), keep));

    // Only the unstored rectangle goes to the history. force stores even when nothing is flagged
    // dirty, as for a layer's first step.
    if (imageDirty || force) {
        l.imageHistory->storeDifference(l.image, l.imageUnstored);
        l.imageUnstored = {};
    }
    // A position is pushed for both sides on every step, even when that side did not change. The
    // three vectors therefore stay the same length, and one index names an entry in each.
    l.imagePositions.push_back(l.imageHistory->getCurHistPos());
    if (iconDirty || force) {
        l.iconHistory->storeDifference(l.icon, l.iconUnstored);
        l.iconUnstored = {};
    }
    l.iconPositions.push_back(l.iconHistory->getCurHistPos());

    l.steps.push_back(editPosition());
    l.stepIndex = int(l.steps.size()) - 1;
    // changed follows only real pixel changes: a step that records just a new edit position leaves
    // the saved state as it was.
    if (imageDirty || iconDirty) {
        changed = true;
    }
    // The dirty flags belong to the project, not to a layer, so they are cleared for whichever
    // layer stored.
    imageDirty = false;
    iconDirty = false;
}

bool TVLProject::hasUnstoredChanges() const {
    if (!currentLayerValid()) {
        return false;
    }
    const TLayerRec& l = layer(current);
    // A layer with no step yet, or with changed pixels, always needs a step. Otherwise only a
    // different edit position from the current step's counts.
    if (l.steps.empty() || imageDirty || iconDirty) {
        return true;
    }
    return l.steps[std::size_t(l.stepIndex)] != editPosition();
}

void TVLProject::saveHistoryIfChanged() {
    if (hasUnstoredChanges()) {
        storeLayerHistory(false);
    }
}

std::optional<TLayerStep> TVLProject::undoLayer() {
    if (!currentLayerValid() || currentLayer().steps.empty()) {
        return std::nullopt;
    }
    // Undo at step 0 stays at step 0 but still restores its pixels, taking back edits made since
    // that step.
    return goToLayerStep(std::max(0, currentLayer().stepIndex - 1));
}

std::optional<TLayerStep> TVLProject::redoLayer() {
    if (!currentLayerValid() || currentLayer().steps.empty()) {
        return std::nullopt;
    }
    TLayerRec& l = currentLayer();
    return goToLayerStep(std::min(int(l.steps.size()) - 1, l.stepIndex + 1));
}

TVLProject::RestoredParts TVLProject::restorePixels(TLayerRec& l, int i) {
    // The unstored rectangles go to the history so it can also bring back pixels edited since the
    // last step; both are then cleared. The image's restored area is added to unshown and painted,
    // so the views and the painted-only compositions take it up.
    const std::size_t k = std::size_t(i);
    const TRect image = l.imageHistory->goToHist(l.image, l.imagePositions[k], l.imageUnstored);
    const TRect icon = l.iconHistory->goToHist(l.icon, l.iconPositions[k], l.iconUnstored);
    l.imageUnstored = {};
    l.iconUnstored = {};
    l.imageUnshown = unionRect(l.imageUnshown, image);
    l.imagePainted = unionRect(l.imagePainted, image);
    return {image, icon};
}

TLayerStep TVLProject::goToLayerStep(int i) {
    TLayerRec& l = currentLayer();
    l.stepIndex = i;
    const RestoredParts restored = restorePixels(l, i);
    // Undo and redo move the layer away from what was saved.
    if (!restored.image.isEmpty() || !restored.icon.isEmpty()) {
        changed = true;
    }
    return l.steps[std::size_t(i)];
}

bool TVLProject::subImageChanged() const {
    if (!currentLayerValid()) {
        return true;
    }
    const auto& steps = layer(current).steps;
    // True with fewer than two steps, or when the last two steps name different cells.
    return steps.size() < 2 || steps[steps.size() - 1].cell != steps[steps.size() - 2].cell;
}

void TVLProject::updateBitmap(const Bitmap32& bitmap, bool replaceLast, bool store) {
    updateSide(bitmap, bitmap.boundsRect(), replaceLast, store, false);
}

void TVLProject::updateIcon(const Bitmap32& bitmap, bool replaceLast, bool store) {
    updateSide(bitmap, bitmap.boundsRect(), replaceLast, store, true);
}

void TVLProject::updateBitmap(const Bitmap32& bitmap, TRect changed, bool replaceLast, bool store) {
    updateSide(bitmap, changed, replaceLast, store, false);
}

void TVLProject::updateIcon(const Bitmap32& bitmap, TRect changed, bool replaceLast, bool store) {
    updateSide(bitmap, changed, replaceLast, store, true);
}

TRect TVLProject::takeUnshownImageRect() {
    // Collects and clears every layer's unshown area in one pass, so each change reaches the views
    // once.
    TRect unshown;
    for (auto& l : layers) {
        unshown = unionRect(unshown, l->imageUnshown);
        l->imageUnshown = {};
    }
    return unshown;
}

void TVLProject::markLayerChanged(int i) {
    if (!layerIndexValid(i)) {
        return;
    }
    TLayerRec& l = layer(i);
    // The whole image becomes unstored, unshown and painted, and the whole icon unstored, so the
    // next store, refresh and painted-only composition each treat all of the layer as changed.
    l.imageUnstored = l.imageUnshown = l.imagePainted = l.image.boundsRect();
    l.iconUnstored = l.icon.boundsRect();
}

// `bitmap` equals the layer's side outside `changed`, so only that part is compared and copied.
void TVLProject::updateSide(const Bitmap32& bitmap, TRect changed, bool replaceLast, bool store,
                            bool icon) {
    // Edits to a hidden layer are dropped: no pixels are copied and no step is stored.
    if (!currentLayerValid() || !currentLayer().visible) {
        return;
    }
    TLayerRec& l = currentLayer();
    Bitmap32& target = icon ? l.icon : l.image;
    bool& dirty = icon ? iconDirty : imageDirty;
    if (!bitmap.sameSize(target)) {
        throw std::invalid_argument("edit of another size than the layer");
    }
    auto copyIn = [&](TRect part) {
        part = intersect(part, target.boundsRect());
        target.draw(part.left, part.top, bitmap, part, DrawMode::Opaque);
        TRect& unstored = icon ? l.iconUnstored : l.imageUnstored;
        unstored = unionRect(unstored, part);
        if (!icon) {
            l.imageUnshown = unionRect(l.imageUnshown, part);
            l.imagePainted = unionRect(l.imagePainted, part);
        }
    };
    // The comparison runs only while the side is still clean; once it is dirty, later edits skip
    // it. Example: redrawing a pixel in its own colour leaves dirty false, so with an unchanged
    // edit position no step is stored.
    changed = intersect(changed, target.boundsRect());
    if (!dirty && !changed.isEmpty()) {
        dirty = !samePixelsIn(bitmap, target, changed);
    }
    copyIn(changed);
    // With store false the pixels are only copied in and stay unstored for a later step.
    if (!hasUnstoredChanges() || !store) {
        return;
    }
    if (replaceLast && !l.steps.empty()) {
        // The new step takes the place of the last one. It keeps the tool and cell of the
        // edit, not those of the step undone.
        l.stepIndex = std::max(0, l.stepIndex - 1);
        // Going back one step restores the older pixels over the restored area, and copying the
        // edit back over that area puts the new pixels on top. The step stored next then replaces
        // the old last one, because storeLayerHistory drops the steps after stepIndex.
        const RestoredParts undone = restorePixels(l, l.stepIndex);
        copyIn(icon ? undone.icon : undone.image);
    }
    storeLayerHistory(false);
}

void TVLProject::sizeToImage(Bitmap32& target) const {
    const TPoint size = settings_.imageSize;
    // setSize is called only when the size differs from the sheet's.
    if (target.width() != size.x || target.height() != size.y) {
        target.setSize(size.x, size.y);
    }
}

void TVLProject::drawAllVisibleLayers(Bitmap32& target) const {
    sizeToImage(target);
    composeVisibleLayers(target, target.boundsRect(), false);
}

void TVLProject::drawAllVisibleLayers(Bitmap32& target, ComposedBelowCurrent& below) const {
    sizeToImage(target);
    composeOverBelow(target, target.boundsRect(), {}, false, below);
}

void TVLProject::drawAllVisibleLayers(Bitmap32& target, TRect area, TRect keep,
                                      ComposedBelowCurrent& below) const {
    // keep widens what the kept below composition covers, so that later calls inside it reuse it
    // instead of composing again.
    composeOverBelow(target, intersect(area, target.boundsRect()), keep, true, below);
}

void TVLProject::composeOverBelow(Bitmap32& target, TRect area, TRect keep, bool paintedOnly,
                                  ComposedBelowCurrent& below) const {
    // With no valid current layer there is nothing to split the stack around, so all layers are
    // composed directly.
    if (!currentLayerValid()) {
        composeVisibleLayers(target, area, paintedOnly);
        return;
    }
    if (area.isEmpty()) {
        return;
    }
    const TRect want = intersect(unionRect(area, keep), target.boundsRect());
    keepBelowCurrent(below, want, paintedOnly);
    if (!paintedOnly) {
        // Full composition: the kept below image is the start, and the layers from current up to
        // index 0 are blended over it.
        composeVisibleLayers(target, area, false, &below.image, current, 0);
        return;
    }
    // A part redone after an edit: the layers above are the same for every edit of the current one.
    keepAboveCurrent(below.above, want);
    // Painted-only: the kept below image is the start, only the current layer is blended, and the
    // kept layers above go on top.
    composeVisibleLayers(target, area, true, &below.image, current, current, &below.above);
}

void TVLProject::forgetChangedBelow(ComposedBelowCurrent& below) const {
    // A kept composition is dropped whole as soon as a layer in its stack has unshown pixels
    // inside its valid area. It reads imageUnshown, so it sees only changes that
    // takeUnshownImageRect has not yet taken.
    const auto forgetIfChanged = [this](const std::vector<std::uint64_t>& stack, TRect& valid) {
        for (const auto& l : layers) {
            if (!intersect(l->imageUnshown, valid).isEmpty() &&
                std::find(stack.begin(), stack.end(), l->uid) != stack.end()) {
                valid = {};
                return;
            }
        }
    };
    forgetIfChanged(below.stack, below.valid);
    forgetIfChanged(below.above.stack, below.above.valid);
}

void TVLProject::keepAboveCurrent(LayersAboveCurrent& above, TRect want) const {
    std::vector<std::uint64_t> uids;
    std::vector<const Bitmap32*> images;
    // Collected from current - 1 down to 0, so the list runs from the layer just above the current
    // one to the top.
    for (int i = current - 1; i >= 0; --i) {
        if (layer(i).visible) {
            uids.push_back(layer(i).uid);
            images.push_back(&layer(i).image);
        }
    }
    const Bitmap32& currentImage = layer(current).image;
    above.keep(std::move(uids), std::move(images), {currentImage.width(), currentImage.height()},
               want);
}

// Whatever part is asked for becomes the whole of what is kept: edits stay in one cell for a
// while, and a cell further away is recomposed once rather than a rectangle spanning both.
void TVLProject::keepBelowCurrent(ComposedBelowCurrent& below, TRect want, bool paintedOnly) const {
    std::vector<std::uint64_t> stack;
    for (int i = current + 1; i < count(); ++i) {
        if (layer(i).visible) {
            stack.push_back(layer(i).uid);
        }
    }
    const Bitmap32& currentImage = layer(current).image;
    // A different set or order of visible layers below, or a new image size, makes the whole kept
    // image invalid.
    if (stack != below.stack || !below.image.sameSize(currentImage)) {
        below.stack = std::move(stack);
        below.valid = {};
        if (!below.image.sameSize(currentImage)) {
            below.image.setSize(currentImage.width(), currentImage.height());
        }
    }
    // Nothing is composed when the valid area already covers all of want.
    if (intersect(want, below.valid) == want) {
        return;
    }
    // Composes the layers from the last index up to current + 1 into want; valid then becomes
    // exactly want, replacing the earlier area.
    composeVisibleLayers(below.image, want, paintedOnly, nullptr, count() - 1, current + 1);
    below.valid = want;
}

void TVLProject::composeVisibleLayers(Bitmap32& target, TRect area, bool paintedOnly) const {
    composeVisibleLayers(target, area, paintedOnly, nullptr, count() - 1, 0);
}

// A band of rows at a time, so that the band stays in the cache while every layer is blended
// onto it: the sheet is written once, not once per layer. Bands do not depend on each other, so
// a large composition shares them out between threads.
void TVLProject::composeVisibleLayers(Bitmap32& target, TRect area, bool paintedOnly,
                                      const Bitmap32* start, int bottom, int top,
                                      const LayersAboveCurrent* above) const {
    // Bands are dealt out in turn: with two threads and an area starting at row 0, part 0 takes
    // rows 0-7, 16-23, ... and part 1 takes rows 8-15, 24-31, ...
    constexpr int bandRows = 8;
    constexpr std::int64_t pixelsPerThread = 500'000;
    // The layers above blend only their blocks that hold a pixel, often few: counted whole, they
    // would share a small recomposition out between threads that cost more than they save.
    std::int64_t pixels = start ? std::int64_t(area.width()) * area.height() : 0;
    for (int i = top; i <= bottom; ++i) {
        pixels += layer(i).visible ? std::int64_t(area.width()) * area.height() : 0;
    }
    pixels += above ? above->pixelsToBlend(area) : 0;
    const int threads = threadsFor(pixels, pixelsPerThread);
    runInParts(threads, [&](int part) {
        for (int y = area.top + part * bandRows; y < area.bottom; y += threads * bandRows) {
            const TRect band{area.left, y, area.right, std::min(y + bandRows, area.bottom)};
            // Each band starts from the start image or from transparent white, so old target
            // pixels in the area never show through.
            if (start) {
                target.draw(band.left, band.top, *start, band, DrawMode::Opaque);
            } else {
                target.fillRect(band, transparentWhite);
            }
            // Higher indexes lie lower in the stack and are blended first; index top goes on last.
            for (int i = bottom; i >= top; --i) {
                const TLayerRec& l = layer(i);
                if (l.visible) {
                    blendPart(target, l.image,
                              paintedOnly ? intersect(band, l.imagePainted) : band);
                }
            }
            if (above) {
                above->blendOver(target, band);
            }
        }
    });
}

void TVLProject::drawAllVisibleIcons(Bitmap32& target) const {
    // Icons are always composed whole, with no kept parts.
    target.setSize(settings_.iconSize.x, settings_.iconSize.y, transparentWhite);
    for (int i = count() - 1; i >= 0; --i) {
        if (layer(i).visible) {
            blendAll(target, layer(i).icon);
        }
    }
}

void TVLProject::addLayerToBitmap(Bitmap32& target) const {
    if (currentLayerValid()) {
        blendAll(target, layer(current).image);
    }
}

void TVLProject::addIconToBitmap(Bitmap32& target, int i) const {
    if (layerIndexValid(i)) {
        blendAll(target, layer(i).icon);
    }
}

void TVLProject::drawLayerOnBitmap(Bitmap32& target, bool withBackground, TColor background) const {
    if (!currentLayerValid()) {
        target.clear(transparentWhite);
        return;
    }
    const Bitmap32& image = layer(current).image;
    if (withBackground) {
        // The background colour goes in with alpha 0.
        target.setSize(image.width(), image.height(), toColor32(background, 0));
        blendAll(target, image);
    } else {
        target = image;
    }
}

void TVLProject::drawLayerOnBitmap(Bitmap32& target, bool withBackground, TColor background,
                                   TRect area) const {
    // There is no current-layer check here. This version needs a valid current layer and a target
    // of the image's size, since it reads the image at the target's coordinates.
    const Bitmap32& image = layer(current).image;
    area = intersect(area, target.boundsRect());
    if (withBackground) {
        target.fillRect(area, toColor32(background, 0));
        blendPart(target, image, area);
    } else {
        target.draw(area.left, area.top, image, area, DrawMode::Opaque);
    }
}

void TVLProject::drawIconOnBitmap(Bitmap32& target, bool withBackground, TColor background) const {
    if (!currentLayerValid()) {
        target.clear(transparentWhite);
        return;
    }
    const Bitmap32& icon = layer(current).icon;
    if (withBackground) {
        target.setSize(icon.width(), icon.height(), toColor32(background, 0));
        blendAll(target, icon);
    } else {
        target = icon;
    }
}

int TVLProject::getLayerPanSize(int minHeight, const QFont& font) const {
    const int textHeight = QFontMetrics(font).height();
    // rowTop(count) is where a row after the last one would start, and 4 more pixels leave a
    // margin. With 3 layers and text height 16 that is 61 + 4 = 65, unless minHeight is larger.
    const int lastBottom = rowTop(count(), textHeight);
    return std::max(minHeight, lastBottom + 4);
}

QImage TVLProject::drawLayersAsList(int width, int minHeight, const QFont& font) const {
    const int textHeight = QFontMetrics(font).height();
    QImage list(width, getLayerPanSize(minHeight, font), QImage::Format_RGB32);
    list.fill(qColor(white));
    QPainter p(&list);
    p.setFont(font);
    for (int i = 0; i < count(); ++i) {
        const TLayerRec& l = layer(i);
        const int y = rowTop(i, textHeight);
        TColor fill = white;
        if (i == current) {
            fill = l.visible ? currentVisibleFill : currentHiddenFill;
        }
        // Each row box is textHeight + 5 tall while rows are textHeight + 4 apart, so neighbouring
        // boxes share their border line.
        drawFramedRect(p, 1, y, width - 1, y + textHeight + 5, rowPenColor, fill);
        const TRect box = visibilityBox(width, y);
        drawFramedRect(p, box.left, box.top, box.right, box.bottom, black, white);
        if (l.visible) {
            p.setPen(qColor(black));
            // The two diagonals of the box draw the cross that marks a visible layer.
            p.drawLine(box.left, box.top, box.right - 1, box.bottom - 1);
            p.drawLine(box.right - 1, box.top, box.left, box.bottom - 1);
        }
        p.setPen(qColor(black));
        p.drawText(QRect(5, y + 3, width - 25, textHeight), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromStdString(l.name));
    }
    p.setPen(qColor(black));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width - 1, list.height() - 1);
    return list;
}

void TVLProject::setLayerByClick(int y, const QFont& font) {
    const int textHeight = QFontMetrics(font).height();
    for (int i = 0; i < count(); ++i) {
        const int top = rowTop(i, textHeight);
        // The hit test uses the same row rectangle as the drawing, and the loop stops at the first
        // match, so a click on a shared border selects the upper row. A click below every row
        // leaves current as it was.
        if (y >= top && y < top + textHeight + 5) {
            current = i;
            break;
        }
    }
    // This runs for whichever layer is current after the click.
    saveHistoryIfChanged();
}

bool TVLProject::hideShowByClick(int width, int x, int y, const QFont& font) {
    const int textHeight = QFontMetrics(font).height();
    for (int i = 0; i < count(); ++i) {
        // Only the visibility box reacts; x and y are in list coordinates.
        if (visibilityBox(width, rowTop(i, textHeight)).contains(x, y)) {
            setVisible(layer(i), !layer(i).visible);
            return true;
        }
    }
    // False tells the caller that the click missed every box.
    return false;
}
