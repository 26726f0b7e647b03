/*
 * Checks how commands are wired: CommandRegistry ties each CommandId to one handler, an optional
 * enabled rule and any number of bound items, which are its own menu action, further actions and
 * buttons. The rule is applied to every bound item when the states are updated and is asked again
 * whenever a command runs. Against the running editor, the tests check that every table command
 * has a handler and an item, and that triggering each bound item changes what its row probes. They
 * also check that item states follow the rules through a scripted series of changes, that a
 * refused command changes nothing a user could see, and that every named widget sits in the window
 * the table gives. File dialogs are replaced by counting lambdas through fileDialogs() and put
 * back with resetFileDialogs().
 */
#include "EditorFixture.h"
#include "app/CommandRegistry.h"
#include "app/CustomFormatDialog.h"
#include "app/FileDialogs.h"
#include "app/ImageModeSwitch.h"
#include "app/ObjectNames.h"
#include "app/SplashScreen.h"
#include "app/StyledMessageDlg.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "engine/Tools.h"
#include "engine/VlProj.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(CommandRegistry, EveryItemAndButtonBoundToTheCommandRunsItsHandler) {
    QWidget root;
    CommandRegistry commands(&root);
    QMenu menu(&root);
    QAction* own = commands.addTo(&menu, CommandId::Save);
    auto* item = new QAction(&root);
    commands.bind(CommandId::Save, item);
    auto* button = new QPushButton(&root);
    commands.bind(CommandId::Save, button);
    int runs = 0;
    // The handler is registered after all three items are bound and still reaches each of them, so
    // items can be bound before a handler exists.
    commands.registerCommand(CommandId::Save, [&] { ++runs; });
    own->trigger();
    item->trigger();
    button->click();
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(own->objectName(), QStringLiteral("Save1"));
    // action() returns the item addTo made, not the ones bound afterwards.
    EXPECT_EQ(commands.action(CommandId::Save), own);
    // The own item counts among the bound items, next to the action and the button bound later.
    EXPECT_EQ(commands.boundItems(CommandId::Save).size(), 3u);
}

// An item whose shown state went stale, or a key that runs the command without an item, never
// runs it against its rule; the run leaves every item showing its rule.
TEST(CommandRegistry, ACommandAsksItsRuleWhenItRuns) {
    QWidget root;
    CommandRegistry commands(&root);
    QMenu menu(&root);
    QAction* save = commands.addTo(&menu, CommandId::Save);
    QAction* paste = commands.addTo(&menu, CommandId::Paste);
    bool named = false;
    bool copied = false;
    int saves = 0;
    commands.registerCommand(
        CommandId::Save, [&] { ++saves; }, [&] { return named; });
    commands.registerCommand(
        CommandId::Paste, [&] { named = true; }, [&] { return copied; });
    // The item is forced to show enabled, which disagrees with the rule, so the run below has to
    // ask the rule itself.
    save->setEnabled(true);
    commands.run(CommandId::Save);
    EXPECT_EQ(saves, 0) << "the rule says no";
    // A run also updates the item to the rule's current answer.
    EXPECT_FALSE(save->isEnabled());

    named = true;
    commands.run(CommandId::Save);
    EXPECT_EQ(saves, 1) << "the item still showed the rule's old answer";
    EXPECT_TRUE(save->isEnabled());

    named = false;
    copied = true;
    // The states are brought up to date first, so Paste shows enabled and Save shows disabled
    // before the run.
    commands.updateCommandStates();
    // Paste's handler sets named, which turns Save's rule to yes; no further update call is made
    // before the checks.
    commands.run(CommandId::Paste); // names the project
    EXPECT_TRUE(save->isEnabled()) << "a run may change any rule";
    EXPECT_TRUE(paste->isEnabled());
}

TEST(CommandRegistry, TheEnabledRuleReachesEveryBoundItemWhenTheStatesAreUpdated) {
    QWidget root;
    CommandRegistry commands(&root);
    QMenu menu(&root);
    QAction* paste = commands.addTo(&menu, CommandId::Paste);
    auto* button = new QPushButton(&root);
    commands.bind(CommandId::Paste, button);
    QAction* undo = commands.addTo(&menu, CommandId::Undo);
    bool allowed = false;
    commands.registerCommand(
        CommandId::Paste, [] {}, [&] { return allowed; });
    // A command registered without a rule counts as enabled.
    commands.registerCommand(CommandId::Undo, [] {});
    commands.updateCommandStates();
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    allowed = true;
    EXPECT_FALSE(paste->isEnabled()) << "a rule is applied only when the states are updated";
    commands.updateCommandStates();
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_TRUE(button->isEnabled());
}

