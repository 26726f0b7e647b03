// Pictures in and out: sheet, icon and palette PNGs, the tile-preview PNG, the animated GIF, and
// the sheet commands that replace every cell (Clear, Fill With Tile).
#include "app/BitmapView.h"
#include "app/ColorConvert.h"
#include "app/ColorPanelWindows.h"
#include "app/CommandRegistry.h"
#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "engine/Board.h"
#include "engine/ColorPalette.h"
#include "engine/ColorPanelInput.h"
#include "engine/ColorPanels.h"
#include "engine/EditOps.h"
#include "engine/Gr32Png2.h"
#include "engine/ImpExp.h"
#include "engine/RectSelection.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"
#include "engine/WorkingCommit.h"

#include <QMouseEvent>
#include <algorithm>
#include <exception>
#include <utility>

namespace {

inline constexpr const char* noLayerText = "Please select a layer first!";
inline constexpr const char* paletteFileName = "colorPalette.png";

// True when the project has a valid current layer; otherwise posts the layer error and returns
// false, so the picture commands stop before any dialog opens.
bool currentLayerOrRefusal() {
    if (vars().doc.project->currentLayerValid()) {
        return true;
    }
    showStatusMessage(noLayerText, statusErrorColor);
    return false;
}

// A picture the user asked for that could not be written says why; nothing is thrown on.
void writePng(const Bitmap32& picture, const std::string& path) {
    try {
        saveBitmapPng(picture, path);
    } catch (const std::exception& e) {
        showStatusMessage(e.what(), statusErrorColor);
    }
}

// Shared ending of the commands that change the sheet or icon: commit after the change, then
// redraw with both flags set.
void commitBothSides() {
    commitAfterIconChange();
    refreshAllViews(true, true);
}

} // namespace

// The six commands without arguments go through a table of member pointers; the picture commands
// that need the icon-or-sheet flag are registered one by one.
void TForm1::connectExchangeCommands() {
    using enum CommandId;
    const std::pair<CommandId, void (TForm1::*)()> commands[] = {
        {ClearSheet, &TForm1::clearSheet},
        {FillWithTile, &TForm1::fillWithTileCommand},
        {ExportTilePreview, &TForm1::exportTilePreview},
        {ExportGif, &TForm1::exportGifCommand},
        {ImportPalette, &TForm1::importPalette},
        {ExportPalette, &TForm1::exportPalette},
    };
    for (const auto& [id, command] : commands) {
        // The member pointer is copied into each lambda, so it stays valid after the local table
        // is gone.
        commands_->registerCommand(id, [this, command = command] { (this->*command)(); });
    }
    commands_->registerCommand(ImportIcon, [this] { importPicture(true); });
    commands_->registerCommand(ExportIcon, [this] { exportPicture(true); });
    commands_->registerCommand(ImportSheet, [this] { importPicture(false); });
    commands_->registerCommand(ExportSheet, [this] { exportPicture(false); });
    // Makes this window the event filter of the palette picture, so its mouse presses reach this
    // window.
    pictureView_[20]->installEventFilter(this);
}

// The palette picture's clicks; every other event goes on.
bool TForm1::paletteMouseEvent(QObject* watched, QEvent* event) {
    // Only presses on the palette picture are handled; returning false lets every other event go
    // on as usual.
    if (event->type() != QEvent::MouseButtonPress || watched != pictureView_[20]) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The widget position becomes a TPoint and the Ctrl state becomes the replace-entry flag.
    paletteClick(tPointOf(mouse->position().toPoint()), panelButton(mouse->button()),
                 mouse->modifiers() & Qt::ControlModifier);
    return true;
}

void TForm1::importPicture(bool icon) {
    if (!currentLayerOrRefusal()) {
        return;
    }
    Vars& v = vars();
    // The expected size goes into the filter text, e.g. a 32 x 32 icon gives "*.png
    // (32x32)|*.png".
    const TPoint size = icon ? v.doc.iconSize : v.doc.imageSize;
    // A reference, so the remembered path is written straight back into the settings.
    std::string& last = icon ? v.services.appSettings.lastIconImportPath
                             : v.services.appSettings.lastImageImportPath;
    const QString filter = QStringLiteral("*.png (%1x%2)|*.png").arg(size.x).arg(size.y);
    const QString chosen = fileDialogs().open(
        this, {icon ? QStringLiteral("Import Icon") : QStringLiteral("Import Sheet"), filter,
               dialogStartPath(QString::fromStdString(last))});
    if (chosen.isEmpty()) {
        return;
    }
    // The chosen path is remembered even if the import that follows fails.
    last = chosen.toStdString();
    // The current bitmap is filled in place; only a true result commits it and refreshes the
    // views.
    if (importPngSameSize(icon ? v.doc.currentIcon : v.doc.currentImage, last)) {
        commitBothSides();
    }
}

void TForm1::exportPicture(bool icon) {
    if (!currentLayerOrRefusal()) {
        return;
    }
    Vars& v = vars();
    std::string& last = icon ? v.services.appSettings.lastIconExportPath
                             : v.services.appSettings.lastImageExportPath;
    const QString chosen = fileDialogs().save(
        this, {icon ? QStringLiteral("Export Icon") : QStringLiteral("Export Sheet"),
               QStringLiteral("*.png|*.png"), dialogStartPath(QString::fromStdString(last))});
    if (chosen.isEmpty()) {
        return;
    }
    last = chosen.toStdString();
    // A sheet export writes the current image; an icon export writes the composed icon when layers
    // are used for the icon, else the current icon.
    const Bitmap32 picture = !icon                                     ? v.doc.currentImage
                             : v.services.appSettings.useLayersForIcon ? v.caches.composedIcon
                                                                       : v.doc.currentIcon;
    // ".png" is appended when missing; a write failure becomes a status message.
    writePng(picture, pngFileNameFor(chosen).toStdString());
}

