/*
 * Drives the shown editor through the Layer List window: its name panel for adding and renaming,
 * the Layer menu items with their matching buttons, and mouse clicks on the list picture. start()
 * launches the editor, waits for the floating tool windows to appear, and looks up the list
 * window, the list label and the name field by object name; every test calls it first. redrawn()
 * pumps events until the deferred LayerList job has run, so that pixel and row checks read a
 * finished picture. Several checks read the shared input state, since an open name panel turns
 * shortcuts off.
 */
#include "app/LayerListWindow.h"

#include "EditorFixture.h"
#include "app/CommandTable.h"
#include "app/InputState.h"
#include "app/ObjectNames.h"
#include "app/ToolWindow.h"
#include "engine/Board.h"
#include "engine/VlProj.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

class LayerListWindowTest : public EditorFixture {
protected:
    TVLProject& project() { return *vars().doc.project; }
    // Where the centre of a row's visibility box lies, 9 pixels below the row's top.
    int boxMiddle(int row) const {
        const int text = QFontMetrics(list->font()).height();
        // Rows start 1 pixel down and are the font's height plus 4 tall. With a 16-pixel font, row
        // 1 starts at 1 + 20 = 21 and its box centre lies at 30.
        return 1 + row * (text + 4) + 9;
    }
    void start() {
        TForm1& form = startEditor();
        waitUntilShown(form);
        // Floating tool windows follow the main window onto the screen.
        pumpUntil([&] { return form.toolWindow(1)->isVisible(); });
        // The look-ups run only once the tool windows are visible; ASSERT_TRUE fails the test if
        // any of the three widgets is missing.
        layers = form.findChild<LayerListWindow*>();
        list = form.findChild<QLabel*>(QString::fromLatin1(names::layerList));
        edit = form.findChild<QLineEdit*>(QString::fromLatin1(names::layerNameEdit));
        ASSERT_TRUE(layers && list && edit);
    }
    void redrawn() {
        // The LayerList job stays pending until the list picture is redrawn, so waiting on it
        // makes the next pixel read see the new picture.
        pumpUntil([&] { return !vars().jobs.pending(DeferredJob::LayerList); });
    }

    LayerListWindow* layers = nullptr;
    QLabel* list = nullptr;
    QLineEdit* edit = nullptr;
};

// Add opens the panel on the default name with shortcuts off. Enter acts as OK: it adds the layer
// as Sky, closes the panel and turns shortcuts back on. Closing the panel any other way renames
// nothing; only OK renames.
TEST_F(LayerListWindowTest, NamePanelAddsAndRenamesEnterActsAsOk) {
    start();
    const int before = project().count();
    window->findChild<QToolButton*>(QString::fromLatin1(names::addLayerButton))->click();
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("Layer"));
    EXPECT_FALSE(inputState().shortcutsEnabled);
    edit->setText(QStringLiteral("Sky"));
    emit edit->returnPressed();
    EXPECT_EQ(project().count(), before + 1);
    EXPECT_EQ(project().getLayerName(), "Sky");
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(inputState().shortcutsEnabled);

    // With true the panel opens on the current layer's name, for renaming.
    layers->openNamePanel(true);
    EXPECT_EQ(edit->text(), QStringLiteral("Sky"));
    edit->setText(QStringLiteral("Ground"));
    layers->closeNamePanel(); // the focus went elsewhere
    EXPECT_EQ(project().getLayerName(), "Sky") << "leaving the panel renames nothing";
    layers->openNamePanel(true);
    edit->setText(QStringLiteral("Ground"));
    window->findChild<QPushButton*>(QString::fromLatin1(names::layerNameOk))->click();
    EXPECT_EQ(project().getLayerName(), "Ground");
}

// From the menu bar the focus is in the main window while the Layer List floats in its own:
// the panel takes the typing, and the focus watch of the tick leaves it open.
TEST_F(LayerListWindowTest, RenameFromTheMenuBarOpensThePanelReadyForTyping) {
    start();
    // Floating puts the Layer List in a window of its own, apart from the window that holds the
    // menu bar.
    window->toolWindow(1)->setFloating(true);
    window->activateWindow();
    // The main window must be active, so the menu command starts with the focus away from the
    // panel.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window.get(); }));
    window->menuBar()
        ->findChild<QAction*>(QString::fromLatin1(commandEntry(CommandId::RenameLayer).objectName))
        ->trigger();
    // A predicate that is never true makes this pump events for the whole timeout.
    pumpUntil([] { return false; }, 1200); // two rounds of the focus watch
    ASSERT_TRUE(edit->isVisible());
    EXPECT_TRUE(edit->hasFocus());
    // The keys go to whichever widget holds the focus, so the name arrives only if the panel
    // really took it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Sky"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(project().getLayerName(), "Sky");
    EXPECT_TRUE(inputState().shortcutsEnabled);
}

