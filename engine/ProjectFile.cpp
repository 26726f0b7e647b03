/*
 * Saves and loads project files: an int32 marker followed by tagged sections, each tag itself a
 * 256-byte field. Saving writes every section through `ProjectWriter` into a QSaveFile, which is
 * committed only when every write succeeded. Loading reads through `ProjectReader`, whose reads
 * must be satisfied in full; `ProjectFileParser` checks the whole file against the geometry it
 * will be applied with, and only then does `applyContents` change the global document. A
 * `BadProjectFile` or failed allocation while parsing makes `loadProject` return false with the
 * document unchanged.
 */
#include "engine/ProjectFile.h"

#include "engine/GeneralRoutines.h"
#include "engine/Hashes.h"
#include "engine/ImageModes.h"
#include "engine/SafeFile.h"
#include "engine/TextCodec.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QFile>
#include <QSaveFile>
#include <bit>
#include <cassert>
#include <optional>
#include <stdexcept>
#include <string_view>

// Layer pixels are stored as little-endian 32-bit words, which is their layout in memory here.
static_assert(std::endian::native == std::endian::little);

namespace {

// The first int32 of every project file; `parse` rejects any file that does not start with it.
constexpr std::int32_t projectMagic = -384;
// A field is one length byte followed by the text, so at most 255 text bytes fit: the largest
// length one byte can hold.
constexpr std::size_t fieldSize = 256;
constexpr std::size_t maxFieldText = fieldSize - 1;

constexpr std::string_view infoTag = "AInfo";
constexpr std::string_view animListTag = "AAnimList";
constexpr std::string_view tileGridTag = "ATilePrevGrid";
constexpr std::string_view imagesTag = "AImages";
constexpr std::string_view workTimeTag = "AWorkTimeHash";
constexpr std::string_view selectionTag = "ASelSubImg";
constexpr std::string_view paletteTag = "AColorPalette";

// Animation entries and tile-preview entries name cells of the largest grid any mode makes. A
// sprite sheet keeps the default animation list of five by five cells, so entries are not
// bound to the project's own grid.
constexpr int maxCellIndex = maxCustomCells - 1;
// Nine digits bound the delay at 999,999,999, which fits in a `long`; a tenth digit is left
// unread, and the entry then fails its end-of-text check.
constexpr std::size_t maxEntryTimeDigits = 9;

std::string workTimeHash(std::int32_t workTime, const std::string& projectIdBytes) {
    // Ties the stored work time to the project id and the service's API key; `applyWorkTime`
    // recomputes this to accept or reset the stored time.
    return sha256Hex(vars().services.service.apiKey + std::to_string(workTime) + projectIdBytes);
}

// ---- Writing ----

class ProjectWriter {
public:
    explicit ProjectWriter(QIODevice& device) : device_(device) {}

    void bytes(const void* data, std::size_t n) {
        // `ok_` stays false after the first short or failed write, and the `&&` skips every later
        // write, so `saveProject` needs only one check at the end.
        ok_ = ok_ && device_.write(static_cast<const char*>(data), qint64(n)) == qint64(n);
    }
    void byte(std::uint8_t value) { bytes(&value, 1); }
    void int32(std::int32_t value) {
        const std::uint32_t u = std::uint32_t(value);
        // Bytes are written low first whatever the value: 0x01020304 is stored as 04 03 02 01,
        // matching `ProjectReader::int32`.
        const unsigned char b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                                    std::uint8_t(u >> 24)};
        bytes(b, 4);
    }
    void point(TPoint p) {
        int32(p.x);
        int32(p.y);
    }
    // A length byte, the text and zeros up to the field's 256 bytes; `text` fits already.
    void field(const std::string& text) {
        // Callers cut text to `maxFieldText` first, so the length always fits the single length
        // byte.
        assert(text.size() <= maxFieldText);
        char block[fieldSize] = {};
        block[0] = char(text.size());
        text.copy(block + 1, text.size());
        bytes(block, fieldSize);
    }
    void tag(std::string_view name) { field(std::string(name)); }
    // Pixels are copied straight from memory; the little-endian `static_assert` makes that the
    // file's word layout.
    void pixels(const Bitmap32& bitmap) { bytes(bitmap.bits(), bitmap.byteCount()); }
    bool ok() const { return ok_; }

private:
    QIODevice& device_;
    bool ok_ = true;
};

// The reader sizes every layer by the document's image and icon sizes. A layer of any other size
// would shift every byte after it, so such a project is not saved.
bool layersFitGeometry(const TVLProject& project, const Vars& v) {
    for (const auto& layer : project.layers) {
        if (layer->image.width() != v.doc.imageSize.x ||
            layer->image.height() != v.doc.imageSize.y || layer->icon.width() != v.doc.iconSize.x ||
            layer->icon.height() != v.doc.iconSize.y) {
            return false;
        }
    }
    return true;
}