TEST(CommandRegistry, TheOwnItemTakesTheTablesCaptionAndShortcut) {
    QWidget root;
    CommandRegistry commands(&root);
    QMenu menu(&root);
    const QAction* undo = commands.addTo(&menu, CommandId::Undo);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    // The shortcut works anywhere in the window, not only while the menu has focus.
    EXPECT_EQ(undo->shortcutContext(), Qt::WindowShortcut);
}

TEST(CommandTable, EveryCommandHasAnEntryOfItsOwnWithANameNoOtherCommandUses) {
    std::set<std::string> seen;
    for (int i = 0; i < commandCount; ++i) {
        const CommandEntry& entry = commandEntry(CommandId(i));
        // The table is in id order: the entry at index i has the id i.
        EXPECT_EQ(int(entry.id), i);
        // set::insert returns false in second for a name that was seen already, which makes this
        // check fail.
        EXPECT_TRUE(seen.insert(entry.objectName).second) << entry.objectName;
    }
}

class CommandWiringTest : public EditorFixture {};

// A command that no item runs, or that runs nothing, fails here rather than on a click.
TEST_F(CommandWiringTest, EveryCommandOfTheRunningWindowHasAHandlerAndAnItemThatRunsIt) {
    TForm1& form = startEditor();
    for (const CommandEntry& entry : commandEntries()) {
        SCOPED_TRACE(entry.objectName);
        EXPECT_TRUE(form.commands().hasHandler(entry.id));
        EXPECT_GE(form.commands().boundItems(entry.id).size(), 1u);
        // Finding the table's object name among the window's children shows that the name really
        // reached a widget or action.
        const QList<QObject*> named = form.findChildren<QObject*>(entry.objectName);
        EXPECT_FALSE(named.isEmpty());
        // When the command has its own action, that action must be one of the objects carrying the
        // name.
        if (QAction* own = form.commands().action(entry.id)) {
            EXPECT_TRUE(named.contains(own));
        }
    }
}

