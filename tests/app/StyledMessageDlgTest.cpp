/*
 * Tests a dialog that paints its own frame and returns the button that ended it, plus the text
 * shown in a menu bar's right corner. The frame test grabs the shown dialog into an image and
 * checks single pixels, each at all four mirrored positions. The button and Escape tests call
 * StyledMessageDlg, which blocks until answered. whenModal must queue its action before that call
 * so the action runs inside the dialog's modal loop.
 */
#include "app/StyledMessageDlg.h"

#include "app/MenuBarText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Acts on the dialog once it is shown modally.
void whenModal(std::function<void(StyledMessageDialog&)> act) {
    // A zero-delay single shot waits for the event loop, which first turns inside the blocking
    // dialog call, so the dialog is already the active modal widget when the action runs.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<StyledMessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

} // namespace

TEST(StyledMessageDlg, FramePaintedInFourBandsWithMirroredCorners) {
    StyledMessageDialog dialog("Do you want to save your work?", QMessageBox::Warning,
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, 0);
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    const int w = shot.width();
    const int h = shot.height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 80);
    // Masking off the alpha byte lets a pixel compare equal to the plain 0xRRGGBB colour
    // constants.
    auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
    struct Probe {
        int x, y; // from the top-left corner
        QRgb color;
    };
    // The bands step every four pixels inward: black at 1, grey at 5, black at 9, blue at 13, then
    // the background at 17; the corner probes check where the bands turn.
    const Probe probes[] = {
        {w / 2, 1, 0x000000},
        {w / 2, 5, StyledMessageDialog::frameGrey},
        {w / 2, 9, 0x000000},
        {w / 2, 13, StyledMessageDialog::frameBlue},
        {w / 2, 17, StyledMessageDialog::background},
        {5, 5, StyledMessageDialog::cornerLight},
        {13, 13, 0x000000},
        {17, 17, StyledMessageDialog::frameBlue},
        {5, 9, 0x000000},
        {9, 5, 0x000000},
        {13, 9, StyledMessageDialog::frameGrey},
        {9, 13, StyledMessageDialog::frameGrey},
        {1, h / 2, 0x000000},
    };
    for (const Probe& p : probes) {
        // Each probe is mirrored across both axes, so on a 300-wide grab {5, 9} is also checked at
        // (294, 9), (5, h-10) and (294, h-10).
        for (const auto& [x, y] :
             {std::pair{p.x, p.y}, std::pair{w - 1 - p.x, p.y}, std::pair{p.x, h - 1 - p.y},
              std::pair{w - 1 - p.x, h - 1 - p.y}}) {
            EXPECT_EQ(at(x, y), p.color) << "at " << x << ", " << y;
        }
    }
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(StyledMessageDlg, EachButtonGivesItsOwnResult) {
    const auto buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    // Every standard button, clicked in turn, must come back as the call's result; the Ok-only
    // dialog after the loop covers a single-button box.
    for (const auto which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        whenModal([which](StyledMessageDialog& d) {
            EXPECT_EQ(d.button(which)->height(), 26);
            d.button(which)->click();
        });
        EXPECT_EQ(StyledMessageDlg("Question?", QMessageBox::Warning, buttons), which);
    }
    whenModal([](StyledMessageDialog& d) { d.button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(StyledMessageDlg("Done.", QMessageBox::Information, QMessageBox::Ok),
              QMessageBox::Ok);
}

TEST(StyledMessageDlg, EscapeAnswersCancelElseNo) {
    const std::pair<QMessageBox::StandardButtons, QMessageBox::StandardButton> cases[] = {
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {QMessageBox::Ok, QMessageBox::Ok},
    };
    // The expected answers show Escape's rule: Cancel when offered, else No, and Ok when Ok is the
    // only button.
    for (const auto& [buttons, expected] : cases) {
        whenModal([](StyledMessageDialog& d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers the key press at once to the dialog, not through the queue.
            QApplication::sendEvent(&d, &escape);
        });
        EXPECT_EQ(StyledMessageDlg("Sure?", QMessageBox::Warning, buttons, 7), expected);
    }
}

TEST(MenuBarText, RightCornerShowsTheLatestText) {
    QMainWindow window;
    window.menuBar()->addMenu("&File");
    window.resize(600, 400);
    window.show();
    // An empty text first and the real one second checks that a later call replaces the corner
    // label; the count of one QLabel below proves no second label was added.
    setMenuBarRightText(window.menuBar(), "");
    setMenuBarRightText(window.menuBar(), "01:02:05 [100:00:00]");
    auto* label = qobject_cast<QLabel*>(window.menuBar()->cornerWidget(Qt::TopRightCorner));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "01:02:05 [100:00:00]");
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(window.menuBar()->findChildren<QLabel*>().size(), 1);
}
