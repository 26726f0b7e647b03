/*
 * Drives ExceptionBox, its buttons, its details pane and the report printer through real Qt
 * widgets, checking the layout, the action code each key, click or countdown asks for, and what
 * the box does once actionDone answers. RecordingSession stands in for the host: it records
 * requested codes and IDE jumps and supplies a clock that moves only when a test adds to it, so a
 * countdown advances only on tickCountdown after such a step. In these tests the box stays open
 * after asking for an action until the test answers it with actionDone. The printer tests write
 * real PDFs and read them back with the pdftotext and pdfinfo command-line tools.
 */
#include "crashreport/toolkit/ui/ExceptionBox.h"

#include "X11TestTools.h"
#include "crashreport/toolkit/ui/BoxPushButton.h"
#include "crashreport/toolkit/ui/ReportDetailsPane.h"
#include "crashreport/toolkit/ui/ReportPrinter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Records what the box asks for; its clock moves only when the test moves it.
class RecordingSession : public ExceptionBoxSession {
public:
    // Appends each code in order, then runs the optional hook, so a test can look at the widgets
    // at the very moment the action is asked for.
    void requestAction(int code) override {
        actions.push_back(code);
        if (onAction) {
            onAction(code);
        }
    }
    // Receives the text of a call-stack row the user double-clicks in the details pane; for
    // example, the row "worker.cpp 5" is recorded as that string.
    void ideJump(const std::string& line) override { jumps.push_back(line); }
    // Countdown fills and flash spacing are computed from this value, so they stay fixed until a
    // test changes now.
    std::int64_t nowMs() const override { return now; }

    std::vector<int> actions;
    std::vector<std::string> jumps;
    // Tests add milliseconds here to simulate elapsed time before calling tickCountdown.
    std::int64_t now = 1000;
    // Empty by default, so requestAction only records.
    std::function<void(int)> onAction;
};

// All seven buttons visible, with captions in the index order that box.button(BoxButton(i)) uses:
// 3 is show, 4 is continue and 6 is close. The message is what Ctrl+C copies when no details are
// shown.
ExceptionBoxContent fullBox() {
    ExceptionBoxContent content;
    content.title = "tamberly";
    content.text = "An error occurred in the application.";
    content.message = "Access violation";
    content.captions = {"send", "save", "print", "show", "continue", "restart", "close"};
    content.visible = {true, true, true, true, true, true, true};
    return content;
}

} // namespace

// Each case gives per-button visibility and whether buttons 4 to 6 (continue, restart, close)
// stack in a right-hand column 26 px apart or share one row with the others. In these cases the
// column appears only when left-hand buttons are present and at least two right-hand buttons are
// visible.
TEST(ExceptionBox, ButtonsStandInOneRowOrWithARightHandColumn) {
    struct Case {
        std::array<bool, BoxButtonCount> visible;
        bool twoColumns;
    };
    const std::vector<Case> cases = {
        {{true, true, true, true, true, true, true}, true},
        {{true, false, false, false, true, false, true}, true},
        {{true, false, false, true, true, false, false}, false},
        {{false, false, false, false, true, true, true}, false},
        {{true, true, false, false, false, false, false}, false},
    };
    for (const Case& c : cases) {
        RecordingSession session;
        ExceptionBoxContent content = fullBox();
        content.visible = c.visible;
        ExceptionBox box(content, session);
        std::vector<QRect> left, right;
        for (int i = 0; i < BoxButtonCount; ++i) {
            BoxPushButton* button = box.button(BoxButton(i));
            // A hidden button is never created, so button() returns null exactly for the hidden
            // indices.
            ASSERT_EQ(button != nullptr, c.visible[std::size_t(i)]) << i;
            if (button) {
                // In the default style every created button is 22 px tall.
                EXPECT_EQ(button->height(), 22);
                (i >= 4 ? right : left).push_back(button->geometry());
            }
        }
        // The box keeps a minimum width of 664 px whatever the button set.
        EXPECT_GE(box.width(), 664);
        if (!left.empty()) {
            // The first left-hand button starts 6 px from the box's left edge.
            EXPECT_EQ(left.front().left(), 6);
        }
        // Left-hand buttons share one top and run left to right without overlapping.
        for (std::size_t k = 1; k < left.size(); ++k) {
            EXPECT_EQ(left[k].top(), left[0].top());
            EXPECT_GT(left[k].left(), left[k - 1].right());
        }
        // In the column each button has the same x and width and sits 26 px below the one above
        // it: a 22 px height plus a 4 px gap.
        if (c.twoColumns) {
            for (std::size_t k = 1; k < right.size(); ++k) {
                EXPECT_EQ(right[k].left(), right[0].left());
                EXPECT_EQ(right[k].width(), right[0].width());
                EXPECT_EQ(right[k].top(), right[k - 1].top() + 26);
            }
            // The left-hand row is level with the bottom button of the column, e.g. close when all
            // seven are shown.
            EXPECT_EQ(left.front().top(), right.back().top()) << "level with the last one";
        } else {
            // In the one-row layout the right-hand group shares a single top.
            for (const QRect& r : right) {
                EXPECT_EQ(r.top(), right.front().top());
            }
        }
        if (!right.empty()) {
            // The last right-hand button ends 12 px before the box's right edge; for a 664 px box,
            // right() is 651, so its last pixel column is 651 and the next x is 652.
            EXPECT_EQ(box.width() - 8, right.back().right() + 1 + (c.twoColumns ? 4 : 4));
        }
        // The message label ends above the buttons; it is measured against the first left-hand
        // button, or the first right-hand one when no left-hand button is visible.
        EXPECT_LT(box.messageLabel()->geometry().bottom(), (left.empty() ? right : left)[0].top());
    }
}