// Resizing the Layer List window hides the open panel, turns shortcuts on again and re-enables the
// Edit menu that the open panel had disabled.
TEST_F(LayerListWindowTest, ResizingTheWindowClosesTheOpenNamePanelAndUnlocksTheMenus) {
    start();
    layers->openNamePanel(false);
    // This edit is the Edit menu's action, shadowing the fixture's name field for the rest of the
    // test.
    QAction* edit = window->findChild<QAction*>(QString::fromLatin1(names::editMenu));
    // Menu enabling changes through the event loop, so both checks wait for it instead of reading
    // it at once.
    ASSERT_TRUE(pumpUntil([&] { return !edit->isEnabled(); })) << "the open panel locks the menus";
    TSpTBXToolWindow* layerList = window->toolWindow(1);
    layerList->resize(layerList->size() + QSize(20, 30));
    EXPECT_TRUE(
        window->findChild<QWidget*>(QString::fromLatin1(names::layerNamePanel))->isHidden());
    EXPECT_TRUE(inputState().shortcutsEnabled);
    EXPECT_TRUE(pumpUntil([&] { return edit->isEnabled(); }));
}

// The Layer menu's items and the list's buttons run the same commands.
TEST_F(LayerListWindowTest, LayerMenuItemsAndListButtonsRunTheirCommands) {
    start();
    const auto* menu = window->menuBar()->findChild<QMenu*>(QString::fromLatin1(names::layerMenu));
    ASSERT_GE(project().count(), 3);
    // before sets the state and records count and current through remember, so done can compare
    // against the state from just before the command.
    struct Case {
        const char* item;
        const char* button; // nullptr: the menu's only
        std::function<void()> before;
        std::function<bool()> done;
    };
    int count = 0;
    int current = 0;
    const auto remember = [&] {
        count = project().count();
        current = project().current;
    };
    const Case cases[] = {
        {commandEntry(CommandId::MoveLayerDown).objectName, names::moveLayerDownButton,
         [&] {
             // Starting at index 0 leaves room to move down; done expects current to grow by
             // exactly one.
             project().current = 0;
             remember();
         },
         [&] { return project().current == current + 1; }},
        {commandEntry(CommandId::MoveLayerUp).objectName, names::moveLayerUpButton,
         [&] {
             project().current = 1;
             remember();
         },
         [&] { return project().current == current - 1; }},
        {commandEntry(CommandId::HideLayer).objectName, names::hideLayerButton, remember,
         [&] { return !project().layerVisible(); }},
        {commandEntry(CommandId::ShowLayer).objectName, names::showLayerButton, remember,
         [&] { return project().layerVisible(); }},
        {commandEntry(CommandId::DuplicateLayer).objectName, nullptr, remember,
         [&] { return project().count() == count + 1; }},
        {commandEntry(CommandId::AddLayer).objectName, names::addLayerButton, remember,
         [&] { return edit->isVisible(); }},
        {commandEntry(CommandId::RenameLayer).objectName, names::renameLayerButton, remember,
         [&] {
             return edit->isVisible() && edit->text().toStdString() == project().getLayerName();
         }},
    };
    // Each command runs once from the menu and once from its button, with before run again so both
    // start from the same state. closeNamePanel after each keeps the Add and Rename panels from
    // carrying into the next case.
    for (const Case& c : cases) {
        c.before();
        menu->findChild<QAction*>(c.item)->trigger();
        EXPECT_TRUE(c.done()) << c.item;
        layers->closeNamePanel();
        if (c.button) {
            c.before();
            window->findChild<QToolButton*>(c.button)->click();
            EXPECT_TRUE(c.done()) << c.button;
            layers->closeNamePanel();
        }
    }
}

// With a second layer added and layer 0 current, a click at x = 20 in row 1 selects that row. A
// click 10 pixels in from the right edge of row 0 lands on its visibility box, which hides layer 0
// without selecting it. The redrawn picture then differs between the two rows' boxes.
TEST_F(LayerListWindowTest, ClicksSelectRowsAndToggleVisibility) {
    start();
    project().addLayer("Second", true, true, false);
    project().current = 0;
    redrawLayerList(0);
    redrawn();
    // The picture's width places the visibility box: clicks at width - 10 land inside it, and x =
    // 20 lands away from it.
    const int width = list->pixmap().width();
    layers->clickList(Qt::LeftButton, {20, boxMiddle(1)});
    EXPECT_EQ(project().current, 1);
    layers->clickList(Qt::LeftButton, {width - 10, boxMiddle(0)});
    EXPECT_FALSE(project().layer(0).visible) << "the box hides the layer";
    EXPECT_EQ(project().current, 1) << "and does not select it";
    redrawn();
    const QImage picture = list->pixmap().toImage();
    EXPECT_NE(picture.pixel(width - 10, boxMiddle(0)), picture.pixel(width - 10, boxMiddle(1)))
        << "the list shows the hidden box empty and the visible one crossed";
}

} // namespace
