#include "EditorFixture.h"
#include "app/CommandRegistry.h"
#include "app/CustomFormatDialog.h"
#include "app/ObjectNames.h"
#include "app/SplashScreen.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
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
    commands.registerCommand(CommandId::Save, [&] { ++runs; });
    own->trigger();
    item->trigger();
    button->click();
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(own->objectName(), QStringLiteral("Save1"));
    EXPECT_EQ(commands.action(CommandId::Save), own);
    EXPECT_EQ(commands.boundCount(CommandId::Save), 3);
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
    EXPECT_EQ(undo->shortcutContext(), Qt::WindowShortcut);
}

TEST(CommandTable, EveryCommandHasAnEntryOfItsOwnWithANameNoOtherCommandUses) {
    std::set<std::string> seen;
    for (int i = 0; i < commandCount; ++i) {
        const CommandEntry& entry = commandEntry(CommandId(i));
        EXPECT_EQ(int(entry.id), i);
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
        EXPECT_GE(form.commands().boundCount(entry.id), 1);
        const QList<QObject*> named = form.findChildren<QObject*>(entry.objectName);
        EXPECT_FALSE(named.isEmpty());
        if (QAction* own = form.commands().action(entry.id)) {
            EXPECT_TRUE(named.contains(own));
        }
    }
}

// The tool window that holds each named widget; 0: the main window outside its tool windows.
struct NamedWidget {
    const char* name;
    int window;
};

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
        EXPECT_EQ(form.toolWindow(entry.number)->objectName(), QLatin1String(entry.objectName));
    }
}

// The windows of their own that the program makes before and beside the main window.
TEST(NamedWidgets, TheSplashScreenAndTheCustomFormatDialogHoldTheirNamedWidgets) {
    const TSplashScreen splash;
    const TForm3 customFormat;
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
