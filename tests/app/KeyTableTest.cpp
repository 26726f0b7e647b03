/*
 * Types keys, key chords and wheel turns into the running editor and checks what each one changes:
 * the current cell, the icon, layers, tools, board scroll, colour swatches, help requests, zoom
 * and the Edit menu's items. SetUp starts the editor, hides window 12, rests the mouse on the
 * board, waits until the window is active and sets the sprite-sheet mode. The tests send events to
 * that window's QWindow handle, so they go through the same handling as real typing. Other tests
 * move the focus to a dialog, the rename edit or a panel control, to check that these keep their
 * keys to themselves.
 */
#include "EditorFixture.h"
#include "app/CommandTable.h"
#include "app/InputState.h"
#include "app/ObjectNames.h"
#include "app/ToolWindow.h"
#include "engine/Board.h"
#include "engine/EditOps.h"
#include "engine/Tools.h"
#include "engine/VlProj.h"

#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keys typed into the real editor's main window.
class KeyTableTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // The tips, which the start-up shows last, would take the keys: the user closes them.
        // The mouse rests on the board, not on a panel that an earlier test left it over.
        ASSERT_TRUE(waitUntilShown(startEditor()));
        window->toolWindow(12)->hide();
        const QWidget* board = window->findChild<QWidget*>(names::board);
        QCursor::setPos(board->mapToGlobal(board->rect().center()));
        window->activateWindow();
        // Key clicks go to the window handle, so typing before activation completes could be lost.
        ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }));
        handle = window->windowHandle();
        // Only the setting changes here, not the sheet, so the cell and icon keys follow
        // sprite-sheet rules on the geometry the editor started with.
        vars().services.appSettings.imageMode = imSpriteSheet;
    }
    // Sends a press and a release with the given modifiers. The int parameter lets both Qt key
    // codes and plain character codes be passed.
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(handle, Qt::Key(code), modifiers);
    }

    // Set in SetUp; null before it runs.
    QWindow* handle = nullptr;
};

TEST_F(KeyTableTest, CellKeysWrapAroundAndSpaceTogglesTheIcon) {
    Vars& v = vars();
    const TPoint last = v.doc.lastCell;
    struct Case {
        TPoint from;
        int key;
        TPoint to;
    };
    // Left and A from column 0 wrap to the last column, Right from the last column wraps to 0,
    // Down from the last row wraps to row 0 and W from row 0 to the last row. S from {1, 1} is a
    // plain move to {1, 2}.
    const Case cases[] = {
        {{0, 1}, Qt::Key_Left, {last.x, 1}},  {{0, 1}, Qt::Key_A, {last.x, 1}},
        {{last.x, 1}, Qt::Key_Right, {0, 1}}, {{1, last.y}, Qt::Key_Down, {1, 0}},
        {{1, 0}, Qt::Key_W, {1, last.y}},     {{1, 1}, Qt::Key_S, {1, 2}},
    };
    for (const Case& c : cases) {
        selectSubImage(c.from);
        key(c.key);
        EXPECT_EQ(v.doc.currentCell, c.to) << c.key << " from " << c.from.x << "," << c.from.y;
    }
    selectSubImage({1, 1});
    // Space on a cell starts editing its icon. While the icon is edited an arrow moves no cell,
    // and a second Space leaves the editor on the same cell.
    key(Qt::Key_Space);
    EXPECT_TRUE(v.doc.iconEdited());
    key(Qt::Key_Left);
    EXPECT_TRUE(v.doc.iconEdited()) << "no cell moves on the icon";
    key(Qt::Key_Space);
    EXPECT_EQ(v.doc.currentCell, (TPoint{1, 1}));

    // While a selection is being dragged, the arrows leave the cell alone.
    v.tools.selectionDragging = true;
    key(Qt::Key_Right);
    EXPECT_EQ(v.doc.currentCell, (TPoint{1, 1}));
    v.tools.selectionDragging = false;

    v.services.appSettings.imageMode = imAnimation;
    key(Qt::Key_Space);
    EXPECT_EQ(v.doc.currentCell, (TPoint{1, 1})) << "only the sprite-sheet mode has an icon";
}

