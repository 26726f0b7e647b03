// Switching the image mode: the new geometry, the mode's windows and buttons, and a new blank
// project.
#include "app/ImageModeSwitch.h"

#include "app/AnimationPreview.h"
#include "app/BitmapView.h"
#include "app/CommandRegistry.h"
#include "app/CustomFormatDialog.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "engine/Board.h"
#include "engine/ColorPalette.h"
#include "engine/GeneralRoutines.h"
#include "engine/ImageModes.h"
#include "engine/ProjectQuestions.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <array>

// Fields in order: animate, icon, tilePreview, animation, tileBackground, frameButtons,
// animateRowButton. A sprite sheet allows Icon and Animation, shows the frame buttons and hides
// Animate Row. An animation allows Animate! and Animation, hides the frame buttons and shows
// Animate Row. A tile set allows Tile Preview and the tile background and leaves the buttons as
// they are. Any other mode gets the animation set.
ModeWindows modeWindows(std::uint8_t imageMode) {
    switch (imageMode) {
    case imSpriteSheet:
        return {false, true, false, true, false, 1, 0};
    case imAnimation:
        return {true, false, false, true, false, 0, 1};
    case imTileSet:
        return {false, false, true, false, true, -1, -1};
    default:
        return {true, false, false, true, false, 0, 1};
    }
}

// Window numbers pair with fields as 17 Animate!, 7 Icon, 18 Tile Preview, 2 Animation;
// refreshAfterModeChange depends on this order.
std::array<ModeWindow, 4> modeBoundWindows(const ModeWindows& allowed) {
    return {{{17, allowed.animate},
             {7, allowed.icon},
             {18, allowed.tilePreview},
             {2, allowed.animation}}};
}

// A window not in the list passes every check, so it is always allowed.
bool windowAllowed(const ModeWindows& allowed, int number) {
    return std::ranges::all_of(modeBoundWindows(allowed), [number](const ModeWindow& window) {
        return window.number != number || window.allowed;
    });
}

// Example: going from a sprite sheet to an animation brings 17 only, since 2 was already allowed
// and 7 and 18 are not allowed.
std::vector<int> windowsTheModeBrings(std::uint8_t previousMode, std::uint8_t mode) {
    const ModeWindows before = modeWindows(previousMode);
    std::vector<int> brought;
    for (const auto& [number, allowed] : modeBoundWindows(modeWindows(mode))) {
        if (allowed && !windowAllowed(before, number)) {
            brought.push_back(number);
        }
    }
    return brought;
}

namespace {

void setButtonVisible(QAbstractButton* button, int visible) {
    // 1 shows the button, 0 hides it, and -1 leaves it as it is.
    if (visible >= 0) {
        button->setVisible(visible == 1);
    }
}

} // namespace