void TForm1::clearSheet() {
    Vars& v = vars();
    // Refused both when there is no valid layer and when the current layer is hidden.
    if (!v.doc.project->currentLayerValid() || !v.doc.project->currentLayer().visible) {
        showStatusMessage("You can only apply this to visible layers!", statusErrorColor);
        return;
    }
    // Every pixel of the current image becomes transparentWhite before the commit.
    v.doc.currentImage.clear(transparentWhite);
    commitBothSides();
}

void TForm1::fillWithTileCommand() {
    dropSelection();
    fillWithTile();
    commitWorkingBitmap(false);
    refreshAllViews(true, true);
}

void TForm1::exportTilePreview() {
    // Written into the program folder under a fixed name, without a dialog.
    writePng(vars().caches.tilePreviewView, vars().services.programFolder + "myTilePreview.png");
}

// Every entry is checked before the file is written; a bad one is reported, never thrown on.
void TForm1::exportGifCommand() {
    Vars& v = vars();
    // An empty list stops the command before any file is touched.
    if (v.doc.animationList.empty()) {
        showStatusMessage("Please add animation list entries!", statusErrorColor);
        return;
    }
    const std::string path = v.services.programFolder + "myAnimation.gif";
    // A thrown error ends the command with its message as the status, and no log line is written.
    try {
        exportGifAnimation(path, v.doc.animationList);
    } catch (const std::exception& e) {
        showStatusMessage(e.what(), statusErrorColor);
        return;
    }
    addLogLine("Animation saved to :" + path);
}

// Entry i is pixel i of the 20 x 20 picture, row by row, without its alpha.
void TForm1::importPalette() {
    const QString chosen = fileDialogs().open(
        this, {QStringLiteral("Import Palette"), QStringLiteral("*.png (20x20)|*.png"),
               dialogStartPath({}, QLatin1String(paletteFileName))});
    if (chosen.isEmpty()) {
        return;
    }
    // Sized paletteColumns by paletteRows, the size the imported PNG is given to match.
    Bitmap32 picture(paletteColumns, paletteRows);
    if (!importPngSameSize(picture, chosen.toStdString())) {
        return;
    }
    ColorPaletteEntries& palette = vars().doc.colorPalette;
    // A copy of the old entries, so the project is marked changed only when some entry really
    // differs.
    const ColorPaletteEntries before = palette;
    // Pixel i is read at column i % paletteColumns, row i / paletteColumns: with 20 columns, entry
    // 45 comes from pixel (5, 2).
    for (int i = 0; i < int(palette.size()); ++i) {
        palette[std::size_t(i)] = toColor(picture.pixel(i % paletteColumns, i / paletteColumns));
    }
    if (palette != before) {
        vars().doc.project->changed = true;
    }
    drawColorPalette(paletteImage_, palette, -1);
    colorPanelsChanged();
}

void TForm1::exportPalette() {
    const QString chosen =
        fileDialogs().save(this, {QStringLiteral("Export Palette"), QStringLiteral("*.png|*.png"),
                                  dialogStartPath({}, QLatin1String(paletteFileName))});
    if (chosen.isEmpty()) {
        return;
    }
    const ColorPaletteEntries& palette = vars().doc.colorPalette;
    Bitmap32 picture(paletteColumns, paletteRows);
    // Uses the same row-by-row layout as the import, so an exported palette reads back into the
    // same entries.
    for (int i = 0; i < int(palette.size()); ++i) {
        picture.setPixel(i % paletteColumns, i / paletteColumns,
                         toColor32(palette[std::size_t(i)]));
    }
    writePng(picture, pngFileNameFor(chosen).toStdString());
}

// The point is taken relative to a one-pixel border and divided by the cell size; with 20 columns
// and 10-pixel cells, (25, 13) gives column 2, row 1, index 22.
int paletteIndexAt(TPoint point) {
    const int column = std::clamp((point.x - 1) / paletteCellSize, 0, paletteColumns - 1);
    // The row is not clamped on its own; the clamp on the index sends any point below the last row
    // to the last entry.
    const int row = (point.y - 1) / paletteCellSize;
    return std::clamp(row * paletteColumns + column, 0, paletteColorCount - 1);
}

// Left picks the primary colour, right the secondary; with Ctrl the entry takes that colour.
void TForm1::paletteClick(TPoint point, PanelButton button, bool ctrl) {
    // Middle clicks change nothing.
    if (button == PanelButton::Middle) {
        return;
    }
    Vars& v = vars();
    const int index = paletteIndexAt(point);
    TColor& entry = v.doc.colorPalette[std::size_t(index)];
    // A reference into the settings, so the chosen tool colour is written in place.
    TColor& toolColor = button == PanelButton::Left ? v.services.appSettings.primaryColor
                                                    : v.services.appSettings.secondaryColor;
    if (ctrl) {
        // The project is marked changed only when the entry really differs; the redraw passes the
        // clicked index.
        if (entry != toolColor) {
            entry = toolColor;
            v.doc.project->changed = true;
        }
        drawColorPalette(paletteImage_, v.doc.colorPalette, index);
    } else {
        // Without Ctrl the tool colour takes the entry, the previous tool comes back and the
        // colour panels are redrawn for the button used.
        toolColor = entry;
        returnToPreviousTool();
        drawColorPanels(button == PanelButton::Left);
        refreshAllViews(true, false);
    }
    // Runs after both branches.
    colorPanelsChanged();
}
