/*
 * Sends synthetic mouse events to the shown editor's colour panels, colour swatches, Layer List
 * and sprite-sheet view. It checks which colour setting, cell mark or selection shift each gesture
 * changes. SetUp turns off the brush-after-pick and right-click-transparency options, and floats
 * the Color Select window at a client size that gives its field a width of 296. Colour checks
 * compare a setting with the colour grabbed from the widget under the mouse, after every colour
 * setting was set to a sentinel, so any stray write shows. SheetViewTest reuses this setup to
 * click and drag over the sheet's cells and answer its popup.
 */
#include "EditorFixture.h"
#include "app/ColorConvert.h"
#include "app/ObjectNames.h"
#include "app/PeriodicTick.h"
#include "app/ToolWindow.h"
#include "engine/Board.h"
#include "engine/CellMarks.h"
#include "engine/ColorMath.h"
#include "engine/ColorPanels.h"
#include "engine/EditOps.h"
#include "engine/Tools.h"
#include "engine/VlProj.h"

#include <QAction>
#include <QColorDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>

namespace {

// A colour used only to fill the settings a gesture should leave alone; each case first asserts
// that the pixel under the mouse differs from it.
constexpr TColor sentinel = 0x010203;

// The real editor, shown; the mouse on its colour panels and its sprite-sheet view.
class PanelMouseTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        startEditor();
        ASSERT_TRUE(waitUntilShown(*window));
        // Both options change what happens after a pick or a right click, so they start off;
        // individual tests turn them back on where needed.
        TAppSettings& s = vars().services.appSettings;
        s.brushAfterColorSelect = false;
        s.alphaOnRightClick = false;
        // The Color Select field at its default size, whatever room the docks leave.
        TSpTBXToolWindow* selectWindow = window->toolWindow(13);
        selectWindow->show();
        selectWindow->floatAt({50, 50});
        selectWindow->setClientSize({300, 200});
        // The wait is on the cached field picture rather than the widget, so the field has been
        // repainted at its new width before any test grabs it.
        ASSERT_TRUE(pumpUntil([] { return vars().caches.colorPanels.colorSelect.width() == 296; }));
    }

    QWidget* widget(const char* name) const {
        auto* found = window->findChild<QWidget*>(QString::fromLatin1(name));
        // EXPECT_TRUE is used because gtest's ASSERT macros can only return from void functions; a
        // missing widget is reported and nullptr comes back.
        EXPECT_TRUE(found) << name;
        return found;
    }

    static void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                     Qt::KeyboardModifiers keys = {}) {
        // Qt lists the released button in no held set, and a move event has no triggering button,
        // only held ones; press events have the button both triggering and held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        QMouseEvent event(type, at, target->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, keys);
        QApplication::sendEvent(target, &event);
    }

    // Press at `from`, drag to `to` and let go there.
    static void drag(QWidget* target, QPoint from, QPoint to, Qt::MouseButton button,
                     Qt::KeyboardModifiers keys = {}) {
        send(target, QEvent::MouseButtonPress, from, button, keys);
        if (to != from) {
            // A move through the midpoint comes before the final one, so handlers see at least one
            // intermediate position during the drag.
            send(target, QEvent::MouseMove, (from + to) / 2, button, keys);
            send(target, QEvent::MouseMove, to, button, keys);
        }
        send(target, QEvent::MouseButtonRelease, to, button, keys);
    }

    // The colour a person sees at a point of a widget.
    static TColor shownColor(QWidget* target, QPoint at) {
        // grab renders the widget, so the colour is what is drawn at that point rather than a
        // value read from the settings.
        return tColorOf(target->grab().toImage().pixelColor(at));
    }

    // Answers the next colour dialog with `answer`, or cancels it; records its first custom
    // colour.
    void answerColorDialog(std::optional<TColor> answer) {
        // The answer is queued on a zero-delay timer before the click, so it runs from the event
        // loop while the dialog is the active modal widget.
        QTimer::singleShot(0, window.get(), [this, answer] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog) << "no colour dialog";
            EXPECT_EQ(dialog->objectName(), QLatin1String(names::colorDialog));
            // The first custom colour is read before answering, so the test can check what the
            // dialog was given when it opened.
            firstCustomColor = tColorOf(QColorDialog::customColor(0));
            if (answer) {
                dialog->setCurrentColor(qColorOf(*answer));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
    }

    static void resetColors() {
        TAppSettings& s = vars().services.appSettings;
        // All four colours get the sentinel and the panels are redrawn, so no earlier pick leaks
        // into the next case.
        s.primaryColor = s.secondaryColor = s.mixerColor1 = s.mixerColor2 = sentinel;
        drawColorPanels(true);
    }

    TColor firstCustomColor = 0;
};