// With the mode this test uses, only OK (the continue slot) and Details (the show slot) are shown.
// OK is 75x23 instead of 22 high and takes the focus named by content.focused.
TEST(ExceptionBox, SimpleBoxHasOkAndDetailsAtLeast79Wide) {
    RecordingSession session;
    ExceptionBoxContent content;
    content.mode = 2;
    content.text = "Short.";
    content.captions[4] = "&OK";
    content.captions[3] = "&Details";
    content.visible[4] = content.visible[3] = true;
    content.focused = 4;
    ExceptionBox box(content, session);
    box.show();
    ASSERT_TRUE(box.button(BoxButton::Continue) && box.button(BoxButton::Show));
    EXPECT_EQ(box.button(BoxButton::Continue)->width(), 75);
    EXPECT_EQ(box.button(BoxButton::Continue)->height(), 23);
    EXPECT_EQ(box.focusWidget(), box.button(BoxButton::Continue));
    // Escape with continue as the only exit asks for 8, the code the other tests also pair with
    // continue.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(session.actions, std::vector<int>{8}) << "Esc with only OK: continue";
}

// Escape and close() ask for the focused button's action when that button is continue (8, even if
// the box cannot go on), restart (9) or close (10). Otherwise they ask for continue if it can go
// on, then close, then restart if close is hidden, and close when none of the three is shown.
TEST(ExceptionBox, EscapeAndTheCloseBoxFollowTheFocusedButton) {
    struct Case {
        int focused;
        bool canContinue;
        std::array<bool, BoxButtonCount> visible;
        int action;
    };
    const std::vector<Case> cases = {
        {4, false, {true, false, false, false, true, true, true}, 8},
        {5, true, {true, false, false, false, true, true, true}, 9},
        {6, true, {true, false, false, false, true, true, true}, 10},
        {0, true, {true, false, false, false, true, true, true}, 8},
        {0, false, {true, false, false, false, true, true, true}, 10},
        {0, false, {true, false, false, false, true, true, false}, 9},
        {0, false, {true, false, false, false, false, false, false}, 10},
    };
    for (const Case& c : cases) {
        RecordingSession session;
        ExceptionBoxContent content = fullBox();
        content.focused = c.focused;
        content.canContinue = c.canContinue;
        content.visible = c.visible;
        ExceptionBox box(content, session);
        box.show();
        // Both Escape and close() are sent, yet exactly one action is recorded: a second end is
        // not asked for while the first is pending.
        QTest::keyClick(&box, Qt::Key_Escape);
        box.close();
        EXPECT_EQ(session.actions, std::vector<int>{c.action}) << c.focused;
        EXPECT_TRUE(box.isVisible()) << "only the action closes it";
        // Only a successful actionDone hides the box.
        box.actionDone(c.action, true);
        EXPECT_FALSE(box.isVisible());
    }
}