// Each item bound to a command whose handler is safe here runs that handler: before every
// trigger the row sets up what the handler changes, and the change is seen.
TEST_F(CommandWiringTest, EveryBoundItemOfACommandRunsItsHandler) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    int dialogs = 0;
    // Each file dialog is answered by counting the request and returning an empty path, so
    // dialogsAsked sees every dialog a command opens.
    const auto cancel = [&](QWidget*, const FileDialogRequest&) {
        ++dialogs;
        return QString();
    };
    fileDialogs() = {cancel, cancel};
    Vars& v = vars();
    TAppSettings& s = v.services.appSettings;
    // prepare sets up a state that the handler is expected to change, and probe turns that state
    // into an int that is compared before and after each trigger.
    struct Row {
        CommandId id;
        std::function<void()> prepare;
        std::function<int()> probe;
    };
    using enum CommandId;
    const auto nothing = [] {};
    const auto dialogsAsked = [&] { return dialogs; };
    // Clears the project's changed flag before commands that make or open a project.
    const auto unchanged = [&] { v.doc.project->changed = false; };
    QWidget* namePanel = form.findChild<QWidget*>(names::layerNamePanel);
    ASSERT_TRUE(namePanel);
    // Toggles with nothing to prepare still pass for every item, because each trigger flips the
    // state and is compared with its own before value; zoom is reset to 10 each time so that both
    // directions move it, and each duplicate adds to the layer count.
    std::vector<Row> rows = {
        {ToolBrush, [&] { v.tools.currentTool = toolFill; }, [&] { return v.tools.currentTool; }},
        {ShowNavigationBar, nothing, [&] { return int(form.toolbar(1)->isHidden()); }},
        {ShowToolSelectBar, nothing, [&] { return int(form.toolbar(2)->isHidden()); }},
        {ShowAll, [&] { form.toolbar(1)->hide(); },
         [&] { return int(form.toolbar(1)->isHidden()); }},
        {RestartLater, [&] { form.toolWindow(14)->show(); },
         [&] { return int(form.toolWindow(14)->isHidden()); }},
        {ZoomIn, [&] { s.zoomLevel = 10; }, [&] { return s.zoomLevel; }},
        {ZoomOut, [&] { s.zoomLevel = 10; }, [&] { return s.zoomLevel; }},
        {UpdateOnStart, nothing, [&] { return int(s.updateOnStart); }},
        {UpdateEvery10Min, nothing, [&] { return int(s.updateEvery10Min); }},
        {AttachWindows, nothing, [&] { return int(s.attachWindows); }},
        {NewSpriteSheet, [&] { unchanged(), s.imageMode = imTileSet; },
         [&] { return int(s.imageMode); }},
        {NewTileSet, [&] { unchanged(), s.imageMode = imSpriteSheet; },
         [&] { return int(s.imageMode); }},
        {HideLayer, [&] { v.doc.project->currentLayer().visible = true; },
         [&] { return int(v.doc.project->currentLayer().visible); }},
        {ShowLayer, [&] { v.doc.project->currentLayer().visible = false; },
         [&] { return int(v.doc.project->currentLayer().visible); }},
        {DuplicateLayer, nothing, [&] { return v.doc.project->count(); }},
        {AddLayer, [namePanel] { namePanel->hide(); },
         [namePanel] { return int(namePanel->isHidden()); }},
        {SaveAs, nothing, dialogsAsked},
        {SaveButton, nothing, dialogsAsked},
        {OpenProject, unchanged, dialogsAsked},
        {ImportSheet, nothing, dialogsAsked},
        {ExportSheet, nothing, dialogsAsked},
        {ImportIcon, nothing, dialogsAsked},
        {ExportIcon, nothing, dialogsAsked},
        {ImportPalette, nothing, dialogsAsked},
        {ExportPalette, nothing, dialogsAsked},
    };
    // Each tool command starts from the brush so that choosing the tool changes currentTool; the
    // ToolBrush row starts from the fill tool instead.
    for (const CommandId tool :
         {ToolFill, ToolSelect, ToolRect, ToolSwap, ToolAlpha, ToolFillAlpha, ToolGrade}) {
        rows.push_back(
            {tool, [&] { v.tools.currentTool = toolBrush; }, [&] { return v.tools.currentTool; }});
    }
    // A window shows in an image mode that has it; the mode is made as the user makes it.
    const std::pair<std::uint8_t, CommandId> modes[] = {
        {imSpriteSheet, NewSpriteSheet}, {imAnimation, NewAnimation}, {imTileSet, NewTileSet}};
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        // Only tool windows with a command are covered, and the entries numbered 15 and 16 are
        // left out.
        if (entry.command && entry.number != 15 && entry.number != 16) {
            TSpTBXToolWindow* window = form.toolWindow(entry.number);
            // The mode is the first of the three, in the order listed, whose windows include this
            // one, along with the New command that makes it.
            const auto [mode, newProject] = *std::ranges::find_if(modes, [&](const auto& m) {
                return windowAllowed(modeWindows(m.first), entry.number);
            });
            // window, mode and newProject are copied into the lambdas because they belong to this
            // loop pass, while form, s and unchanged are captured by reference and outlive the
            // rows.
            rows.push_back({*entry.command,
                            [&, window, mode, newProject] {
                                // The mode is switched only when it differs, through the same New
                                // command a user would run, after clearing the changed flag.
                                if (s.imageMode != mode) {
                                    unchanged();
                                    form.commands().run(newProject);
                                }
                                // The window is hidden first so that the command that shows it
                                // changes isHidden.
                                window->hide();
                            },
                            [window] { return int(window->isHidden()); }});
        }
    }
    for (const Row& row : rows) {
        const std::vector<QObject*> items = form.commands().boundItems(row.id);
        ASSERT_FALSE(items.empty()) << commandEntry(row.id).objectName;
        for (QObject* item : items) {
            SCOPED_TRACE(std::string(commandEntry(row.id).objectName) + " by " +
                         item->objectName().toStdString());
            row.prepare();
            const int before = row.probe();
            // A bound item is either a QAction or is treated as a button.
            if (auto* action = qobject_cast<QAction*>(item)) {
                action->trigger();
            } else {
                static_cast<QAbstractButton*>(item)->click();
            }
            EXPECT_NE(row.probe(), before) << "the handler did not run";
        }
    }
    resetFileDialogs();
}