void writeProject(ProjectWriter& out, const TVLProject& project, const Vars& v) {
    // Sections follow the marker with the geometry first, since the parser rejects a geometry
    // section that comes after any other.
    out.int32(projectMagic);

    out.tag(infoTag);
    out.byte(v.services.appSettings.imageMode);
    out.point(v.doc.imageSize);
    out.point(v.doc.cellSize);
    out.point(v.doc.lastCell);
    out.int32(project.current);
    out.point(v.doc.currentCell);

    out.tag(animListTag);
    // Counts are stored minus one, so an empty list writes -1; `readCount` adds the one back.
    out.int32(std::int32_t(v.doc.animationList.size()) - 1);
    for (const std::string& entry : v.doc.animationList) {
        out.field(cutToBytes(entry, maxFieldText));
    }

    out.tag(tileGridTag);
    // The tile grid and the palette have fixed sizes, so no count is written before them.
    for (const auto& column : v.doc.tilePreviewGrid) {
        for (const TPoint& tile : column) {
            out.point(tile);
        }
    }

    out.tag(imagesTag);
    out.int32(project.count() - 1);
    for (const auto& layer : project.layers) {
        out.field(cutToBytes(layer->name, maxFieldText));
        out.pixels(layer->image);
        out.pixels(layer->icon);
        out.byte(layer->visible ? 1 : 0);
    }

    // The id is cut once, and those same bytes are both stored and hashed, so the hash checked on
    // load matches the stored field.
    const std::string projectId = cutToBytes(v.doc.projectId, maxFieldText);
    out.tag(workTimeTag);
    out.int32(v.doc.workTime);
    out.field(projectId);
    out.field(workTimeHash(v.doc.workTime, projectId));

    out.tag(selectionTag);
    out.field(cutToBytes(v.doc.selectedSubImages, maxFieldText));

    out.tag(paletteTag);
    for (const TColor color : v.doc.colorPalette) {
        out.int32(std::int32_t(color));
    }
}

// ---- Reading ----

struct BadProjectFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every check while parsing throws the same exception type, which `loadProject` turns into false.
void require(bool condition, const char* what) {
    if (!condition) {
        throw BadProjectFile(what);
    }
}

// Reads the file in order; every read must be satisfied in full.
class ProjectReader {
public:
    // The size is taken once at the start, so `remaining` can bound counts before anything is
    // allocated for them.
    explicit ProjectReader(QFile& file) : file_(file), size_(file.size()) {}

    std::int64_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }

    void bytes(void* to, std::size_t n) {
        // The length is checked before reading, so a short file fails with its own message instead
        // of a partial read.
        require(std::int64_t(n) <= remaining(), "file ends inside a section");
        require(file_.read(static_cast<char*>(to), qint64(n)) == qint64(n), "read failed");
        pos_ += std::int64_t(n);
    }
    std::uint8_t byte() {
        std::uint8_t value;
        bytes(&value, 1);
        return value;
    }
    std::int32_t int32() {
        unsigned char b[4];
        bytes(b, 4);
        // Reassembles the low-first byte order written by `ProjectWriter::int32`.
        return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                            std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    }
    TPoint point() {
        // Two statements make sure x is read before y.
        const std::int32_t x = int32();
        return {x, int32()};
    }
    // The field's text as stored; the bytes after it carry no meaning.
    std::string field() {
        char block[fieldSize];
        bytes(block, fieldSize);
        // The length byte is read unsigned, so lengths from 128 to 255 stay positive and the text
        // never runs past the 256-byte block.
        return std::string(block + 1, static_cast<unsigned char>(block[0]));
    }
    void pixels(Bitmap32& bitmap) { bytes(bitmap.bits(), bitmap.byteCount()); }

private:
    QFile& file_;
    std::int64_t size_;
    std::int64_t pos_ = 0;
};

struct InfoSection {
    TImageMode mode = imSpriteSheet;
    TPoint imageSize;
    TPoint cellSize;
    TPoint lastCell;
    std::int32_t currentLayer = 0;
    TPoint currentCell;
};

struct WorkTimeSection {
    std::int32_t workTime = 0;
    std::string projectIdBytes;
    std::string hash;
};