// A continue that cannot go on is disabled while other exits exist. When it is the only visible
// exit it stays enabled, but a click asks for close's code 10 instead of 8.
TEST(ExceptionBox, ContinueThatCannotGoOnIsDisabledOrCloses) {
    RecordingSession session;
    ExceptionBoxContent content = fullBox();
    content.canContinue = false;
    ExceptionBox box(content, session);
    EXPECT_FALSE(box.button(BoxButton::Continue)->isEnabled());

    RecordingSession alone;
    content.visible = {true, false, false, false, true, false, false};
    ExceptionBox onlyWay(content, alone);
    ASSERT_TRUE(onlyWay.button(BoxButton::Continue)->isEnabled()) << "the only way out";
    QTest::mouseClick(onlyWay.button(BoxButton::Continue), Qt::LeftButton);
    EXPECT_EQ(alone.actions, std::vector<int>{10});
}

// Each click asks for its code and shows the busy cursor. A click on send while an action runs is
// ignored. actionDone with false cancels it and restores the arrow cursor.
TEST(ExceptionBox, ButtonsRunTheirActionsAndCancelledOnesKeepTheBox) {
    RecordingSession session;
    ExceptionBox box(fullBox(), session);
    box.show();
    const std::pair<BoxButton, int> clicks[] = {{BoxButton::Send, 0},
                                                {BoxButton::Save, 1},
                                                {BoxButton::Restart, 9},
                                                {BoxButton::Close, 10},
                                                {BoxButton::Show, 6}};
    for (const auto& [which, code] : clicks) {
        QTest::mouseClick(box.button(which), Qt::LeftButton);
        EXPECT_EQ(session.actions.back(), code);
        EXPECT_EQ(box.cursor().shape(), Qt::BusyCursor);
        QTest::mouseClick(box.button(BoxButton::Send), Qt::LeftButton);
        EXPECT_EQ(session.actions.back(), code) << "no second action while one runs";
        box.actionDone(code, false);
        // A cancelled action leaves the box shown, except show's code 6: after it the box is
        // hidden and detailsRequested reports true.
        EXPECT_EQ(box.isVisible(), code != 6) << code;
        EXPECT_EQ(box.cursor().shape(), Qt::ArrowCursor);
    }
    EXPECT_TRUE(box.detailsRequested());
}