TEST_F(KeyTableTest, AltWorksTheLayersAndNeverOpensTheMenu) {
    TVLProject& project = *vars().doc.project;
    // Alt+Right hides the current layer and Alt+Left shows it again. Alt+Down moves to the next
    // index and Alt+W moves back, which needs at least two layers.
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_FALSE(project.layerVisible());
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(project.layerVisible());
    ASSERT_GE(project.count(), 2);
    const int top = project.current;
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(project.current, top + 1);
    key(Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(project.current, top);
    // Alt alone leaves no menu-bar action active, clears the editor's Alt flag and queues a
    // layer-list refresh.
    key(Qt::Key_Alt);
    EXPECT_EQ(window->menuBar()->activeAction(), nullptr);
    EXPECT_FALSE(vars().tools.altKeyDown);
    EXPECT_TRUE(vars().jobs.pending(DeferredJob::LayerList));
}

TEST_F(KeyTableTest, CtrlWithAltPicksAColourWithBrushOrFill) {
    struct Case {
        TTool tool;
        Qt::KeyboardModifiers held;
        TTool after;
    };
    // Ctrl then Alt, both released, switches Brush and Fill to Select but leaves Grade as it is.
    // With Shift also held, Brush stays.
    const Case cases[] = {
        {toolBrush, Qt::NoModifier, toolSelect},
        {toolFill, Qt::NoModifier, toolSelect},
        {toolGrade, Qt::NoModifier, toolGrade},
        {toolBrush, Qt::ShiftModifier, toolBrush},
    };
    for (const Case& c : cases) {
        window->setTool(c.tool, true);
        if (c.held) {
            // Each press and release carries the modifiers already held at that moment, as a
            // keyboard reports them. Shift is released last.
            QTest::keyPress(handle, Qt::Key_Shift);
        }
        QTest::keyPress(handle, Qt::Key_Control, c.held);
        QTest::keyPress(handle, Qt::Key_Alt, c.held | Qt::ControlModifier);
        QTest::keyRelease(handle, Qt::Key_Alt, c.held | Qt::ControlModifier | Qt::AltModifier);
        QTest::keyRelease(handle, Qt::Key_Control, c.held | Qt::ControlModifier);
        if (c.held) {
            QTest::keyRelease(handle, Qt::Key_Shift, Qt::ShiftModifier);
        }
        EXPECT_EQ(vars().tools.currentTool, c.after) << int(c.tool) << " " << int(c.held);
        // No modifier flag may stay set after all the releases, or the next case would start with
        // a stuck key.
        EXPECT_FALSE(vars().tools.ctrlKeyDown || vars().tools.altKeyDown ||
                     vars().tools.shiftKeyDown);
    }
}

TEST_F(KeyTableTest, CtrlScrollsTheBoardAndQuickSaveNeedsAName) {
    TAppSettings& s = vars().services.appSettings;
    const int x = s.boardScrollX;
    const int y = s.boardScrollY;
    // Ctrl+Left raises boardScrollX by 10 and Ctrl+Down lowers boardScrollY by 10.
    key(Qt::Key_Left, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(s.boardScrollX, x + 10);
    EXPECT_EQ(s.boardScrollY, y - 10);
    // Ctrl+S on a project that has never been saved only reports on the status line.
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(vars().services.statusLine.look().text,
              "Quick save not available. Please save as first!");
}

TEST_F(KeyTableTest, ShiftStepsThroughTheShadingSwatches) {
    ColorPanelState& p = vars().caches.colorPanels;
    ASSERT_GT(p.pickerColorList.size(), 30u);
    // From index 20, Shift+D moves right to 21 and takes its colour. Shift+Up then moves to 8, so
    // a row here holds 13 swatches, and a second Up stays at 8 because row 0 has nothing above it.
    p.pickerSelectedIndex = 20;
    key(Qt::Key_D, Qt::ShiftModifier);
    EXPECT_EQ(p.pickerSelectedIndex, 21);
    EXPECT_EQ(vars().services.appSettings.primaryColor, p.pickerColorList[21]);
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(p.pickerSelectedIndex, 8);
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(p.pickerSelectedIndex, 8) << "no row above";

    // With no swatch selected (index -1), or with an empty list, the Shift arrows leave the
    // primary colour as it was.
    p.pickerSelectedIndex = -1;
    vars().services.appSettings.primaryColor = 0x123456;
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(vars().services.appSettings.primaryColor, TColor(0x123456)) << "no swatch selected";
    p.pickerColorList.clear();
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(vars().services.appSettings.primaryColor, TColor(0x123456)) << "no swatch at all";
}

TEST_F(KeyTableTest, EscapeClosesTheRenameEditOrAsksForHelpOnWhatIsUnderTheMouse) {
    // Opened as the Layer List's rename button opens it: the edit has the focus.
    window->findChild<QToolButton*>(names::renameLayerButton)->click();
    QWidget* panel = window->findChild<QWidget*>(names::layerNamePanel);
    ASSERT_TRUE(panel->isVisible());
    // The open rename panel turns shortcuts off, so the Right arrow goes to its edit and not to
    // the cell.
    ASSERT_FALSE(inputState().shortcutsEnabled);
    const TPoint cell = vars().doc.currentCell;
    key(Qt::Key_Right);
    EXPECT_EQ(vars().doc.currentCell, cell) << "letters and arrows go to the rename edit";
    // Escape here only closes the panel and turns shortcuts back on. Any help request left behind
    // must not be a topic page.
    key(Qt::Key_Escape);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(inputState().shortcutsEnabled);
    EXPECT_TRUE(shellState().pendingHelpUrl.isEmpty() ||
                !shellState().pendingHelpUrl.contains("menu=topic"));

    // Every tool window except 4 is hidden, skipping numbers that have no window, so the mouse can
    // rest over window 4 alone.
    for (int number = 1; number <= 20; ++number) {
        if (window->toolWindow(number) && number != 4) {
            window->toolWindow(number)->hide();
        }
    }
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([] { return QApplication::activeWindow() != nullptr; }));
    const QWidget* colour = window->toolWindow(4);
    ASSERT_TRUE(colour->isVisible());
    QCursor::setPos(colour->mapToGlobal(colour->rect().center()));
    // Escape over a tool window asks for help on that window's topic, and window 16 is shown to
    // display the page.
    key(Qt::Key_Escape);
    const std::string help = "http://127.0.0.1:9/software/tm/help/";
    EXPECT_EQ(shellState().pendingHelpUrl.toStdString(),
              help + "?menu=topic&name=SpTBXToolWindow4");
    EXPECT_FALSE(window->toolWindow(16)->isHidden()) << "the Info Window shows the page";
    EXPECT_FALSE(inputState().escKeyDown);

    window->toolWindow(4)->hide();
    window->toolWindow(16)->hide();
    const QWidget* board = window->findChild<QWidget*>(names::board);
    QCursor::setPos(board->mapToGlobal(board->rect().center()));
    // Over the board, the topic is the drawing board itself.
    key(Qt::Key_Escape);
    EXPECT_EQ(shellState().pendingHelpUrl.toStdString(), help + "?menu=topic&name=drawingBoard");
}

TEST_F(KeyTableTest, ModalDialogsKeepTheirKeys) {
    // exec blocks this test, so the typing is queued on a zero-delay timer that runs inside the
    // dialog's own event loop.
    QDialog dialog(window.get());
    auto* edit = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(edit);
    const TPoint cell = vars().doc.currentCell;
    QString typed;
    QTimer::singleShot(0, &dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        edit->setFocus();
        // 'a', space and 'd' are all keys the main window maps to actions, and here they must end
        // up as text.
        for (const char c : {'a', ' ', 'd'}) {
            QTest::keyClick(dialog.windowHandle(), c);
        }
        typed = edit->text();
        // Escape ends exec, which lets the test go on.
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
    });
    dialog.exec();
    EXPECT_EQ(typed, "a d");
    EXPECT_EQ(vars().doc.currentCell, cell);
    EXPECT_FALSE(dialog.isVisible()) << "Escape closed the dialog";
}