// Each case presses at from and lets go at to with a button and modifiers. The colour under to
// must land in exactly the target field, or in none for the middle button, and the other three
// settings must keep the sentinel. With Ctrl and Shift the shading panel's left click goes to
// primary, while Ctrl alone sends it to mixer 1.
TEST_F(PanelMouseTest, EachColourPanelPutsTheColourUnderTheMouseWhereItsRulesSay) {
    using Field = TColor TAppSettings::*;
    struct Case {
        const char* panel;
        Qt::MouseButton button;
        Qt::KeyboardModifiers keys;
        QPoint from;
        QPoint to;
        Field target; // nullptr: nothing changes
    };
    const Field primary = &TAppSettings::primaryColor;
    const Field secondary = &TAppSettings::secondaryColor;
    const Field mixer1 = &TAppSettings::mixerColor1;
    const Field mixer2 = &TAppSettings::mixerColor2;
    const Case cases[] = {
        {names::colorShadingPicture, Qt::LeftButton, {}, {20, 40}, {20, 40}, primary},
        {names::colorShadingPicture, Qt::RightButton, {}, {170, 70}, {170, 70}, secondary},
        {names::colorShadingPicture,
         Qt::LeftButton,
         Qt::ControlModifier,
         {50, 10},
         {50, 10},
         mixer1},
        {names::colorShadingPicture,
         Qt::RightButton,
         Qt::ControlModifier,
         {80, 60},
         {80, 60},
         mixer2},
        {names::colorShadingPicture,
         Qt::LeftButton,
         Qt::ControlModifier | Qt::ShiftModifier,
         {50, 10},
         {50, 10},
         primary},
        {names::usedColorsPicture, Qt::LeftButton, {}, {5, 5}, {5, 5}, primary},
        {names::usedColorsPicture, Qt::RightButton, Qt::ControlModifier, {5, 5}, {5, 5}, mixer2},
        {names::mixerPicture, Qt::LeftButton, {}, {10, 15}, {10, 15}, primary},
        {names::mixerPicture, Qt::RightButton, {}, {140, 15}, {140, 15}, secondary},
        {names::colorSelectPicture, Qt::LeftButton, {}, {10, 10}, {200, 150}, primary},
        {names::colorSelectPicture, Qt::RightButton, {}, {250, 20}, {40, 100}, secondary},
        {names::colorSelectPicture,
         Qt::LeftButton,
         Qt::ControlModifier,
         {10, 10},
         {120, 60},
         mixer1},
        {names::colorSelectPicture, Qt::MiddleButton, {}, {10, 10}, {120, 60}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " to " + std::to_string(c.to.x()) + "," +
                     std::to_string(c.to.y()));
        resetColors();
        QWidget* panel = widget(c.panel);
        // Read before the drag, so the expected colour is what the panel showed when the gesture
        // began.
        const TColor underMouse = shownColor(panel, c.to);
        ASSERT_NE(underMouse, sentinel);
        drag(panel, c.from, c.to, c.button, c.keys);
        const TAppSettings& s = vars().services.appSettings;
        for (Field field : {primary, secondary, mixer1, mixer2}) {
            EXPECT_EQ(s.*field, field == c.target ? underMouse : sentinel);
        }
        if (c.target == primary) {
            EXPECT_EQ(shownColor(widget(names::colorPicture), {8, 8}), underMouse)
                << "the front swatch";
        }
        if (c.target == mixer1 || c.target == mixer2) {
            QWidget* shape =
                widget(c.target == mixer1 ? names::mixerShapes[0] : names::mixerShapes[1]);
            EXPECT_EQ(tColorOf(shape->palette().color(QPalette::Window)), underMouse);
        }
    }
}