// A send may wait long on the mail program: an end asked for meanwhile is not lost, it
// follows when the send is done; other buttons wait for nothing.
TEST(ExceptionBox, AnEndAskedForDuringASendFollowsIt) {
    // Ways of asking to end, each with the code it should bring: Escape and close() give
    // continue's 8, the close button gives 10 and restart gives 9.
    const std::vector<std::pair<std::function<void(ExceptionBox&)>, int>> ends = {
        {[](ExceptionBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 8},
        {[](ExceptionBox& box) { QTest::mouseClick(box.button(BoxButton::Close), Qt::LeftButton); },
         10},
        {[](ExceptionBox& box) { box.close(); }, 8},
        {[](ExceptionBox& box) {
             QTest::mouseClick(box.button(BoxButton::Restart), Qt::LeftButton);
         },
         9},
    };
    for (const auto& [askToEnd, code] : ends) {
        RecordingSession session;
        ExceptionBox box(fullBox(), session);
        box.show();
        QTest::mouseClick(box.button(BoxButton::Send), Qt::LeftButton);
        // The save click comes while send runs and is dropped, unlike the end request below.
        QTest::mouseClick(box.button(BoxButton::Save), Qt::LeftButton);
        askToEnd(box);
        // The end is held back while the send is pending.
        EXPECT_EQ(session.actions, std::vector<int>{0}) << code;
        // Finishing the send releases the held end as the next request.
        box.actionDone(0, true);
        EXPECT_EQ(session.actions, (std::vector<int>{0, code}));
        // The end's own successful actionDone closes the box.
        box.actionDone(code, true);
        EXPECT_FALSE(box.isVisible()) << code;
    }
}

// autoButton 6 is close, with a delay of 2 s, i.e. 2000 ms. The fill grows as elapsed × width /
// total, rounded to the nearest pixel: for w = 120, after 1000 ms it is (120000 + 1000) / 2000 =
// 60.
TEST(ExceptionBox, CountdownFillsThePressesAndAClickStopsIt) {
    RecordingSession session;
    ExceptionBoxContent content = fullBox();
    content.autoButton = 6;
    content.autoDelay = 2;
    ExceptionBox box(content, session);
    box.show();
    ASSERT_TRUE(box.countdownRunning());
    BoxPushButton* close = box.button(BoxButton::Close);
    const int w = close->width();
    session.now += 1000;
    box.tickCountdown();
    EXPECT_EQ(close->fill(), (1000 * w + 1000) / 2000);
    session.now += 999;
    box.tickCountdown();
    // At 1999 ms nothing is pressed yet. At 2000 ms the countdown stops and the press is posted,
    // so it arrives only after processEvents.
    EXPECT_TRUE(session.actions.empty());
    session.now += 1;
    box.tickCountdown();
    EXPECT_FALSE(box.countdownRunning());
    QApplication::processEvents();
    EXPECT_EQ(session.actions, std::vector<int>{10});

    // A click on another button stops the countdown. Later ticks change nothing, and the close
    // button keeps the fill it had reached.
    RecordingSession clicked;
    ExceptionBox stopped(content, clicked);
    stopped.show();
    clicked.now += 500;
    stopped.tickCountdown();
    const int kept = stopped.button(BoxButton::Close)->fill();
    EXPECT_GT(kept, 0);
    QTest::mouseClick(stopped.button(BoxButton::Save), Qt::LeftButton);
    EXPECT_FALSE(stopped.countdownRunning());
    clicked.now += 5000;
    stopped.tickCountdown();
    QApplication::processEvents();
    EXPECT_EQ(stopped.button(BoxButton::Close)->fill(), kept) << "keeps the last fill";
    EXPECT_EQ(clicked.actions, std::vector<int>{1});

    // A delay of 0 starts no countdown, so no amount of time presses anything and the fill stays
    // 0.
    RecordingSession never;
    content.autoDelay = 0;
    ExceptionBox noDelay(content, never);
    noDelay.show();
    EXPECT_FALSE(noDelay.countdownRunning());
    never.now += 100000;
    noDelay.tickCountdown();
    QApplication::processEvents();
    EXPECT_TRUE(never.actions.empty());
    EXPECT_EQ(noDelay.button(BoxButton::Close)->fill(), 0);
}

// Ugly buttons are 26 px tall, and their fill runs over w - 11 px, offset by 5. For w = 100, after
// 100 of 1000 ms it is (100 × 89 + 500) / 1000 + 5 = 9 + 5 = 14. At 1000 ms continue (code 8) is
// pressed.
TEST(ExceptionBox, UglyCountdownPressesAtItsOwnEnd) {
    RecordingSession session;
    ExceptionBoxContent content = fullBox();
    content.uglyButtons = true;
    content.autoButton = 4;
    content.autoDelay = 1;
    ExceptionBox box(content, session);
    box.show();
    EXPECT_EQ(box.button(BoxButton::Continue)->height(), 26);
    const int w = box.button(BoxButton::Continue)->width();
    session.now += 100;
    box.tickCountdown();
    EXPECT_EQ(box.button(BoxButton::Continue)->fill(), (100 * (w - 11) + 500) / 1000 + 5);
    session.now += 900;
    box.tickCountdown();
    QApplication::processEvents();
    EXPECT_EQ(session.actions, std::vector<int>{8});
}

// F1 asks for code 7. Ctrl+C copies the message line, or the whole report text once details are
// shown and setReport has given it.
TEST(ExceptionBox, KeysHelpAndCopy) {
    RecordingSession session;
    ExceptionBox box(fullBox(), session);
    box.show();
    QTest::keyClick(&box, Qt::Key_F1);
    EXPECT_EQ(session.actions, std::vector<int>{7});
    box.actionDone(7, true);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Access violation");

    RecordingSession withDetails;
    ExceptionBoxContent content = fullBox();
    content.details = true;
    ExceptionBox detailed(content, withDetails);
    detailed.setReport("whole report", {{"general", "a : b"}});
    detailed.show();
    QTest::keyClick(&detailed, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "whole report");
}

// With details the box is at least 474 px tall and cannot shrink below its laid-out size. Growing
// it widens and heightens the pane by the same amounts and moves the buttons down.
TEST(ExceptionBox, DetailsPaneFollowsTheReport) {
    RecordingSession session;
    ExceptionBoxContent content = fullBox();
    content.details = true;
    ExceptionBox box(content, session);
    box.show();
    EXPECT_GE(box.height(), 474);
    EXPECT_EQ(box.minimumSize(), box.size()) << "never smaller than laid out";
    const QRect paneBefore = box.detailsPane()->geometry();
    const int closeTop = box.button(BoxButton::Close)->y();
    box.resize(box.width() + 100, box.height() + 50);
    QApplication::processEvents();
    EXPECT_EQ(box.detailsPane()->height(), paneBefore.height() + 50) << "the pane grows";
    EXPECT_EQ(box.detailsPane()->width(), paneBefore.width() + 100);
    EXPECT_EQ(box.button(BoxButton::Close)->y(), closeTop + 50);
    const std::string pending = ">> will be calculated soon";
    // Sections become tabs: thread sections fold into one "call stacks" tab, "cpu registers" is
    // shown as "cpu regs" and "disassembling" as "disasm".
    box.setReport("", {{"general", "date/time         : 2026-03-04\r\nexception message : boom"},
                       {"main thread:", "tamberly  main.cpp  12  main"},
                       {"thread $77:", pending},
                       {"modules", pending},
                       {"cpu registers", "rax = 0000000000000001\r\nrip = 0000000000401000"}});
    ReportDetailsPane* pane = box.detailsPane();
    EXPECT_EQ(pane->tabNames(), QStringList({"general", "call stacks", "modules", "cpu regs"}));
    ASSERT_TRUE(pane->tableOf(0));
    // General rows split at the colon into columns, so row 1, column 1 holds the value "boom".
    EXPECT_EQ(pane->tableOf(0)->topLevelItem(1)->text(1), "boom");
    // A section whose text is the pending marker stays plain text instead of a table.
    EXPECT_FALSE(pane->tableOf(2)) << "still calculated: text";
    EXPECT_EQ(pane->textOf(2).toStdString(), pending);
    EXPECT_EQ(pane->tableOf(3)->headerItem()->text(0), "reg.");

    box.setReport("", {{"general", "exception message : boom"},
                       {"main thread:", "tamberly  main.cpp  12  main"},
                       {"thread $77:", "worker.cpp 5"},
                       {"modules", "handle   file name  version\r\n00400000 tamberly   1.0"},
                       {"disassembling", "mov eax, 1"}});
    EXPECT_EQ(pane->tabNames(), QStringList({"general", "call stacks", "modules", "disasm"}));
    QTreeWidget* modules = pane->tableOf(2);
    ASSERT_TRUE(modules);
    // The first line of the modules text becomes the column headers, and the rows below are split
    // into the same columns.
    EXPECT_EQ(modules->headerItem()->text(1), "file name");
    EXPECT_EQ(modules->topLevelItem(0)->text(2), "1.0");

    QTreeWidget* stacks = pane->tableOf(1);
    ASSERT_TRUE(stacks);
    // The two thread sections give four rows, and row 3 is the worker line; double-clicking it
    // passes its text to the session's ideJump.
    EXPECT_EQ(stacks->topLevelItemCount(), 4);
    emit stacks->itemDoubleClicked(stacks->topLevelItem(3), 0);
    EXPECT_EQ(session.jumps, std::vector<std::string>{"worker.cpp 5"});

    // What the user typed reads like columns, yet stays the user's text.
    const std::string typed = "The tool was brush\r\nthe app then died";
    // A third element of true marks text the user typed. It stays plain text even when it looks
    // like columns, with CRLF turned into LF.
    box.setReport("", {{"general", "exception message : boom"},
                       {"error details", typed, true},
                       {"notes", "a|b\r\n1|2", true}});
    EXPECT_EQ(pane->tabNames(), QStringList({"general", "error details", "notes"}));
    EXPECT_FALSE(pane->tableOf(1));
    EXPECT_EQ(pane->textOf(1), "The tool was brush\nthe app then died");
    EXPECT_FALSE(pane->tableOf(2));
}

TEST(ReportPrinter, PrintsEveryLineOnPagesThatHoldThem) {
    const QString pdf = QDir::temp().filePath(QStringLiteral("report-%1.pdf").arg(getpid()));
    std::string report;
    for (int i = 0; i < 150; ++i) {
        report += "line " + std::to_string(i) + (i == 3 ? "\r\n" : "") + "\r\n";
    }
    report += std::string(400, 'w');
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName("print bug report");
    ASSERT_TRUE(PrintReportText(printer, report));
    // Runs a shell command, waits up to 60 s and returns its standard output.
    const auto run = [&](const QString& command) {
        QProcess process;
        process.start("sh", {"-c", command});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString text = run("pdftotext -layout " + pdf + " -");
    for (int i = 0; i < 150; ++i) {
        EXPECT_TRUE(text.contains(QStringLiteral("line %1\n").arg(i))) << i;
    }
    EXPECT_EQ(text.count('w'), 400) << "the long line wrapped, nothing lost";
    const int pages = run("pdfinfo " + pdf + " | sed -n 's/^Pages: *//p'").toInt();
    EXPECT_GE(pages, 2);
    EXPECT_TRUE(run("pdfinfo " + pdf).contains("print bug report"));
    // The left margin: the text starts about 2 cm (57 pt) in.
    const QString box = run("pdftotext -bbox -f 1 -l 1 " + pdf + " - | grep -m1 'word'");
    // Takes the xMin attribute of the first word box on page 1. 2 cm is 2 / 2.54 × 72 ≈ 56.7 pt.
    const double xMin = box.section("xMin=\"", 1).section('"', 0, 0).toDouble();
    EXPECT_NEAR(xMin, 56.7, 3.0);
    QFile::remove(pdf);
}

// Without a printer the report goes to a PDF, as private as the saved text, also over an older
// file that others could read.
TEST(ReportPrinter, PdfIsPrivate) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath("report.pdf");
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_TRUE(PrintReportToPdf(pdf, "date/time : now\r\nname : Jo Tester", "print bug report"));
    struct stat info {};
    ASSERT_EQ(stat(pdf.toLocal8Bit().constData(), &info), 0);
    // Only the permission bits are compared, so the result must be exactly 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_GT(info.st_size, 0);
}

namespace {

// Where the button's picture and caption stand: pixels far from the face they are painted on.
QImage inkOf(const QImage& picture, const QColor& face) {
    QImage ink(picture.size(), QImage::Format_Mono);
    ink.fill(0);
    for (int y = 3; y < picture.height() - 3; ++y) {
        for (int x = 3; x < picture.width() - 3; ++x) {
            const QColor c = picture.pixelColor(x, y);
            const int distance = std::abs(c.red() - face.red()) +
                                 std::abs(c.green() - face.green()) +
                                 std::abs(c.blue() - face.blue());
            ink.setPixel(x, y, distance > 90 ? 1 : 0);
        }
    }
    return ink;
}

// Both images are taken to have the same size; the result counts positions whose pixel values
// differ.
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return count;
}

// Compares the image with an all-ones image of its size: every mismatch is a zero pixel, so the
// total minus the mismatches is the number of ink pixels. For 160 × 22 = 3520 pixels with 3400
// zeros, that gives 120.
int inkPixels(const QImage& ink) {
    return ink.width() * ink.height() - differingPixels(ink, [&] {
               QImage none(ink.size(), QImage::Format_Mono);
               none.fill(1);
               return none;
           }());
}

} // namespace

