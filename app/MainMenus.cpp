// The main window's menu bar, built from the command table. The View and image-mode commands
// act here; the other commands are registered with their menus' handlers.
#include "app/CommandRegistry.h"
#include "app/ImageModeSwitch.h"
#include "app/MainWindow.h"
#include "app/MenuBarText.h"
#include "app/ObjectNames.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "engine/Board.h"
#include "engine/Vars.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <optional>

namespace {

// A menu item of `commands`; none: a separator.
using MenuItem = std::optional<CommandId>;

// The object name goes on both the menu and its menuAction, so a lookup by name finds either one.
QMenu* addMenu(QMenuBar* bar, const char* name, const char* title) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(title));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

// The list is walked in order. Each present id becomes the registry's own item for that command,
// and each std::nullopt becomes a separator, so the nullopt entries mark the group boundaries.
void addItems(CommandRegistry& commands, QMenu* menu, std::initializer_list<MenuItem> items) {
    for (const MenuItem& item : items) {
        if (item) {
            commands.addTo(menu, *item);
        } else {
            menu->addSeparator();
        }
    }
}

// The same as addItems but without separators. The action that addTo returns is made checkable, so
// the item shows a tick for its command's state.
void addCheckItems(CommandRegistry& commands, QMenu* menu, std::initializer_list<CommandId> ids) {
    for (const CommandId id : ids) {
        commands.addTo(menu, id)->setCheckable(true);
    }
}

} // namespace

// The menus are only created here. Their handlers are attached afterwards by connectViewMenu and
// the other connect functions. fileMenu_, layerMenu_ and settingsMenu_ are kept as members, and
// the constructor hands layerMenu_ to LayerListWindow later.
void TForm1::buildMenus() {
    using enum CommandId;
    CommandRegistry& c = *commands_;
    QMenuBar* bar = menuBar();
    bar->setObjectName(QString::fromLatin1(names::menuBar));
    fileMenu_ = addMenu(bar, names::fileMenu, "File");
    QMenu* newProject = fileMenu_->addMenu(QStringLiteral("New Project"));
    newProject->setObjectName(QString::fromLatin1(names::newProjectMenu));
    // The four image-mode commands are check items in the New Project submenu. connectViewMenu
    // registers them in the same order with modes 0 to 3.
    addCheckItems(c, newProject, {NewSpriteSheet, NewAnimation, NewTileSet, NewCustom});
    addItems(c, fileMenu_,
             {OpenProject, Save, SaveAs, std::nullopt, ExportToWeb, VarDump, std::nullopt, Exit});
    addItems(c, addMenu(bar, names::editMenu, "Edit"),
             {Undo, Redo, std::nullopt, Cut, Copy, Paste, PasteTransparent, Delete, SelectAll,
              std::nullopt, FlipHorizontal, FlipVertical, Rotate90, Rotate180, Rotate270,
              DoubleSize});
    layerMenu_ = addMenu(bar, names::layerMenu, "Layer");
    addItems(c, layerMenu_,
             {AddLayer, RenameLayer, DeleteLayer, DuplicateLayer, std::nullopt, MoveLayerUp,
              MoveLayerDown, ShowLayer, HideLayer, MergeVisibleLayers});
    QMenu* view = addMenu(bar, names::viewMenu, "View");
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        // Windows 15 and 16 get no View item, nor do entries without a command. connectViewMenu
        // skips exactly the same numbers, so both loops must change together.
        if (entry.command && entry.number != 15 && entry.number != 16) {
            c.addTo(view, *entry.command)->setCheckable(true);
        }
    }
    addCheckItems(c, view, {ShowNavigationBar, ShowToolSelectBar});
    addItems(c, view, {std::nullopt, ShowAll, ResetAllPositions});
    addCheckItems(c, view, {AttachWindows});
    addItems(c, view, {std::nullopt, ZoomIn, ZoomOut});
    settingsMenu_ = addMenu(bar, names::settingsMenu, "Settings");
    addItems(c, settingsMenu_->addMenu(QStringLiteral("Save")),
             {SaveSettingsRed, SaveSettingsBlue, SaveSettingsWhite});
    addItems(c, settingsMenu_->addMenu(QStringLiteral("Load")),
             {LoadSettingsRed, LoadSettingsBlue, LoadSettingsWhite});
    QMenu* help = addMenu(bar, names::helpMenu, "Help");
    addItems(c, help, {ShowHelp, Manual, Faq, QuickExample, std::nullopt, Update});
    addCheckItems(c, help, {UpdateOnStart, UpdateEvery10Min});
    addItems(c, help, {std::nullopt, About});
    // The text at the right of the menu bar starts out empty.
    setMenuBarRightText(bar, QString());
}