void TForm1::refreshAfterModeChange(bool showWindows) {
    Vars& v = vars();
    v.caches.boardLayoutChanged = true;
    const std::uint8_t mode = v.services.appSettings.imageMode;
    // A custom mode has no fixed geometry; the cell and the icon mask are reset instead.
    if (mode != imCustom) {
        applyGeometry(geometryOfMode(TImageMode(mode)));
    } else {
        v.doc.currentCell = {0, 0};
        v.doc.iconMaskEnabled = false;
    }
    const ModeWindows allowed = modeWindows(mode);
    // Shown windows that share a place come to the front in turn: "Animate!" ends in front.
    const std::array<ModeWindow, 4> windows = modeBoundWindows(allowed);
    // Walked in reverse (2, 18, 7, 17), so window 17 is brought forward last.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& [number, isAllowed] = *it;
        TSpTBXToolWindow* window = toolWindow(number);
        if (!isAllowed) {
            window->hide();
        } else if (showWindows) {
            window->showInFront();
        }
        if (const ToolWindowEntry* entry = toolWindowEntry(number); entry && entry->command) {
            // A window's menu action is shown or hidden along with its window.
            commands_->action(*entry->command)->setVisible(isAllowed);
        }
    }
    tileBackground_->setVisible(allowed.tileBackground &&
                                !v.services.appSettings.hideTileBackground);
    setButtonVisible(controls_.animation.nextRow, allowed.frameButtons);
    setButtonVisible(controls_.animation.previousRow, allowed.frameButtons);
    setButtonVisible(controls_.animation.animateRow, allowed.animateRowButton);
    controls_.animation.exportGif->setVisible(allowed.animate);
    if (mode == imAnimation) {
        v.doc.animationList = v.doc.defaultAnimList;
    } else if (mode == imCustom) {
        v.doc.animationList.clear();
    } else if (mode == imTileSet) {
        v.doc.tilePreviewGrid = defaultTilePreviewGrid_;
    }
    showAnimationList();
    setButtonVisible(controls_.sheet.tilePreview, mode == imTileSet);
    setButtonVisible(controls_.sheet.fillWithTile, mode == imTileSet);
    const std::pair<CommandId, std::uint8_t> modeItems[] = {{CommandId::NewSpriteSheet, 0},
                                                            {CommandId::NewAnimation, 1},
                                                            {CommandId::NewTileSet, 2},
                                                            {CommandId::NewCustom, 3}};
    // Checks only the New item whose number equals the mode and unchecks the rest.
    for (const auto& [id, itemMode] : modeItems) {
        commands_->action(id)->setChecked(itemMode == mode);
    }
    // Kept so that a change of sheet size can be detected below.
    const QSize sheetBefore(v.caches.sheetView.width(), v.caches.sheetView.height());
    // Cells times cell size, plus 2 for the frame. For example, lastCell.x 3 and cellSize.x 32
    // give 4 * 32 + 2 = 130.
    v.caches.sheetView.setSize((v.doc.lastCell.x + 1) * v.doc.cellSize.x + 2,
                               (v.doc.lastCell.y + 1) * v.doc.cellSize.y + 2, opaqueWhite);
    v.caches.sheetView.frameRect(v.caches.sheetView.boundsRect(), 0xFF000000);
    sheetViewChanged(v.caches.sheetView.boundsRect());
    // No button of its window ever lies over the icon.
    pictureView_[7]->setMinimumSize(v.caches.iconView.width(), v.caches.iconView.height());
    if (showWindows ||
        QSize(v.caches.sheetView.width(), v.caches.sheetView.height()) != sheetBefore) {
        // Once the windows the mode shows have their places; a layout restored at start-up stays.
        QMetaObject::invokeMethod(
            this, [this, showWindows] { fitModePictures(showWindows); }, Qt::QueuedConnection);
    }
    updateBtns(nullptr, false);

    // The board is rebuilt for the geometry applied above.
    freeBoard();
    initBoard();

    // The preview stops as its Stop button stops it.
    controls_.animation.stop->click();
    animationPreview().showBackground();

    v.doc.workTime = 0;
    shellState().workTimeTick = v.services.clock->nowMs();
    // Every mode switch starts a new project, with a new id and the work time reset.
    v.doc.projectId = randomId(255);
    // One '0' per cell. For example, lastCell (3, 1) gives 4 * 2 = 8 characters; the backup starts
    // as the same copy.
    v.doc.selectedSubImages.assign(std::size_t((v.doc.lastCell.x + 1) * (v.doc.lastCell.y + 1)),
                                   '0');
    v.tools.sheetSelectionBackup = v.doc.selectedSubImages;
    v.caches.sheetSelectionOverlay.setSize(v.doc.cellSize.x, v.doc.cellSize.y, 0x40FFFFFF);
    v.caches.sheetSelectionOverlay.frameRect(v.caches.sheetSelectionOverlay.boundsRect(),
                                             0xA0FFFFFF);
    // The mark layer is 2 pixels smaller than a cell in each direction.
    v.caches.sheetMarkLayer.setSize(v.doc.cellSize.x - 2, v.doc.cellSize.y - 2, 0x40FFFFFF);
}

void TForm1::handleSetImageMode() {
    Vars& v = vars();
    // The mode comes from shellState's requested mode, which createNewProject and the dialog's
    // hidden handler lead here with.
    v.services.appSettings.imageMode = shellState().requestedImageMode;
    refreshAfterModeChange(true);
    refreshAllViews(true, false);
    layoutSheetViews(false, false);
    drawColorPalette(paletteImage_, v.doc.colorPalette, -1);
    colorPanelsChanged();
    redrawLayerList(10);
    commands_->updateCommandStates();
    updateBoardLayout(false);
}

void TForm1::setCustomFormatDialog(TForm3* dialog) {
    customFormat_ = dialog;
    // The dialog's hidden signal re-enables the window that createNewProject disabled; the mode
    // changes only when the dialog was accepted.
    connect(dialog, &TForm3::hidden, this, [this] {
        setEnabled(true);
        if (shellState().customFormatAccepted) {
            handleSetImageMode();
        }
    });
}

void TForm1::createNewProject() {
    // Nothing changes if the user cancels the save question.
    if (!askSaveWork()) {
        return;
    }
    // A custom mode first shows its dialog, with the main window disabled, and the switch happens
    // later from the dialog's hidden handler.
    if (shellState().requestedImageMode == imCustom) {
        if (!customFormat_) {
            return;
        }
        setEnabled(false);
        customFormat_->show();
        return;
    }
    handleSetImageMode();
}