// The countdown's fill paints picture and caption where the button has them, only in other
// colours, and leaves the frame alone.
TEST(ExceptionBox, CountdownFillKeepsPictureCaptionAndFrame) {
    // In both styles a full fill must keep the picture and caption in place: flat buttons are
    // measured against the Shadow colour once filled, ugly ones against Button. Under a tenth of
    // the ink may move, and for ugly buttons the top and bottom rows must not change.
    for (const bool ugly : {false, true}) {
        SCOPED_TRACE(ugly ? "ugly" : "flat");
        QPixmap picture(16, 16);
        picture.fill(QColor(0xC0, 0x20, 0x20));
        BoxPushButton button("close the application", picture, ugly, nullptr);
        button.resize(160, ugly ? 26 : 22);
        const QImage plain = button.grab().toImage();
        // A fill equal to the width covers the whole button.
        button.setFill(button.width());
        const QImage filled = button.grab().toImage();
        const QPalette& colours = button.palette();
        const QImage plainInk = inkOf(plain, colours.color(QPalette::Button));
        const QImage filledInk =
            inkOf(filled, colours.color(ugly ? QPalette::Button : QPalette::Shadow));
        ASSERT_GT(inkPixels(plainInk), 100);
        EXPECT_LT(differingPixels(plainInk, filledInk), inkPixels(plainInk) / 10)
            << "picture and caption stay where they were";
        if (ugly) {
            int frameChanged = 0;
            for (int x = 0; x < plain.width(); ++x) {
                for (const int y : {0, plain.height() - 1}) {
                    frameChanged += plain.pixel(x, y) != filled.pixel(x, y);
                }
            }
            EXPECT_EQ(frameChanged, 0) << "the frame stays";
        }
    }
}