// The item's own state, whatever its window's.
bool shownEnabled(const QObject* item) {
    if (const auto* action = qobject_cast<const QAction*>(item)) {
        return action->isEnabled();
    }
    // Qt sets WA_ForceDisabled only when this widget itself was disabled, so a button inside a
    // hidden or disabled tool window still reports its own state.
    return !static_cast<const QWidget*>(item)->testAttribute(Qt::WA_ForceDisabled);
}

// What a user could see change.
struct Visible {
    std::string status;
    int zoom;
    std::string fileName;
    bool changed;
    int layers;
    std::vector<TColor32> pixels;
    QStringList files;
    std::vector<bool> windowsHidden;
    // The defaulted comparison compares every field, so any visible difference makes two snapshots
    // unequal.
    bool operator==(const Visible&) const = default;
};

Visible visibleNow(const TForm1& form, const QString& folder) {
    const Vars& v = vars();
    const Bitmap32& image = v.doc.currentImage;
    std::vector<bool> windowsHidden;
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        windowsHidden.push_back(form.toolWindow(entry.number)->isHidden());
    }
    return {v.services.statusLine.look().text,
            v.services.appSettings.zoomLevel,
            v.doc.project->fileName,
            v.doc.project->hasChangedSinceLastSave(),
            v.doc.project->count(),
            {image.bits(), image.bits() + std::size_t(image.width()) * image.height()},
            QDir(folder).entryList(QDir::Files),
            windowsHidden};
}

// After every kind of change that can change a rule, every item of every command shows what
// its rule says; a command whose rule says no does nothing visible when it is run anyway.
TEST_F(CommandWiringTest, EveryItemFollowsItsRuleAndARefusedCommandDoesNothing) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    CommandRegistry& commands = form.commands();
    // Both file dialogs answer with this path, so Save As writes work.vlp and a later Open reads
    // it back.
    const QString project = folder.filePath("work.vlp");
    int dialogs = 0;
    const auto answer = [&](QWidget*, const FileDialogRequest&) {
        ++dialogs;
        return project;
    };
    fileDialogs() = {answer, answer};
    // Every 20 ms the timer clicks Yes on any StyledMessageDialog that is modal, so confirmations
    // do not block the commands run below.
    QTimer sayYes;
    QObject::connect(&sayYes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<StyledMessageDialog*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Yes)->click();
        }
    });
    sayYes.start(20);
    const auto run = [&](CommandId id) { commands.run(id); };
    // Runs the command while its rule allows it, at most 30 times, so the zoom ends at a limit
    // where the rule refuses.
    const auto zoomToTheEnd = [&](CommandId id) {
        for (int i = 0; i < 30 && commands.enabled(id); ++i) {
            run(id);
        }
    };
    using enum CommandId;
    // The changes run in order, each starting from the state the last one left: Open reads the
    // file Save As wrote. saveAllowed is what Save's rule must say afterwards.
    const struct {
        const char* change;
        std::function<void()> make;
        bool saveAllowed;
    } changes[] = {
        {"start", [] {}, false},
        {"Save As", [&] { run(SaveAs); }, true},
        {"an edit", [&] { run(FlipHorizontal); }, true},
        {"a new project", [&] { run(NewAnimation); }, false},
        {"Open", [&] { run(OpenProject); }, true},
        {"a layer added",
         [&] {
             run(AddLayer);
             form.findChild<QAbstractButton*>(names::layerNameOk)->click();
         },
         true},
        {"a layer removed", [&] { run(DeleteLayer); }, true},
        {"a selection copied",
         [&] {
             run(SelectAll);
             run(Copy);
         },
         true},
        {"zoomed in to the end", [&] { zoomToTheEnd(ZoomIn); }, true},
        {"zoomed out to the end", [&] { zoomToTheEnd(ZoomOut); }, true},
        {"a new sprite sheet", [&] { run(NewSpriteSheet); }, false},
    };
    std::set<CommandId> refusedSeen;
    for (const auto& [change, make, saveAllowed] : changes) {
        SCOPED_TRACE(change);
        const int layers = vars().doc.project->count();
        make();
        // The condition is never true, so events are pumped for the whole limit, which lets
        // deferred updates and the dialog timer run.
        pumpUntil([] { return false; }, 50);
        EXPECT_EQ(commands.enabled(Save), saveAllowed);
        // For layer changes, a changed count shows that the step really made its change.
        if (std::string_view(change).starts_with("a layer")) {
            EXPECT_NE(vars().doc.project->count(), layers) << "the change was made";
        }
        for (const CommandEntry& entry : commandEntries()) {
            for (const QObject* item : commands.boundItems(entry.id)) {
                // Every bound item must show exactly what its command's rule says at this point.
                EXPECT_EQ(shownEnabled(item), commands.enabled(entry.id))
                    << entry.objectName << " shown by " << item->objectName().toStdString();
            }
            if (commands.enabled(entry.id)) {
                continue;
            }
            refusedSeen.insert(entry.id);
            const Visible before = visibleNow(form, folder.path());
            const int dialogsBefore = dialogs;
            // A refused command is run anyway and must leave the snapshot and the dialog count as
            // they were.
            run(entry.id);
            EXPECT_TRUE(visibleNow(form, folder.path()) == before) << entry.objectName << " ran";
            EXPECT_EQ(dialogs, dialogsBefore) << entry.objectName;
        }
    }
    // Set equality also means that no command outside this list was refused in any step.
    EXPECT_EQ(refusedSeen, (std::set{Save, Paste, PasteTransparent, ShowIcon, ShowAnimate,
                                     ShowTilePreview, ZoomIn, ZoomOut}))
        << "every rule was seen saying no";
    resetFileDialogs();
}