TEST_F(KeyTableTest, OneKeyPressActsOnceAndTheWheelZoomsWithAModifier) {
    // Zoom starts at 10 so that it has room in both directions.
    vars().services.appSettings.zoomLevel = 10;
    selectSubImage({0, 0});
    QWidget* board = window->findChild<QWidget*>(names::board);
    board->setFocus();
    // One Right press moves exactly one cell, from {0, 0} to {1, 0}.
    key(Qt::Key_Right);
    EXPECT_EQ(vars().doc.currentCell, (TPoint{1, 0}));

    // The wheel event is sent straight to the window handle with no modifiers of its own, so
    // zooming depends on the editor's own Ctrl flag, which the test sets by hand.
    QWheelEvent up(QPointF(5, 5), board->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &up);
    EXPECT_EQ(vars().services.appSettings.zoomLevel, 10) << "no zoom without Shift or Ctrl";
    vars().tools.ctrlKeyDown = true;
    QApplication::sendEvent(handle, &up);
    // One notch of +120 lowers zoom from 10 to 9, and two notches of -120 raise it from 9 to 11.
    EXPECT_EQ(vars().services.appSettings.zoomLevel, 9) << "wheel away zooms out";
    QWheelEvent down(QPointF(5, 5), board->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &down);
    QApplication::sendEvent(handle, &down);
    EXPECT_EQ(vars().services.appSettings.zoomLevel, 11);
    vars().tools.ctrlKeyDown = false;
}