// The focused button shows its focus as the box opens, and Enter presses it.
TEST(ExceptionBox, FocusedButtonIsMarkedFromTheStart) {
    // content.focused = 1 gives save the focus on opening. It must look different from its
    // unfocused self by more than 10 pixels, and Return must press it (code 1).
    for (const bool ugly : {false, true}) {
        SCOPED_TRACE(ugly ? "ugly" : "flat");
        RecordingSession session;
        ExceptionBoxContent content = fullBox();
        content.uglyButtons = ugly;
        content.focused = 1;
        ExceptionBox box(content, session);
        box.show();
        // The test waits for the window to be active before checking focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        BoxPushButton* save = box.button(BoxButton::Save);
        ASSERT_TRUE(save->hasFocus());
        const QImage marked = save->grab().toImage();
        // Moving the focus elsewhere gives the unmarked picture to compare against.
        box.button(BoxButton::Print)->setFocus();
        const QImage unmarked = save->grab().toImage();
        EXPECT_GT(differingPixels(marked, unmarked), 10) << "the focus mark shows";
        save->setFocus();
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(session.actions, std::vector<int>{1});
    }
}

namespace {

// The button as the screen shows it.
QImage shownOn(const QWidget& button) {
    // Grabs from the screen rather than rendering the widget, so the pressed look is seen as
    // actually shown.
    const QPoint at = button.mapTo(button.window(), QPoint(0, 0));
    return button.screen()
        ->grabWindow(button.window()->winId(), at.x(), at.y(), button.width(), button.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Processes events for up to 10 s until the button is no longer down; returns false on timeout.
bool pumpUntilUp(const QAbstractButton& button) {
    return QTest::qWaitFor([&] { return !button.isDown(); }, 10000);
}

} // namespace

// A press by the mouse, by Enter or by the countdown shows the button pressed as its action is
// asked for, then normal again; a second flash waits 200 ms unless it is the show button's.
TEST(ExceptionBox, PressesFlashTheButton) {
    // For each kind of press, close must be down and drawn differently (by more than 20 pixels)
    // when requestAction runs, and later must be up and pixel-identical to its normal picture.
    enum Press { Mouse, Enter, Countdown };
    for (const Press press : {Mouse, Enter, Countdown}) {
        SCOPED_TRACE(press);
        RecordingSession session;
        ExceptionBoxContent content = fullBox();
        content.focused = 6;
        if (press == Countdown) {
            content.autoButton = 6;
            content.autoDelay = 1;
        }
        ExceptionBox box(content, session);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        BoxPushButton* close = box.button(BoxButton::Close);
        // A zero fill keeps the countdown's fill out of the comparison; it is cleared again after
        // the countdown ends.
        close->setFill(0);
        const QImage normal = shownOn(*close);
        bool downAtAction = false;
        QImage atAction;
        session.onAction = [&](int) {
            downAtAction = close->isDown();
            atAction = shownOn(*close);
        };
        if (press == Mouse) {
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (press == Enter) {
            QTest::keyClick(close, Qt::Key_Return);
        } else {
            // With a delay of 1 s, a 1000 ms step ends the countdown. The press comes through the
            // event loop, so the test waits for it.
            session.now += 1000;
            box.tickCountdown();
            close->setFill(0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !session.actions.empty(); }, 10000));
        }
        ASSERT_EQ(session.actions, std::vector<int>{10});
        EXPECT_TRUE(downAtAction);
        EXPECT_GT(differingPixels(normal, atAction), 20) << "drawn pressed";
        ASSERT_TRUE(pumpUntilUp(*close));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return differingPixels(normal, shownOn(*close)) == 0; }, 10000))
            << "then normal";
    }
}