// Everything a file holds, checked, before any of it is applied. A later section of the same
// kind replaces an earlier one, as applying them in turn would.
struct ProjectFileContents {
    // Each section is optional here; `parse` still requires info and layers.
    std::optional<InfoSection> info;
    std::optional<std::vector<std::string>> animationList;
    std::optional<TilePreviewGrid> tileGrid;
    std::optional<std::vector<TLoadedLayer>> layers;
    std::optional<WorkTimeSection> workTime;
    std::optional<std::string> selectedSubImages;
    std::optional<std::array<TColor, paletteColorCount>> palette;
};

bool insideGrid(TPoint cell, TPoint lastCell) {
    // Bounds are inclusive: with `lastCell` {4, 4}, the cells 0 to 4 in each direction are inside.
    return cell.x >= 0 && cell.y >= 0 && cell.x <= lastCell.x && cell.y <= lastCell.y;
}

// Reads the digits at `p` as a number of at most `maxDigits` digits.
std::optional<long> readNumber(std::string_view text, std::size_t& p, std::size_t maxDigits) {
    const std::size_t start = p;
    long value = 0;
    // Stops at the first non-digit or after `maxDigits` digits; leading zeros are accepted, so
    // "07" reads as 7.
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - start < maxDigits) {
        value = value * 10 + (text[p++] - '0');
    }
    // No digit at all gives nullopt, so "#.3@10" is rejected.
    if (p == start) {
        return std::nullopt;
    }
    return value;
}

// "#column.row@milliseconds".
bool isAnimationEntry(std::string_view text) {
    std::size_t p = 0;
    // `expect` moves past the character even when it does not match; a failed expect ends the
    // check, so that does no harm.
    auto expect = [&](char c) { return p < text.size() && text[p++] == c; };
    if (!expect('#')) {
        return false;
    }
    const auto column = readNumber(text, p, 2);
    if (!column || !expect('.')) {
        return false;
    }
    const auto row = readNumber(text, p, 2);
    // "#3.12@100" reads column 3, row 12 and time 100 and ends exactly at the text's end.
    // "#123.1@5" fails because the column stops at 12 and '3' is not '.'.
    if (!row || !expect('@') || !readNumber(text, p, maxEntryTimeDigits) || p != text.size()) {
        return false;
    }
    return *column <= maxCellIndex && *row <= maxCellIndex;
}

bool isCustomGeometry(TPoint imageSize, TPoint cellSize, TPoint lastCell) {
    // Each direction needs a cell count and a cell side within the custom limits, and an image
    // side exactly cells × side. With `lastCell.x` 9 and cell width 32, the image must be 320
    // wide, assuming both values are in range. Computing in 64 bits keeps lastCell+1 and the
    // product from overflowing.
    auto fits = [](std::int64_t cells, std::int32_t side, std::int32_t image) {
        return cells >= minCustomCells && cells <= maxCustomCells && side >= minCustomCellSide &&
               side <= maxCustomCellSide && std::int64_t(image) == cells * side;
    };
    return fits(std::int64_t(lastCell.x) + 1, cellSize.x, imageSize.x) &&
           fits(std::int64_t(lastCell.y) + 1, cellSize.y, imageSize.y);
}

// Parses and checks a whole file against the geometry its sections will be applied with.
class ProjectFileParser {
public:
    // The parser starts from the document's geometry; the info section, which must come first,
    // replaces the image size and last cell. The icon size always stays the document's.
    ProjectFileParser(ProjectReader& in, const Vars& v)
        : in_(in), imageSize_(v.doc.imageSize), lastCell_(v.doc.lastCell),
          iconSize_(v.doc.iconSize) {}

    ProjectFileContents parse() {
        // The marker is read only when four bytes remain, so a tiny file gets the "not a project
        // file" message.
        require(in_.remaining() >= 4 && in_.int32() == projectMagic, "not a project file");
        while (!in_.atEnd()) {
            // Tags are compared as whole fields; a field matching no tag starts no section and the
            // loop reads the next field.
            const std::string tag = in_.field();
            if (tag == infoTag) {
                readInfo();
            } else if (tag == animListTag) {
                readAnimationList();
            } else if (tag == tileGridTag) {
                readTileGrid();
            } else if (tag == imagesTag) {
                readLayers();
            } else if (tag == workTimeTag) {
                readWorkTime();
            } else if (tag == selectionTag) {
                readSelection();
            } else if (tag == paletteTag) {
                readPalette();
            }
        }
        // Every saved project has both: a file without them would keep the open layers under
        // the new file name.
        require(contents_.info && contents_.layers, "geometry or layers missing");
        return std::move(contents_);
    }

private:
    void startSection() { sectionSeen_ = true; }