TEST_F(PanelMouseTest, MarkersSitOnTheirColoursAndDragLikeTheField) {
    QWidget* field = widget(names::colorSelectPicture);
    QWidget* primaryMarker = widget(names::colorSelectMarkers[0]);
    QWidget* secondaryMarker = widget(names::colorSelectMarkers[1]);
    drag(field, {30, 40}, {30, 40}, Qt::LeftButton);
    drag(field, {200, 120}, {200, 120}, Qt::RightButton);
    const Bitmap32& picture = vars().caches.colorPanels.colorSelect;
    const TAppSettings& s = vars().services.appSettings;
    EXPECT_EQ(primaryMarker->geometry().center(),
              QPoint(colorToSelectPos(picture, s.primaryColor).x,
                     colorToSelectPos(picture, s.primaryColor).y));
    EXPECT_EQ(secondaryMarker->geometry().center(),
              QPoint(colorToSelectPos(picture, s.secondaryColor).x,
                     colorToSelectPos(picture, s.secondaryColor).y));

    // Pressed on the marker and dragged: the point moves into the field. The marker follows
    // the colour, so each event's point is where the mouse is over the marker at that time.
    const QPoint to = primaryMarker->pos() + QPoint(60, 30);
    const TColor target = shownColor(field, to);
    send(primaryMarker, QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton);
    send(primaryMarker, QEvent::MouseMove, primaryMarker->mapFrom(field, to), Qt::LeftButton);
    send(primaryMarker, QEvent::MouseButtonRelease, primaryMarker->mapFrom(field, to),
         Qt::LeftButton);
    EXPECT_EQ(s.primaryColor, target);
}

// With brushAfterColorSelect on, a pick made while Select is the tool goes back to Fill, the tool
// chosen before Select, on every panel.
TEST_F(PanelMouseTest, AfterAPickEachPanelReturnsToTheToolBefore) {
    vars().services.appSettings.brushAfterColorSelect = true;
    for (const char* panel : {names::colorShadingPicture, names::usedColorsPicture,
                              names::mixerPicture, names::colorSelectPicture}) {
        SCOPED_TRACE(panel);
        window->setTool(toolFill, false);
        window->setTool(toolSelect, false);
        drag(widget(panel), {5, 5}, {5, 5}, Qt::LeftButton);
        EXPECT_EQ(vars().tools.currentTool, toolFill);
    }
}