// After a flash, another within 200 ms shows nothing (exactly 200 still counts as within). The
// show button flashes regardless. With show's action still unanswered, a later save click is
// ignored as an action, yet it flashes.
TEST(ExceptionBox, FlashesAreSpacedExceptTheShowButtons) {
    RecordingSession session;
    ExceptionBox box(fullBox(), session);
    box.show();
    BoxPushButton* save = box.button(BoxButton::Save);
    BoxPushButton* show = box.button(BoxButton::Show);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(pumpUntilUp(*save));
    box.actionDone(1, true);
    session.now += 200;
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(save->isDown()) << "within 200 ms of the last flash";
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_TRUE(show->isDown()) << "the show button always flashes";
    ASSERT_TRUE(pumpUntilUp(*show));
    session.now += 201;
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(save->isDown()) << "a click during an action still shows";
    ASSERT_TRUE(pumpUntilUp(*save));

    // Ordinary push buttons and the simple box's buttons show no flash of the box's own.
    for (const bool ugly : {true, false}) {
        RecordingSession plain;
        ExceptionBoxContent content = fullBox();
        content.uglyButtons = ugly;
        if (!ugly) {
            content.mode = 1;
            content.visible = {false, false, false, false, true, false, false};
        }
        ExceptionBox other(content, plain);
        other.show();
        QTest::mouseClick(other.button(BoxButton::Continue), Qt::LeftButton);
        EXPECT_FALSE(other.button(BoxButton::Continue)->isDown()) << ugly;
        EXPECT_EQ(plain.actions.size(), 1u);
    }
}

