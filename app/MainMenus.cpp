// The main window's menu bar. The View and image-mode menus act here; the other commands are
// connected by their menus' handlers.
#include "app/MainWindow.h"
#include "app/MenuBarText.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "engine/Board.h"
#include "engine/Vars.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

struct MenuItem {
    const char* name; // nullptr: a separator
    const char* caption;
    const char* shortcut;
};

QAction* addItem(QMenu* menu, const MenuItem& item) {
    if (!item.name) {
        return menu->addSeparator();
    }
    QAction* action = menu->addAction(QString::fromLatin1(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    if (item.shortcut) {
        action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    return action;
}

QMenu* addMenu(QMenuBar* bar, const char* name, const char* title,
               std::initializer_list<MenuItem> items) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(title));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    for (const MenuItem& item : items) {
        addItem(menu, item);
    }
    return menu;
}

} // namespace

void TForm1::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = addMenu(bar, "File1", "File", {});
    QMenu* newProject = file->addMenu(QStringLiteral("New Project"));
    newProject->setObjectName(QStringLiteral("NewProject1"));
    for (const MenuItem& item :
         {MenuItem{"SpriteSheet1", "Sprite Sheet", nullptr},
          MenuItem{"Animation2", "Animation", nullptr}, MenuItem{"TileSet1", "Tile Set", nullptr},
          MenuItem{"Custom1", "Custom...", nullptr}}) {
        addItem(newProject, item)->setCheckable(true);
    }
    for (const MenuItem& item :
         {MenuItem{"OpenProject1", "Open Project", nullptr}, MenuItem{"Save1", "Save", nullptr},
          MenuItem{"SaveProjectas1_OLD", "Save As...", nullptr},
          MenuItem{nullptr, nullptr, nullptr}, MenuItem{"Export1", "Export to Web", nullptr},
          MenuItem{"VarDump1", "Variable Dump", nullptr}, MenuItem{nullptr, nullptr, nullptr},
          MenuItem{"Exit1_OLD", "Exit", nullptr}}) {
        addItem(file, item);
    }
    addMenu(bar, "Edit1", "Edit",
            {{"Back1", "Undo", "Ctrl+Z"},
             {"Forward1", "Redo", "Ctrl+Y"},
             {nullptr, nullptr, nullptr},
             {"Cut1", "Cut", "Ctrl+X"},
             {"Copy1", "Copy", "Ctrl+C"},
             {"Paste1", "Paste", "Ctrl+E"},
             {"PasteTransparent1", "Paste Transparent", "Ctrl+V"},
             {"Delete2", "Delete", "Del"},
             {"Selectall1", "Select all", "Ctrl+A"},
             {nullptr, nullptr, nullptr},
             {"FlipHorz1", "FlipHorz", "Ctrl+F"},
             {"FlipVert1", "FlipVert", nullptr},
             {"Rotate901", "Rotate90", "Ctrl+R"},
             {"Rotate1801", "Rotate180", nullptr},
             {"Rotate2701", "Rotate270", nullptr},
             {"ImageSizex21", "Image Size x2", "Ctrl+T"}});
    addMenu(bar, "Layer1", "Layer",
            {{"AddLayer1", "Add Layer", nullptr},
             {"Rename1", "Rename Layer", nullptr},
             {"Delete1", "Delete Layer", nullptr},
             {"DuplicateLayer1", "Duplicate Layer", nullptr},
             {nullptr, nullptr, nullptr},
             {"MoveUp1", "Move Up", nullptr},
             {"MoveDown1", "Move Down", nullptr},
             {"ShowLayer1", "Show Layer", nullptr},
             {"HideLayer1", "Hide Layer", nullptr},
             {"MergeVisibleLayers1", "Merge Visible Layers", nullptr}});
    QMenu* view = addMenu(bar, "View1", "View", {});
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        if (entry.menuItem && entry.number != 15 && entry.number != 16) {
            addItem(view, {entry.menuItem, entry.menuCaption, nullptr})->setCheckable(true);
        }
    }
    addItem(view, {"Navigation1", "Navigation", nullptr})->setCheckable(true);
    addItem(view, {"PaintMode1", "Tool Select", nullptr})->setCheckable(true);
    for (const MenuItem& item :
         {MenuItem{nullptr, nullptr, nullptr}, MenuItem{"ShowAll1", "Show All", nullptr},
          MenuItem{"ResetAll1", "Reset All Positions", nullptr},
          MenuItem{"AttachWindows1", "Attach Windows", nullptr},
          MenuItem{nullptr, nullptr, nullptr},
          MenuItem{"Zoomin1", "Zoom In (Shift + MouseWheel)", nullptr},
          MenuItem{"ZoomOut1", "Zoom Out (Shift + MouseWheel)", nullptr}}) {
        addItem(view, item);
    }
    findChild<QAction*>(QStringLiteral("AttachWindows1"))->setCheckable(true);
    QMenu* settingsMenu = addMenu(bar, "Personal1", "Settings", {});
    QMenu* save = settingsMenu->addMenu(QStringLiteral("Save"));
    QMenu* load = settingsMenu->addMenu(QStringLiteral("Load"));
    for (const MenuItem& item : {MenuItem{"Settings12", "Settings Red", nullptr},
                                 MenuItem{"Settings22", "Settings Blue", nullptr},
                                 MenuItem{"Settings32", "Settings White", nullptr}}) {
        addItem(save, item);
    }
    for (const MenuItem& item : {MenuItem{"Settings11", "Settings Red", nullptr},
                                 MenuItem{"Settings21", "Settings Blue", nullptr},
                                 MenuItem{"Settings31", "Settings White", nullptr}}) {
        addItem(load, item);
    }
    addMenu(bar, "Help1", "Help",
            {{"ShowHelp1", "Help Window", nullptr},
             {"Manual1", "Manual", nullptr},
             {"FAQ1", "FAQ", nullptr},
             {"AQuickExample1", "A Quick Example", nullptr},
             {nullptr, nullptr, nullptr},
             {"AutoUpdate1", "Update...", nullptr},
             {"Autoupdate2", "Update on Start", nullptr},
             {"Updateevery10min1", "Update every 10 min", nullptr},
             {nullptr, nullptr, nullptr},
             {"About1", "About...", nullptr}});
    findChild<QAction*>(QStringLiteral("Autoupdate2"))->setCheckable(true);
    findChild<QAction*>(QStringLiteral("Updateevery10min1"))->setCheckable(true);
    setMenuBarRightText(bar, QString());
}