// With the board focused every Edit shortcut runs its item once, as the open menu does.
TEST_F(KeyTableTest, EditShortcutsWorkWithTheBoardFocused) {
    QWidget* board = window->findChild<QWidget*>(names::board);
    // Activation and focus are requested again on every pump, since either can be lost before the
    // window settles.
    ASSERT_TRUE(pumpUntil([&] {
        window->activateWindow();
        board->setFocus();
        return window->isActiveWindow() && board->hasFocus();
    }));
    // The paste items are enabled first, so their shortcuts are among the 11 counted.
    window->enablePasteItems(true);
    const auto* edit = window->menuBar()->findChild<QMenu*>(names::editMenu);
    int checked = 0;
    for (QAction* item : edit->actions()) {
        if (item->shortcut().isEmpty()) {
            continue;
        }
        int runs = 0;
        // A counter connected only for this item catches a shortcut that fires more than once.
        const auto connection = QObject::connect(item, &QAction::triggered, [&] { ++runs; });
        QTest::keySequence(handle, item->shortcut());
        // Waits for at least one run, then disconnects so later items do not count here.
        pumpUntil([&] { return runs > 0; });
        QObject::disconnect(connection);
        EXPECT_EQ(runs, 1) << item->objectName().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 11);

    // While the rename panel locks the menus, none of them acts.
    QWidget* panel = window->findChild<QWidget*>(names::layerNamePanel);
    panel->show();
    // The panel is shown and shortcuts are turned off by hand. The Edit menu's action goes
    // disabled only after events are pumped, hence the wait.
    inputState().shortcutsEnabled = false;
    ASSERT_TRUE(pumpUntil([&] { return !edit->menuAction()->isEnabled(); }));
    QAction* rotate = edit->findChild<QAction*>(commandEntry(CommandId::Rotate90).objectName);
    int runs = 0;
    QObject::connect(rotate, &QAction::triggered, [&] { ++runs; });
    QTest::keySequence(handle, rotate->shortcut());
    EXPECT_EQ(runs, 0);
    // Restores the panel and shortcuts for the fixture's teardown.
    panel->hide();
    inputState().shortcutsEnabled = true;
}

// A key that the focused control uses goes to it alone: no cell move, no icon toggle.
TEST_F(KeyTableTest, AFocusedInputControlKeepsItsKeys) {
    // Cell {1, 1} is chosen so that any stray arrow, D or Space would visibly move the cell or
    // toggle the icon.
    selectSubImage({1, 1});
    auto* slider = window->findChild<QSlider*>(names::brushSizeSlider);
    auto* edit = window->findChild<QLineEdit*>(names::shiftEdits[0]);
    auto* list = window->findChild<QComboBox*>(names::alphaColorList);
    ASSERT_TRUE(slider && edit && list);
    struct Case {
        QWidget* control;
        int key;
        std::function<bool()> used;
    };
    const int size = slider->value();
    const int entry = list->currentIndex();
    // Each case checks that the control used the key: the slider one step up, 'd' or a space typed
    // at the end, the cursor one place back, or the list one entry down.
    const Case cases[] = {
        {slider, Qt::Key_Right, [&] { return slider->value() == size + 1; }},
        {edit, Qt::Key_D, [&] { return edit->text().endsWith('d'); }},
        {edit, Qt::Key_Space, [&] { return edit->text().endsWith(' '); }},
        {edit, Qt::Key_Left, [&] { return edit->cursorPosition() == edit->text().size() - 1; }},
        {list, Qt::Key_Down, [&] { return list->currentIndex() == entry + 1; }},
    };
    for (const Case& c : cases) {
        // Walks up the parents and makes each stacked widget show the page that holds the control,
        // since a hidden control cannot take the focus.
        for (QWidget* w = c.control; w->parentWidget(); w = w->parentWidget()) {
            if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget())) {
                pages->setCurrentWidget(w); // the control's page of its notebook
            }
        }
        // The control's top-level window is shown and activated, because a floating tool window
        // may be a window of its own.
        c.control->window()->show();
        c.control->window()->activateWindow();
        // Its docked window in front of a place it shares as a tab.
        for (QWidget* w = c.control; w; w = w->parentWidget()) {
            if (qobject_cast<QDockWidget*>(w)) {
                w->raise();
            }
        }
        c.control->setFocus();
        ASSERT_TRUE(pumpUntil([&] { return c.control->hasFocus(); }))
            << c.control->objectName().toStdString();
        // The key goes to the control's own top-level window, not to the main one.
        QTest::keyClick(c.control->window()->windowHandle(), Qt::Key(c.key));
        EXPECT_TRUE(c.used()) << c.control->objectName().toStdString() << " " << c.key;
        EXPECT_EQ(vars().doc.currentCell, (TPoint{1, 1}))
            << c.control->objectName().toStdString() << " " << c.key;
    }
    QWidget* board = window->findChild<QWidget*>(names::board);
    window->activateWindow();
    board->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return board->hasFocus(); }));
    // Back on the board, D is a cell key: {1, 1} moves right to {2, 1}. This shows that the cases
    // above were kept by their controls, not ignored.
    key(Qt::Key_D);
    EXPECT_EQ(vars().doc.currentCell, (TPoint{2, 1})) << "the board has no use for the key";
}

} // namespace