// The tool window that holds each named widget; 0: the main window outside its tool windows.
struct NamedWidget {
    const char* name;
    int window;
};

// Window 0 means the name is searched in the main form itself; any other number picks the tool
// window that toolWindow returns for it.
constexpr NamedWidget namedWidgets[] = {
    {names::addOnlyPopup, 0},
    {names::addOnlyPopupItem, 0},
    {names::mainWindow, 0},
    {names::centre, 0},
    {names::boardContainer, 0},
    {names::boardPanel, 0},
    {names::board, 0},
    {names::tileBackgroundPanel, 0},
    {names::helpHint, 0},
    {names::statusLine, 0},
    {names::workTimeLabel, 0},
    {names::sheetPopup, 0},
    {names::menuBar, 0},
    {names::fileMenu, 0},
    {names::newProjectMenu, 0},
    {names::editMenu, 0},
    {names::layerMenu, 0},
    {names::viewMenu, 0},
    {names::settingsMenu, 0},
    {names::helpMenu, 0},
    {names::navigationBar, 0},
    {names::toolSelectBar, 0},
    {names::openProjectItem, 0},
    {names::exportToWebItem, 0},
    {names::undoItem, 0},
    {names::redoItem, 0},
    {names::layerListWindow, 0},
    {names::animationWindow, 0},
    {names::spriteSheetWindow, 0},
    {names::colorWindow, 0},
    {names::usedColorsWindow, 0},
    {names::colorShadingWindow, 0},
    {names::iconWindow, 0},
    {names::noticeBoardWindow, 0},
    {names::filterWindow, 0},
    {names::toolSettingsWindow, 0},
    {names::colorMixerWindow, 0},
    {names::tipsWindow, 0},
    {names::colorSelectWindow, 0},
    {names::newVersionWindow, 0},
    {names::aboutWindow, 0},
    {names::infoWindow, 0},
    {names::animateWindow, 0},
    {names::tilePreviewWindow, 0},
    {names::colorPaletteWindow, 0},
    {names::colorPicture, 4},
    {names::usedColorsPicture, 5},
    {names::colorShadingPicture, 6},
    {names::iconPicture, 7},
    {names::colorSelectPicture, 13},
    {names::tilePreviewPicture, 18},
    {names::colorPalettePicture, 20},
    {names::sheetPicture, 3},
    {names::mixerPicture, 11},
    {names::animationPicture, 2},
    {names::tipsPicture, 12},
    {names::aboutPicture, 15},
    {names::addLayerButton, 1},
    {names::renameLayerButton, 1},
    {names::moveLayerUpButton, 1},
    {names::moveLayerDownButton, 1},
    {names::showLayerButton, 1},
    {names::hideLayerButton, 1},
    {names::mergeLayersButton, 1},
    {names::deleteLayerButton, 1},
    {names::layerListScroll, 1},
    {names::layerList, 1},
    {names::layerNamePanel, 1},
    {names::layerNameEdit, 1},
    {names::layerNameOk, 1},
    {names::importSheetButton, 3},
    {names::exportSheetButton, 3},
    {names::clearSheetButton, 3},
    {names::tilePreviewButton, 3},
    {names::fillWithTileButton, 3},
    {names::clearIconButton, 7},
    {names::tilePreviewLockButton, 18},
    {names::playButton, 2},
    {names::stopButton, 2},
    {names::previousRowButton, 2},
    {names::nextRowButton, 2},
    {names::doubleSizeButton, 2},
    {names::animateRowButton, 2},
    {names::addEventButton, 17},
    {names::removeEventButton, 17},
    {names::moveEventUpButton, 17},
    {names::moveEventDownButton, 17},
    {names::increaseTimeButton, 17},
    {names::decreaseTimeButton, 17},
    {names::linkTimesButton, 17},
    {names::animationList, 17},
    {names::animationCopyItem, 17},
    {names::animationPasteItem, 17},
    {names::noticeList, 8},
    {names::noticeCopyItem, 8},
    {names::filterPages, 9},
    {names::onlyCurrentColorBox, 9},
    {names::applyShiftButton, 9},
    {names::edgeStrengthSlider, 9},
    {names::applyEdgeButton, 9},
    {names::reducePaletteButton, 9},
    {names::pixelateIconButton, 9},
    {names::foregroundToBackgroundButton, 9},
    {names::toolSettingsPages, 10},
    {names::brushSizeSlider, 10},
    {names::brushSizeLabel, 10},
    {names::brushAfterSelectBox, 10},
    {names::rightClickAlphaBox, 10},
    {names::alphaColorList, 10},
    {names::gradeRangeLabel, 10},
    {names::gradeRangeSlider, 10},
    {names::gradeTwoByTwoBox, 10},
    {names::showGridBox, 10},
    {names::gridColorList, 10},
    {names::mixerStepsSlider, 10},
    {names::varDumpButton, 10},
    {names::useLayersForIconBox, 10},
    {names::hideHintsBox, 10},
    {names::defaultCursorBox, 10},
    {names::sampleLayersBox, 10},
    {names::hideTileBackgroundBox, 10},
    {names::hideTimeBox, 10},
    {names::associateFilesBox, 10},
    {names::tipText, 12},
    {names::showTipsBox, 12},
    {names::restartRequiredLabel, 14},
    {names::restartQuestionLabel, 14},
    {names::helpBrowser, 16},
    {names::colorSelectMarkers[0], 13},
    {names::colorSelectMarkers[1], 13},
    {names::shiftSliders[0], 9},
    {names::shiftSliders[1], 9},
    {names::shiftSliders[2], 9},
    {names::shiftEdits[0], 9},
    {names::shiftEdits[1], 9},
    {names::shiftEdits[2], 9},
    {names::mixerShapes[0], 11},
    {names::mixerShapes[1], 11},
};