void TForm1::connectViewMenu() {
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        if (!entry.menuItem) {
            continue;
        }
        TSpTBXToolWindow* window = toolWindow(entry.number);
        if (entry.number == 15 || entry.number == 16) {
            onCommand(entry.menuItem, [this, window] {
                window->show();
                window->raise();
                updateBtns(nullptr, false);
            });
            continue;
        }
        onCommand(entry.menuItem, [this, window] { updateBtns(window, false); });
    }
    onCommand("Navigation1", [this] { updateBtns(toolbar(1), false); });
    onCommand("PaintMode1", [this] { updateBtns(toolbar(2), false); });
    onCommand("ShowAll1", [this] { updateBtns(nullptr, true); });
    onCommand("ResetAll1", [this] {
        if (askMessage("Are you sure you want to reset all window positions?", MessageKind::Warning,
                       {ModalResult::Yes, ModalResult::No}) != ModalResult::Yes) {
            return;
        }
        // The layout leaves room for the board at the zoom it comes back to.
        TAppSettings& s = vars().appSettings;
        s.boardScrollX = 0;
        s.boardScrollY = 0;
        s.zoomLevel = 15;
        restoreToolWindowLayout();
        applyPlacement({0, 0, 800, 600, WindowPlacement::maximised});
        updateBoardLayout(false);
    });
    connect(findChild<QAction*>(QStringLiteral("AttachWindows1")), &QAction::triggered, this,
            [this](bool checked) {
                vars().appSettings.attachWindows = checked;
                recordedWindowPos_ = pos();
            });
    auto zoomBy = [this](int step) {
        TAppSettings& s = vars().appSettings;
        s.zoomLevel = std::clamp(s.zoomLevel + step, 1, vars().maxZoom);
        updateBoardLayout(false);
        updateZoomMenuItems();
    };
    onCommand("Zoomin1", [zoomBy] { zoomBy(1); });
    onCommand("ZoomOut1", [zoomBy] { zoomBy(-1); });
    const std::pair<const char*, std::uint8_t> modes[] = {
        {"SpriteSheet1", 0}, {"Animation2", 1}, {"TileSet1", 2}, {"Custom1", 3}};
    for (const auto& [item, mode] : modes) {
        onCommand(item, [this, mode = mode] {
            shellState().requestedImageMode = mode;
            createNewProject();
        });
    }
}
