// The settings file with the window layout, and what the option boxes change in the window.
#include "app/BitmapView.h"
#include "app/BoardCursor.h"
#include "app/ColorConvert.h"
#include "app/FileAssociation.h"
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/MainWindowHost.h"
#include "app/OptionCheckBoxes.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "engine/Board.h"
#include "engine/SettingsFile.h"
#include "engine/Vars.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

bool TForm1::settings(bool save) {
    const std::string fileName = settingsFilePath();
    if (save) {
        if (settingsFileReplaceable(fileName)) {
            saveSettingsAndLayout(*this, vars().services.appSettings, fileName);
        }
        return true;
    }
    return bool(loadSettings(fileName));
}

SettingsFileRead TForm1::loadSettings(const std::string& fileName) {
    const SettingsFileRead read =
        loadSettingsAndLayout(*this, vars().services.appSettings, fileName);
    orderDockedWindows();
    // A layout made for a larger screen is made anew for this one, with the same windows shown.
    if (read && !dockedWindowsFit()) {
        restoreToolWindowLayout();
        const TAppSettings& s = vars().services.appSettings;
        applyPlacement({s.windowLeft, s.windowTop, s.windowWidth, s.windowHeight, s.windowState});
    }
    return read;
}

// A settings file that cannot be read leaves the defaults in place; one that is damaged or from
// a newer version is used as far as it can be and copied beside itself before anything replaces
// it. The user hears of either once the window shows.
bool TForm1::loadSettingsAtStart() {
    const std::string fileName = settingsFilePath();
    try {
        const SettingsFileRead read = loadSettings(fileName);
        if (read.damaged) {
            keepDamagedSettings(fileName);
        }
        return read.existed;
    } catch (const std::exception& e) {
        settingsFileGuard_ = SettingsFileGuard::UnlessWritable;
        settingsNotice_ = QStringLiteral("Tamberly 3000 starts with its default settings: %1.\n\n"
                                         "The settings file is left as it is while it cannot be "
                                         "written.")
                              .arg(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void TForm1::keepDamagedSettings(const std::string& fileName) {
    QString kept;
    try {
        backUpSettingsFile(fileName);
        kept = QStringLiteral("What it holds is kept as %1.")
                   .arg(QString::fromStdString(settingsBackupPath(fileName)));
    } catch (const std::exception& e) {
        settingsFileGuard_ = SettingsFileGuard::Always;
        kept = QStringLiteral("No copy of it could be kept (%1), so the file is left as it is.")
                   .arg(QString::fromLocal8Bit(e.what()));
    }
    settingsNotice_ = QStringLiteral("The settings file %1 is damaged or was written by a newer "
                                     "version of Tamberly 3000. The settings that could be read "
                                     "are used.\n\n%2")
                          .arg(QString::fromStdString(fileName), kept);
}

void TForm1::showSettingsNotice() {
    if (!settingsNotice_.isEmpty()) {
        askMessage(std::exchange(settingsNotice_, {}).toStdString(), MessageKind::Warning,
                   {ModalResult::Ok});
    }
}

bool TForm1::settingsFileReplaceable(const std::string& fileName) const {
    switch (settingsFileGuard_) {
    case SettingsFileGuard::None:
        return true;
    case SettingsFileGuard::UnlessWritable: {
        const QFileInfo file(QString::fromStdString(fileName));
        const bool present = file.exists() || file.isSymLink();
        return !present || (file.isFile() && file.isWritable());
    }
    case SettingsFileGuard::Always:
        break;
    }
    return false;
}

// Docked windows were docked in component order; each dock takes them again in their stored
// rows and places, with the tab that was in view in front of each shared place, and the
// rows and windows get their stored sizes.
void TForm1::orderDockedWindows() {
    pendingDockSizes_.clear();
    for (const Qt::DockWidgetArea area : {Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea,
                                          Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea}) {
        // row -> place along it -> the windows sharing that place, the shown ones first
        std::map<int, std::map<int, std::vector<TSpTBXToolWindow*>>> rows;
        std::vector<TSpTBXToolWindow*> docked;
        std::set<TSpTBXToolWindow*> hidden;
        for (const ToolWindowEntry& entry : toolWindowEntries()) {
            TSpTBXToolWindow* window = toolWindow(entry.number);
            if (!window->isFloating() && dockWidgetArea(window) == area) {
                rows[window->dockRow()][window->dockPosition()].push_back(window);
                docked.push_back(window);
                if (window->isHidden()) {
                    hidden.insert(window);
                }
            }
        }
        for (TSpTBXToolWindow* window : docked) {
            removeDockWidget(window);
        }
        DockRows dock{area, {}};
        DockTabs tabs;
        for (auto& [row, places] : rows) {
            std::vector<TSpTBXToolWindow*>& fronts = dock.rows.emplace_back();
            for (auto& [position, place] : places) {
                orderTabs(place, hidden);
                fronts.push_back(place.front());
                for (std::size_t i = 1; i < place.size(); ++i) {
                    tabs.emplace_back(place.front(), place[i]);
                }
            }
        }
        dockRows({dock}, tabs);
        for (TSpTBXToolWindow* window : docked) {
            window->setHidden(hidden.contains(window));
        }
        for (const auto& [row, places] : rows) {
            if (DockedRow sized = storedRow(alongDock(area), places); !sized.windows.isEmpty()) {
                pendingDockSizes_.push_back(std::move(sized));
            }
        }
    }
    settleDockedRows();
}

// The windows sharing a place in their stored tab order, the hidden ones last.
void TForm1::orderTabs(std::vector<TSpTBXToolWindow*>& place,
                       const std::set<TSpTBXToolWindow*>& hidden) {
    std::set<int> taken;
    for (const TSpTBXToolWindow* window : place) {
        if (window->tabIndex() >= 0) {
            taken.insert(window->tabIndex());
        }
    }
    int free = 0;
    while (taken.contains(free)) {
        ++free;
    }
    const auto key = [&](TSpTBXToolWindow* window) {
        return std::pair(hidden.contains(window),
                         window->tabIndex() >= 0 ? window->tabIndex() : free);
    };
    std::stable_sort(place.begin(), place.end(),
                     [&](TSpTBXToolWindow* a, TSpTBXToolWindow* b) { return key(a) < key(b); });
}

// A row's shown places as they were stored: the window that was in view at each place, to come
// to the front, and its size.
TForm1::DockedRow TForm1::storedRow(Qt::Orientation along,
                                    const std::map<int, std::vector<TSpTBXToolWindow*>>& places) {
    DockedRow sized;
    sized.along = along;
    for (const auto& [position, place] : places) {
        const auto inView = std::ranges::find_if(
            place, [](const TSpTBXToolWindow* w) { return !w->isHidden() && w->wasInView(); });
        TSpTBXToolWindow* front = inView == place.end() ? place.front() : *inView;
        if (front->isHidden()) {
            continue;
        }
        sized.add(front, front->sizeHint());
    }
    return sized;
}

// The docked windows at their stored sizes leave the board a quarter of the screen's width,
// and the main window at its least fits the screen.
bool TForm1::dockedWindowsFit() const {
    const QSize work = QGuiApplication::primaryScreen()->availableGeometry().size();
    int sideRows = 0;
    for (const DockedRow& row : pendingDockSizes_) {
        sideRows += row.along == Qt::Vertical ? row.thickness : 0;
    }
    const QSize least = minimumSizeHint();
    return sideRows <= work.width() * 3 / 4 && least.width() <= work.width() &&
           least.height() <= work.height();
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
    for (const OptionBox& entry : controls_.options) {
        QCheckBox* box = entry.box;
        const OptionCheckBox& option = *entry.option;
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