    // The mode change resets what came before, and the geometry decides the size of what
    // follows, so the geometry comes first or not at all.
    void readInfo() {
        require(!sectionSeen_, "geometry after other sections");
        startSection();
        InfoSection info;
        const std::uint8_t mode = in_.byte();
        // Anything above `imCustom` is rejected before the cast, so `info.mode` is always a known
        // mode.
        require(mode <= imCustom, "unknown image mode");
        info.mode = TImageMode(mode);
        info.imageSize = in_.point();
        info.cellSize = in_.point();
        info.lastCell = in_.point();
        info.currentLayer = in_.int32();
        info.currentCell = in_.point();
        // Fixed modes take their geometry from `geometryOfMode`. The stored points are still read
        // to move past them, but their values are dropped.
        if (info.mode == imCustom) {
            require(isCustomGeometry(info.imageSize, info.cellSize, info.lastCell),
                    "custom geometry out of range");
        } else {
            const ModeGeometry fixed = geometryOfMode(info.mode);
            info.imageSize = fixed.imageSize;
            info.cellSize = fixed.cellSize;
            info.lastCell = fixed.lastCell;
        }
        // {-1, -1} is the one current cell outside the grid that is accepted.
        require(info.currentCell == TPoint{-1, -1} || insideGrid(info.currentCell, info.lastCell),
                "current cell outside the grid");
        // Layer sizes and the selection check read these values, so later sections use the
        // geometry of this file.
        imageSize_ = info.imageSize;
        lastCell_ = info.lastCell;
        contents_.info = info;
    }

    std::int64_t readCount(std::int64_t bytesEach) {
        // Computed in 64 bits, so a stored int32 maximum plus one cannot overflow; a stored -1
        // means zero items.
        const std::int64_t count = std::int64_t(in_.int32()) + 1;
        // Bounding the count by the bytes left stops a huge count from allocating: with 1000 bytes
        // left and 256 per entry, at most 3 entries pass.
        require(count >= 0 && count <= in_.remaining() / bytesEach, "count beyond the file");
        return count;
    }

    void readAnimationList() {
        startSection();
        const std::int64_t count = readCount(fieldSize);
        std::vector<std::string> entries;
        entries.reserve(std::size_t(count));
        for (std::int64_t i = 0; i < count; ++i) {
            std::string entry = in_.field();
            require(isAnimationEntry(entry), "bad animation entry");
            entries.push_back(std::move(entry));
        }
        contents_.animationList = std::move(entries);
    }

    void readTileGrid() {
        startSection();
        TilePreviewGrid grid{};
        for (auto& column : grid) {
            for (TPoint& tile : column) {
                tile = in_.point();
                require(insideGrid(tile, {maxCellIndex, maxCellIndex}), "tile outside the grid");
            }
        }
        contents_.tileGrid = grid;
    }

    void readLayers() {
        startSection();
        // An earlier layers section is released before the new layers are allocated.
        contents_.layers.reset();
        const std::int64_t imageBytes = std::int64_t(imageSize_.x) * imageSize_.y * 4;
        const std::int64_t iconBytes = std::int64_t(iconSize_.x) * iconSize_.y * 4;
        // Each layer is a name field, the image and icon pixels at 4 bytes each, and a visibility
        // byte. A 320 × 320 image alone is 409,600 bytes.
        const std::int64_t count = readCount(std::int64_t(fieldSize) + imageBytes + iconBytes + 1);
        std::vector<TLoadedLayer> layers(static_cast<std::size_t>(count));
        for (TLoadedLayer& layer : layers) {
            layer.name = decodeFieldText(in_.field());
            layer.image.setSize(imageSize_.x, imageSize_.y);
            in_.pixels(layer.image);
            layer.icon.setSize(iconSize_.x, iconSize_.y);
            in_.pixels(layer.icon);
            layer.visible = in_.byte() != 0;
        }
        contents_.layers = std::move(layers);
    }

    void readWorkTime() {
        startSection();
        WorkTimeSection section;
        // The hash is only stored here; `applyWorkTime` checks it.
        section.workTime = in_.int32();
        section.projectIdBytes = in_.field();
        section.hash = in_.field();
        contents_.workTime = std::move(section);
    }

    void readSelection() {
        startSection();
        std::string selection = in_.field();
        // One character per cell, '0' or '1': with `lastCell` {4, 4} the field must be exactly 25
        // characters.
        const std::int64_t cells =
            (std::int64_t(lastCell_.x) + 1) * (std::int64_t(lastCell_.y) + 1);
        require(std::int64_t(selection.size()) == cells &&
                    selection.find_first_not_of("01") == std::string::npos,
                "selection does not match the grid");
        contents_.selectedSubImages = std::move(selection);
    }