TEST_F(PanelMouseTest, ColorWindowOpensTheDialogAndExchangesOnADoubleClick) {
    QWidget* swatches = widget(names::colorPicture);
    const int w = swatches->width();
    const int h = swatches->height();
    TAppSettings& s = vars().services.appSettings;
    s.primaryColor = 0x112233;
    s.secondaryColor = 0x445566;
    drawColorPanels(true);

    answerColorDialog(0x00AA00);
    send(swatches, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    EXPECT_EQ(s.primaryColor, 0x00AA00u);
    EXPECT_EQ(firstCustomColor, 0x112233u) << "the first custom colour is the colour at opening";

    answerColorDialog(std::nullopt);
    // The back swatch sits near the bottom-right corner at (w - 8, h - 8). A right press there
    // opens the dialog for the secondary colour, and cancelling keeps 0x445566.
    send(swatches, QEvent::MouseButtonPress, {w - 8, h - 8}, Qt::RightButton);
    EXPECT_EQ(s.secondaryColor, 0x445566u) << "cancelled";
    answerColorDialog(0x0000CC);
    send(swatches, QEvent::MouseButtonPress, {w - 8, h - 8}, Qt::RightButton);
    EXPECT_EQ(s.secondaryColor, 0x0000CCu);

    // Between the swatches: the second click of a double click exchanges the colours.
    send(swatches, QEvent::MouseButtonPress, {w - 8, 8}, Qt::LeftButton);
    // A real double click arrives as press, release and then a DblClick event; the exchange
    // happens on the DblClick.
    send(swatches, QEvent::MouseButtonRelease, {w - 8, 8}, Qt::LeftButton);
    send(swatches, QEvent::MouseButtonDblClick, {w - 8, 8}, Qt::LeftButton);
    // Before the exchange primary was 0x00AA00 and secondary 0x0000CC, both set through the
    // dialogs; afterwards they have traded.
    EXPECT_EQ(s.primaryColor, 0x0000CCu);
    EXPECT_EQ(s.secondaryColor, 0x00AA00u);

    // With the right button painting transparency, the back swatch opens nothing.
    s.alphaOnRightClick = true;
    window->setTool(toolBrush, true);
    // If any modal widget appears, the timer records it and closes it; pumping for 20 ms lets the
    // timer fire even when the press opened nothing.
    bool opened = false;
    QTimer::singleShot(0, window.get(), [&] {
        if (auto* dialog = QApplication::activeModalWidget()) {
            opened = true;
            dialog->close();
        }
    });
    send(swatches, QEvent::MouseButtonPress, {w - 8, h - 8}, Qt::LeftButton);
    pumpUntil([] { return false; }, 20);
    EXPECT_FALSE(opened);

    // The mixer's shapes: the dialog on the left button, the left colour on the right one.
    answerColorDialog(0x808000);
    send(widget(names::mixerShapes[0]), QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton);
    EXPECT_EQ(s.mixerColor1, 0x808000u);
    send(widget(names::mixerShapes[1]), QEvent::MouseButtonPress, {4, 4}, Qt::RightButton);
    // The right press copies the primary colour, left at 0x0000CC by the exchange, into mixer 2
    // and its shape.
    EXPECT_EQ(s.mixerColor2, s.primaryColor);
    EXPECT_EQ(tColorOf(widget(names::mixerShapes[1])->palette().color(QPalette::Window)),
              s.primaryColor);
}

// Shrinking the Color Select window resizes the field to the layout's room, under 200 wide, and
// the hue picture is repainted by the periodic tick afterwards rather than at once.
TEST_F(PanelMouseTest, ColorSelectFieldFollowsItsWindowsSizeStripByStrip) {
    TSpTBXToolWindow* selectWindow = window->toolWindow(13);
    selectWindow->setClientSize({180, 140});
    QWidget* field = widget(names::colorSelectPicture);
    auto room = [&] { return selectWindow->widget()->layout()->contentsRect().size(); };
    ASSERT_TRUE(pumpUntil([&] { return field->size() == room() && room().width() < 200; }))
        << field->width() << "x" << field->height() << " in " << room().width() << "x"
        << room().height();
    EXPECT_TRUE(window->periodicTick().state.hueFieldPending) << "painted by the tick";
    ASSERT_TRUE(pumpUntil([&] { return !window->periodicTick().state.hueFieldPending; }));
    // Hue runs across and saturation up, at lightness 128, to the field's new edges.
    const QImage shown = field->grab().toImage();
    const QSize size = field->size();
    for (const QPoint at :
         {QPoint(size.width() - 3, 5), QPoint(size.width() / 2, size.height() / 2),
          QPoint(3, size.height() - 3)}) {
        const HlsColor hls = colorRGBToHLS(tColorOf(shown.pixelColor(at)));
        // Hue and saturation run on a 0 to 240 scale: on a 180-wide field x = 90 gives hue 120.
        // The tolerance of 8 absorbs rounding.
        EXPECT_NEAR(hls.h, at.x() * 240 / size.width(), 8) << at.x() << "," << at.y();
        EXPECT_NEAR(hls.s, (size.height() - at.y()) * 240 / size.height(), 8);
    }
    const TPoint marker = colorToSelectPos(vars().caches.colorPanels.colorSelect,
                                           vars().services.appSettings.primaryColor);
    EXPECT_EQ(widget(names::colorSelectMarkers[0])->geometry().center(),
              QPoint(marker.x, marker.y));

    // A layout pass that leaves the field its size keeps the picture.
    QResizeEvent sameSize(selectWindow->size(), selectWindow->size());
    QCoreApplication::sendEvent(selectWindow, &sameSize);
    EXPECT_FALSE(window->periodicTick().state.hueFieldPending);
    EXPECT_EQ(field->grab().toImage(), shown);
}

// Adds ways to reach the sprite-sheet view's cells in widget pixels, read their marks and answer
// the popup that a right click opens.
class SheetViewTest : public PanelMouseTest {
protected:
    QPoint cellPoint(int column, int row) const {
        const TPoint cell = vars().doc.cellSize;
        // Cells follow a 1-pixel border; with 16 by 16 cells, cell (2, 1) centres at (1 + 32 + 8,
        // 1 + 16 + 8) = (41, 25).
        return {1 + column * cell.x + cell.x / 2, 1 + row * cell.y + cell.y / 2};
    }
    static bool marked(int column, int row) {
        const Vars& v = vars();
        // selectedSubImages holds one character per cell, row by row with lastCell.x + 1 cells per
        // row, and '1' marks a cell; in a sheet 4 cells wide, cell (0, 2) is index 8.
        return v.doc.selectedSubImages[std::size_t(row * (v.doc.lastCell.x + 1) + column)] == '1';
    }
    // Chooses `caption` in the popup that the next right click opens; records what it enabled.
    void choosePopupItem(const char* caption) {
        // The timer fires while the popup is open. It records every enabled caption, makes the
        // matching item active, and Return triggers it.
        QTimer::singleShot(0, window.get(), [this, caption] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(popup) << "no popup";
            enabled.clear();
            for (QAction* action : popup->actions()) {
                if (action->isEnabled()) {
                    enabled.push_back(action->text().toStdString());
                }
                if (action->text() == QLatin1String(caption)) {
                    popup->setActiveAction(action);
                }
            }
            QTest::keyClick(popup, Qt::Key_Return);
        });
    }
    std::vector<std::string> enabled;
};

