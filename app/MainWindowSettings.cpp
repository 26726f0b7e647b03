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
#include <algorithm>
#include <utility>
#include <vector>

bool TForm1::settings(bool save) {
    const std::string fileName = vars().programFolder + settingsFileName;
    if (save) {
        saveSettingsAndLayout(*this, vars().appSettings, fileName);
        return true;
    }
    const bool existed = loadSettingsAndLayout(*this, vars().appSettings, fileName);
    orderDockedWindows();
    return existed;
}

// Docked windows were docked in component order; each dock takes them again in their stored
// rows and places.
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
        std::ranges::stable_sort(docked, {}, [](const TSpTBXToolWindow* w) {
            return std::pair(w->dockRow(), w->dockPosition());
        });
        const bool sideDock = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        const Qt::Orientation across = sideDock ? Qt::Horizontal : Qt::Vertical;
        const Qt::Orientation along = sideDock ? Qt::Vertical : Qt::Horizontal;
        std::vector<bool> hidden;
        TSpTBXToolWindow* rowStart = nullptr;
        TSpTBXToolWindow* placeStart = nullptr;
        // A window split from a tab would become a tab itself: the tabs come last.
        std::vector<std::pair<TSpTBXToolWindow*, TSpTBXToolWindow*>> tabs;
        for (TSpTBXToolWindow* window : docked) {
            hidden.push_back(window->isHidden());
            if (!placeStart) {
                addDockWidget(area, window, across);
                rowStart = window;
            } else if (window->dockRow() != placeStart->dockRow()) {
                splitDockWidget(rowStart, window, across);
                rowStart = window;
            } else if (window->dockPosition() == placeStart->dockPosition()) {
                tabs.emplace_back(placeStart, window);
                continue;
            } else {
                splitDockWidget(placeStart, window, along);
            }
            placeStart = window;
        }
        for (const auto& [place, tab] : tabs) {
            tabifyDockWidget(place, tab);
        }
        for (std::size_t i = 0; i < docked.size(); ++i) {
            docked[i]->setHidden(hidden[i]);
        }
    }
}

// The window side of the options: hints and status line, the tile background and the work
// time in the menu bar.
void TForm1::applyOptionEffects() {
    const TAppSettings& s = vars().appSettings;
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
            TAppSettings& s = vars().appSettings;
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