void TForm1::connectViewMenu() {
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        // The same filter as the one in buildMenus, so every View item that was created gets a
        // handler.
        if (!entry.command || entry.number == 15 || entry.number == 16) {
            continue;
        }
        // A window the image mode leaves out is not offered, its item hidden.
        commands_->registerCommand(
            *entry.command,
            [this, window = toolWindow(entry.number)] { updateBtns(window, false); },
            [number = entry.number] {
                // Before the globals exist every window counts as allowed. After that, the window
                // must belong to the set of the current image mode.
                return !globalsReady() ||
                       windowAllowed(modeWindows(vars().services.appSettings.imageMode), number);
            });
    }
    using enum CommandId;
    // Each bar command toggles its own toolbar. ShowAll instead passes no window and true for
    // showing everything.
    commands_->registerCommand(ShowNavigationBar, [this] { updateBtns(toolbar(1), false); });
    commands_->registerCommand(ShowToolSelectBar, [this] { updateBtns(toolbar(2), false); });
    commands_->registerCommand(ShowAll, [this] { updateBtns(nullptr, true); });
    commands_->registerCommand(ResetAllPositions, [this] {
        // Only an explicit Yes resets. No, or closing the box, returns before any settings change.
        if (askMessage("Are you sure you want to reset all window positions?", MessageKind::Warning,
                       {ModalResult::Yes, ModalResult::No}) != ModalResult::Yes) {
            return;
        }
        // The layout leaves room for the board at the zoom it comes back to.
        TAppSettings& s = vars().services.appSettings;
        // The scroll offsets go to the origin and the zoom level to 15 before the tool-window
        // layout is restored and the board is laid out, so both work from these values.
        s.boardScrollX = 0;
        s.boardScrollY = 0;
        s.zoomLevel = 15;
        restoreToolWindowLayout();
        // The window is placed at 0,0 with 800 by 600 bounds and flagged maximised.
        applyPlacement({0, 0, 800, 600, WindowPlacement::maximised});
        updateBoardLayout(false);
    });
    commands_->registerCommand(AttachWindows, [this] {
        // The checked state is read after Qt has toggled the checkable action. The window position
        // at that moment is recorded as well.
        vars().services.appSettings.attachWindows = commands_->action(AttachWindows)->isChecked();
        recordedWindowPos_ = pos();
    });
    auto zoomBy = [this](int step) {
        TAppSettings& s = vars().services.appSettings;
        // The zoom level is clamped to the range 1 to maxZoom. For example, ZoomIn at maxZoom
        // leaves the level unchanged, and ZoomOut at 1 stays at 1. The menu items are then brought
        // up to date.
        s.zoomLevel = std::clamp(s.zoomLevel + step, 1, vars().caches.maxZoom);
        updateBoardLayout(false);
        updateZoomMenuItems();
    };
    // The enable checks read zoomItemsEnabled_, where index 0 is zoom in and index 1 is zoom out.
    // enableZoomItems sets these values and asks the registry to re-evaluate them.
    commands_->registerCommand(
        ZoomIn, [zoomBy] { zoomBy(1); }, [this] { return zoomItemsEnabled_[0]; });
    commands_->registerCommand(
        ZoomOut, [zoomBy] { zoomBy(-1); }, [this] { return zoomItemsEnabled_[1]; });
    const std::pair<CommandId, std::uint8_t> modes[] = {
        {NewSpriteSheet, 0}, {NewAnimation, 1}, {NewTileSet, 2}, {NewCustom, 3}};
    for (const auto& [id, mode] : modes) {
        // The mode is copied into the lambda. The requested mode is stored in the shell state
        // before createNewProject is called.
        commands_->registerCommand(id, [this, mode = mode] {
            shellState().requestedImageMode = mode;
            createNewProject();
        });
    }
}