    void readPalette() {
        startSection();
        std::array<TColor, paletteColorCount> palette{};
        for (TColor& color : palette) {
            color = TColor(in_.int32());
        }
        contents_.palette = palette;
    }

    ProjectReader& in_;
    TPoint imageSize_;
    TPoint lastCell_;
    TPoint iconSize_;
    bool sectionSeen_ = false;
    ProjectFileContents contents_;
};

void applyWorkTime(Document& doc, const WorkTimeSection& section) {
    // A matching hash keeps the stored time and id. Any mismatch, including a changed id or API
    // key, restarts the time at zero under a fresh random id.
    if (workTimeHash(section.workTime, section.projectIdBytes) == section.hash) {
        doc.workTime = section.workTime;
        doc.projectId = decodeFieldText(section.projectIdBytes);
    } else {
        doc.workTime = 0;
        doc.projectId = randomId(255);
    }
}

// Runs only after a full parse, so every section is already checked. Geometry and mode are set
// first because the view's refresh builds the project that the layers then fill.
void applyContents(ProjectFileContents& contents, const std::string& path) {
    Vars& v = vars();
    const InfoSection& info = *contents.info;
    v.doc.imageSize = info.imageSize;
    v.doc.cellSize = info.cellSize;
    v.doc.lastCell = info.lastCell;
    // Compared before the assignment, so the view learns whether the mode actually changed.
    const bool modeChanged = v.services.appSettings.imageMode != info.mode;
    v.services.appSettings.imageMode = info.mode;
    v.services.view->refreshAfterModeChange(modeChanged);
    // The refresh must keep the geometry just set and leave a project; otherwise the checked sizes
    // of the loaded layers would not match.
    if (v.doc.imageSize != info.imageSize) {
        throw std::logic_error("the mode change did not keep the sheet geometry");
    }
    if (!v.doc.project) {
        throw std::logic_error("the mode change made no project");
    }
    v.doc.currentCell = info.currentCell;
    // The mode change has replaced the project: only the new global one is filled.
    TVLProject& project = *v.doc.project;
    if (contents.animationList) {
        v.doc.animationList = std::move(*contents.animationList);
    }
    if (contents.tileGrid) {
        v.doc.tilePreviewGrid = *contents.tileGrid;
    }
    // Every existing layer is removed before the loaded ones are added, so no layer of the
    // previous project remains.
    while (project.count() > 0) {
        project.removeLayerAt(0);
    }
    project.appendLoadedLayers(std::move(*contents.layers));
    if (contents.workTime) {
        applyWorkTime(v.doc, *contents.workTime);
    }
    if (contents.selectedSubImages) {
        v.doc.selectedSubImages = *contents.selectedSubImages;
    }
    if (contents.palette) {
        v.doc.colorPalette = *contents.palette;
    }

    project.fileName = path;
    // A stored layer index that is not valid falls back to the top layer, the last one.
    project.current =
        project.layerIndexValid(info.currentLayer) ? info.currentLayer : project.count() - 1;
    // With no current cell ({-1, -1}), the animation row starts at 0.
    v.doc.animCell.y = v.doc.currentCell.y == -1 ? 0 : v.doc.currentCell.y;
    // Cleared last, after the edits made while applying the file, so the freshly loaded project
    // counts as unchanged.
    project.changed = false;
}

} // namespace

bool saveProject(TVLProject& project, const std::string& path) {
    const Vars& v = vars();
    // Checked before the file is opened, so a project of mismatched layers leaves any existing
    // file untouched.
    if (!layersFitGeometry(project, v)) {
        return false;
    }
    QSaveFile file(QString::fromStdString(path));
    if (!openReplacing(file)) {
        return false;
    }
    ProjectWriter out(file);
    writeProject(out, project, v);
    // Nothing is committed when any write failed, so QSaveFile leaves the file at `path` as it
    // was. The project is marked saved only after a successful commit.
    if (!out.ok() || !file.commit()) {
        return false;
    }
    project.changed = false;
    project.fileName = path;
    return true;
}

bool saveProjectUnderItsName(TVLProject& project) {
    // A project that `canSave` rejects is not written, and the result is false.
    return project.canSave() && saveProject(project, project.fileName);
}

bool loadProject(const std::string& path) {
    Vars& v = vars();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Held outside the try, so the parsed contents outlive the reader and are applied after the
    // file is closed. Exceptions other than the two caught here reach the caller.
    std::optional<ProjectFileContents> contents;
    try {
        ProjectReader in(file);
        contents = ProjectFileParser(in, v).parse();
    } catch (const BadProjectFile&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    file.close();
    applyContents(*contents, path);
    return true;
}
