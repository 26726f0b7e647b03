// The settings file with the window layout, and what the option boxes change in the window.
#include "app/BitmapView.h"
#include "app/BoardCursor.h"
#include "app/ColorConvert.h"
#include "app/FileAssociation.h"
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/MainWindowHost.h"
#include "app/OptionCheckBoxes.h"
#include "app/SettingsFile.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "engine/Board.h"
#include "engine/Vars.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>

bool TForm1::settings(bool save) {
    const std::string fileName = vars().services.programFolder + settingsFileName;
    if (save) {
        saveSettingsAndLayout(*this, vars().services.appSettings, fileName);
        return true;
    }
    const bool existed = loadSettingsAndLayout(*this, vars().services.appSettings, fileName);
    orderDockedWindows();
    return existed;
}

// Docked windows were docked in component order; each dock takes them in their stored order.
void TForm1::orderDockedWindows() {
    for (const Qt::DockWidgetArea area : {Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea,
                                          Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea}) {
        std::vector<TSpTBXToolWindow*> docked;
        for (const ToolWindowEntry& entry : toolWindowEntries()) {
            TSpTBXToolWindow* window = toolWindow(entry.number);
            if (!window->isFloating() && dockWidgetArea(window) == area) {
                docked.push_back(window);
            }
        }
        std::stable_sort(docked.begin(), docked.end(),
                         [](auto* a, auto* b) { return a->dockPosition() < b->dockPosition(); });
        for (TSpTBXToolWindow* window : docked) {
            const bool hidden = window->isHidden();
            addDockWidget(area, window);
            window->setHidden(hidden);
        }
    }
}

// The window side of the options: hints and status line, the tile background and the work
// time in the menu bar.
void TForm1::applyOptionEffects() {
    const TAppSettings& s = vars().services.appSettings;
    hintLabel_->setVisible(!s.hideHints);
    statusLine_->setVisible(!s.hideHints);
    if (auto* time = menuBar()->cornerWidget(Qt::TopRightCorner)) {
        time->setVisible(s.showWorkTime);
    }
}

void TForm1::connectOptionBoxes() {
    for (const OptionCheckBox& option : optionCheckBoxes()) {
        auto* box = findChild<QCheckBox*>(QString::fromLatin1(option.objectName));
        if (!box) {
            continue;
        }
        connect(box, &QCheckBox::clicked, this, [this, box, &option](bool checked) {
            TAppSettings& s = vars().services.appSettings;
            storeOption(s, option, checked);
            switch (option.effect) {
            case OptionEffect::refreshViews:
                refreshAllViews(true, false);
                break;
            case OptionEffect::hintsVisibility:
                applyOptionEffects();
                editorHost_->hideHint();
                if (!s.hideHints) {
                    // The status line takes its room from the board again.
                    centralWidget()->layout()->activate();
                    updateBoardLayout(false);
                }
                break;
            case OptionEffect::tileBackground:
                tileBackground_->setVisible(s.imageMode == imTileSet && !s.hideTileBackground);
                layoutSheetViews(false, false);
                break;
            case OptionEffect::workTimeMenu:
                applyOptionEffects();
                if (auto* time =
                        qobject_cast<QLabel*>(menuBar()->cornerWidget(Qt::TopRightCorner))) {
                    time->clear();
                }
                break;
            case OptionEffect::boardCursor: {
                setBoardCursor(*board_, tPointOf(inputState().lastBoardMousePos));
                break;
            }
            case OptionEffect::fileAssociation:
                if (!launchAssociationHelper(checked)) {
                    showStatusMessage("Error while executing command.", statusErrorColor);
                    s.fileTypeLinked = !checked;
                    box->setChecked(s.fileTypeLinked);
                }
                break;
            case OptionEffect::none:
                break;
            }
        });
    }
}