TEST_F(SheetViewTest, ClicksSelectCellsCtrlClicksMarkThemAndMarksDragAndPaste) {
    QWidget* sheet = widget(names::sheetPicture);
    Vars& v = vars();
    drag(sheet, cellPoint(2, 1), cellPoint(2, 1), Qt::LeftButton);
    EXPECT_EQ(v.doc.currentCell, (TPoint{2, 1}));

    ASSERT_FALSE(marked(0, 0));
    drag(sheet, cellPoint(0, 0), cellPoint(0, 0), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(marked(0, 0));
    EXPECT_EQ(v.doc.currentCell, (TPoint{2, 1})) << "a Ctrl+click only marks";
    drag(sheet, cellPoint(0, 0), cellPoint(0, 0), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(marked(0, 0));

    // Cell (0, 0) painted and marked, copied through the popup, its mark dragged one cell to
    // the right and pasted there.
    selectSubImage({0, 0});
    const TRect first = cellRect(v.doc, {0, 0});
    v.doc.currentImage.fillRect({first.left + 2, first.top + 3, first.left + 5, first.top + 6},
                                0xFF00FF00);
    v.doc.project->updateBitmap(v.doc.currentImage, false, true);
    refreshAllViews(true, true);
    // The Ctrl+click marks cell (0, 0) again, so the popup's Copy acts on a marked cell.
    drag(sheet, cellPoint(0, 0), cellPoint(0, 0), Qt::LeftButton, Qt::ControlModifier);
    choosePopupItem("Copy");
    drag(sheet, cellPoint(0, 0), cellPoint(0, 0), Qt::RightButton);
    // With one cell marked and nothing copied, exactly Copy, Cut and Deselect All are enabled.
    EXPECT_EQ(enabled, (std::vector<std::string>{"Copy", "Cut", "Deselect All"}));
    EXPECT_TRUE(v.tools.cellsCopied);

    drag(sheet, cellPoint(0, 0), cellPoint(1, 0), Qt::LeftButton);
    EXPECT_EQ(v.tools.selectionShiftX, -1) << "the marks moved one cell right";
    choosePopupItem("Paste");
    drag(sheet, cellPoint(1, 0), cellPoint(1, 0), Qt::RightButton);
    EXPECT_EQ(enabled, (std::vector<std::string>{"Paste", "Deselect All", "Reset"}));
    const TRect second = cellRect(v.doc, {1, 0});
    // The block was filled from 2 across and 3 down in cell (0, 0), so the pixel 3 across and 4
    // down in cell (1, 0) lies inside the pasted copy.
    EXPECT_EQ(v.doc.project->currentLayer().image.pixel(second.left + 3, second.top + 4),
              0xFF00FF00u);

    choosePopupItem("Reset");
    drag(sheet, cellPoint(1, 0), cellPoint(1, 0), Qt::RightButton);
    // Reset puts the shift back to 0; Deselect All then clears the mark and the copied flag.
    EXPECT_EQ(v.tools.selectionShiftX, 0);
    choosePopupItem("Deselect All");
    drag(sheet, cellPoint(0, 0), cellPoint(0, 0), Qt::RightButton);
    EXPECT_FALSE(marked(0, 0));
    EXPECT_FALSE(v.tools.cellsCopied);
}

// greyText scans a small area near the list's top-left for the exact grey of the placeholder text.
// A redraw queued with 400 shows that text while it waits and one with 100 does not; the finished
// redraw removes it.
TEST_F(PanelMouseTest, LayerListSaysLoadingWhileItsRedrawWaits) {
    auto* list = window->findChild<QLabel*>(names::layerList);
    ASSERT_TRUE(list);
    auto greyText = [&] {
        const QImage shown = list->pixmap().toImage();
        for (int y = 10; y < std::min(shown.height(), 30); ++y) {
            for (int x = 10; x < std::min(shown.width(), 80); ++x) {
                if (shown.pixelColor(x, y) == QColor(0x80, 0x80, 0x80)) {
                    return true;
                }
            }
        }
        return false;
    };
    redrawLayerList(0);
    ASSERT_TRUE(pumpUntil([&] { return !vars().jobs.pending(DeferredJob::LayerList); }));
    ASSERT_FALSE(greyText());
    redrawLayerList(100);
    EXPECT_FALSE(greyText()) << "100 ms is not long enough to say so";
    ASSERT_TRUE(pumpUntil([&] { return !vars().jobs.pending(DeferredJob::LayerList); }));
    redrawLayerList(400);
    EXPECT_TRUE(greyText());
    ASSERT_TRUE(pumpUntil([&] { return !vars().jobs.pending(DeferredJob::LayerList); }));
    EXPECT_FALSE(greyText()) << "the redraw replaces it";
}

} // namespace