// `window` is the widget of that name or holds one.
bool holdsNamed(const QObject& window, const char* name) {
    // Matches the window itself or any descendant with that object name, at any depth.
    return window.objectName() == QLatin1String(name) ||
           !window.findChildren<QObject*>(QString::fromLatin1(name)).isEmpty();
}

TEST_F(CommandWiringTest, EveryNamedWidgetIsFoundInTheWindowItBelongsTo) {
    TForm1& form = startEditor();
    for (const NamedWidget& widget : namedWidgets) {
        SCOPED_TRACE(widget.name);
        const QObject* window =
            widget.window ? static_cast<QObject*>(form.toolWindow(widget.window)) : &form;
        ASSERT_TRUE(window);
        EXPECT_TRUE(holdsNamed(*window, widget.name));
    }
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        // Each tool window also carries the object name its table entry gives.
        EXPECT_EQ(form.toolWindow(entry.number)->objectName(), QLatin1String(entry.objectName));
    }
}

// The windows of their own that the program makes before and beside the main window.
TEST(NamedWidgets, TheSplashScreenAndTheCustomFormatDialogHoldTheirNamedWidgets) {
    const TSplashScreen splash;
    const TForm3 customFormat;
    // Each window is listed with the names it must carry itself or hold among its children.
    const std::pair<const QWidget*, std::vector<const char*>> windows[] = {
        {&splash, {names::splashScreen, names::splashPicture, names::splashStepLabel}},
        {&customFormat,
         {names::customFormatDialog, names::customFormatCaption, names::frameCountEdits[0],
          names::frameCountEdits[1], names::frameSizeEdits[0], names::frameSizeEdits[1],
          names::createFormatButton, names::cancelFormatButton}},
    };
    for (const auto& [window, held] : windows) {
        for (const char* name : held) {
            EXPECT_TRUE(holdsNamed(*window, name)) << name;
        }
    }
}

} // namespace