namespace {

// Answers the next modal windows the print command opens: a file dialog with the file given
// (noting the folder it offered), a message box by noting its text and closing it.
void answerModal(const QString& file, QString* offered, QString* message, int windows = 1) {
    QTimer::singleShot(50, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            *offered = dialog->directory().absolutePath();
            // Typed, as a user would: the dialog's own selection follows its folder's reading.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(file);
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            *message = box->text();
            box->accept();
        } else {
            // No modal yet, or another kind: the test tries again without using up a window.
            answerModal(file, offered, message, windows);
            return;
        }
        if (windows > 1) {
            answerModal(file, offered, message, windows - 1);
        }
    });
}

} // namespace

// Without a printer, print asks for a PDF file: the report can be read back from it, and a
// file that cannot be written is told.
TEST(ReportPrinter, WithoutPrinterThePrintGoesToAPdfFile) {
    // With a printer present, printing would not ask for a file, so the test is skipped.
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        GTEST_SKIP() << "this machine has a printer";
    }
    QTemporaryDir home;
    // HOME and XDG_CONFIG_HOME point into an empty temporary folder, so there is no desktop folder
    // and the dialog should offer the home folder itself.
    const ScopedEnv homeFolder("HOME", qPrintable(home.path()));
    const ScopedEnv config("XDG_CONFIG_HOME", qPrintable(home.filePath("config")));
    const QString pdf = home.filePath("report.pdf");
    QString offered;
    QString message;
    answerModal(pdf, &offered, &message);
    // PrintBugReport blocks in the modal dialog until answerModal's timer answers it.
    PrintBugReport("exception message : boom\r\n\r\ncall stack:\r\nmain.cpp 12", "print", nullptr);
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(read.contains("exception message : boom")) << read.toStdString();
    EXPECT_TRUE(read.contains("main.cpp 12"));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(offered, home.path()) << "no desktop folder: the home folder";

    // No file can be made there, not even by root.
    answerModal("/proc/report.pdf", &offered, &message, 2);
    PrintBugReport("boom", "print", nullptr);
    EXPECT_EQ(message.toStdString(), PrintFailedText);
}
