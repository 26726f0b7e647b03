#include "EditorFixture.h"
#include "PythonScript.h"
#include "app/GripCaption.h"
#include "app/LayoutComponents.h"
#include "app/StyledMessageDlg.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowLayout.h"
#include "app/ToolWindowTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <thread>

namespace {

class WindowLayoutTest : public EditorFixture {};

TEST(DefaultLayoutFlow, RowsWrapAndTheBottomRowStaysAboveTheEdge) {
    const QSize screen(700, 500);
    const QPoint frame(3, 3);
    const std::vector<QSize> clients{{300, 100}, {300, 150}, {200, 50}, {100, 200}, {100, 300}};
    const std::vector<QPoint> expected{
        {30, 50},   // first row
        {336, 50},  // 30 + 300 + 6
        {30, 224},  // 642 + 206 > 700: new row below the highest window (156 + 18)
        {236, 194}, // 224 + 206 + 100 = 530 > 500: 100 pixels above the bottom
        {342, 94},  // 500 - 306 - 100
    };
    EXPECT_EQ(flowDefaultLayout(clients, screen, frame), expected);
}

TEST(DefaultLayoutFlow, StartsBelowTheToolbarsAndPassesTheBoardsMiddle) {
    const std::vector<QSize> clients(4, QSize(100, 50));
    const QRect middle(220, 60, 60, 100);
    const std::vector<QPoint> expected{{30, 80}, {280, 80}, {380, 80}, {30, 148}};
    EXPECT_EQ(flowDefaultLayout(clients, {500, 400}, {0, 0}, 18, 80, middle), expected);
}

TEST(InformationWindows, CentredOnTheMonitorAndNewVersionAtItsCorner) {
    const QRect second(1920, 0, 1280, 1024);
    const InfoWindowPlaces onSecond = infoWindowPlaces(&second, false, {1920, 1080}, 40, {300, 165},
                                                       {400, 160}, {226, 112}, {4, 4});
    EXPECT_EQ(onSecond.about, QPoint(1920 + 640 - 150, 512 - 82));
    EXPECT_EQ(onSecond.tips, QPoint(1920 + 640 - 200, 512 - 80));
    EXPECT_EQ(onSecond.newVersion, QPoint(1920 + 1280 - 226 - 8, 1024 - 112 - 8))
        << "the taskbar counts on the primary monitor only";
    const InfoWindowPlaces offScreen = infoWindowPlaces(nullptr, false, {1920, 1080}, 40,
                                                        {300, 165}, {400, 160}, {226, 112}, {4, 4});
    EXPECT_EQ(offScreen.newVersion, QPoint(1920 - 226 - 8, 1080 - 112 - 40 - 8));
}

TEST_F(WindowLayoutTest, LayoutSurvivesARestart) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    form.toolWindow(5)->floatAt({140, 160});
    form.toolWindow(5)->setClientSize({280, 90});
    for (int number : {3, 1}) { // in the left dock, the Sprite Sheet above the Layer List
        form.removeDockWidget(form.toolWindow(number));
        form.addDockWidget(Qt::LeftDockWidgetArea, form.toolWindow(number));
        form.toolWindow(number)->setFloating(false);
        form.toolWindow(number)->show();
    }
    form.toolWindow(9)->hide();
    form.toolbar(2)->hide();
    form.showMaximized();
    pumpUntil([&] { return form.isMaximized(); });
    pumpUntil([] { return false; }, 100);
    ASSERT_LT(form.toolWindow(3)->y(), form.toolWindow(1)->y());
    form.close();
    window.reset();
    freeGlobals();

    const std::string file = programFolder() + "settings.dat";
    const ScriptRun read = runPythonScript("read_settings.py", {QString::fromStdString(file)});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QJsonObject saved = QJsonDocument::fromJson(read.out).object();
    EXPECT_EQ(saved["record"].toObject()["mainFormName"].toString(), "Form1");
    EXPECT_EQ(saved["record"].toObject()["windowState"].toInt(), 2);
    EXPECT_TRUE(saved["zeroFilled"].toBool());
    EXPECT_EQ(saved["trailing"].toInt(), 0);
    QStringList names;
    for (const QJsonValue& layout : saved["layouts"].toArray()) {
        names << layout.toObject()["name"].toString();
    }
    QStringList order;
    for (const char* name : persistedComponentOrder()) {
        order << name;
    }
    EXPECT_EQ(names, order);

    TForm1& again = startEditor();
    EXPECT_TRUE(again.toolWindow(5)->isFloating());
    EXPECT_EQ(again.toolWindow(5)->floatingPosition(), QPoint(140, 160));
    EXPECT_EQ(again.toolWindow(5)->clientSize(), QSize(280, 90));
    EXPECT_FALSE(again.toolWindow(3)->isFloating());
    EXPECT_EQ(again.dockWidgetArea(again.toolWindow(3)), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(again.toolWindow(9)->isHidden());
    EXPECT_TRUE(waitUntilShown(again));
    EXPECT_LT(again.toolWindow(3)->y(), again.toolWindow(1)->y()) << "the dock keeps its order";
    EXPECT_TRUE(again.toolbar(2)->isHidden());
    EXPECT_FALSE(again.findChild<QAction*>("Filter1")->isChecked());
    EXPECT_TRUE(pumpUntil([&] { return again.isMaximized(); }));
}

TEST_F(WindowLayoutTest, ViewMenuTogglesAndCloseButtonHides) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    QAction* item = form.findChild<QAction*>("RangeChartofColor1");
    ASSERT_FALSE(form.toolWindow(6)->isHidden());
    item->trigger();
    EXPECT_TRUE(form.toolWindow(6)->isHidden());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(form.toolWindow(6)->isHidden());
    EXPECT_TRUE(item->isChecked());
    form.toolWindow(6)->close();
    EXPECT_TRUE(form.toolWindow(6)->isHidden());
    EXPECT_FALSE(item->isChecked());
}

TEST_F(WindowLayoutTest, NoticeBoardFollowsTheLogFromAnyThread) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    form.toolWindow(8)->hide();
    std::thread writer([] { addLogLine("Upload complete"); });
    writer.join();
    auto* list = form.findChild<QListWidget*>("ListBox1");
    // The start-up update check may have logged its line first.
    EXPECT_TRUE(pumpUntil([&] {
        return list->count() > 0 && list->item(list->count() - 1)->text() == "Upload complete";
    }));
    EXPECT_FALSE(form.toolWindow(8)->isHidden());
}

} // namespace

namespace {

TEST_F(WindowLayoutTest, AttachedWindowsFollowTheMainWindow) {
    TForm1& form = startEditor();
    vars().services.appSettings.attachWindows = true;
    waitUntilShown(form);
    form.showNormal();
    form.setGeometry(100, 100, 600, 400);
    TSpTBXToolWindow* used = form.toolWindow(5);
    used->floatAt({300, 200});
    pumpUntil([] { return false; }, 300); // the bounds are recorded shortly after showing
    const QPoint tips = form.toolWindow(12)->pos();
    form.move(form.pos() + QPoint(30, 20));
    EXPECT_TRUE(pumpUntil([&] { return used->pos() == QPoint(330, 220); }));
    EXPECT_EQ(form.toolWindow(12)->pos(), tips) << "re-centred on the monitor, not moved along";
}

} // namespace

namespace {

TEST_F(WindowLayoutTest, CaptionRunsAcrossSideDocksAndDownTopDocks) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    form.showNormal();
    form.resize(1000, 700);
    TSpTBXToolWindow* side = form.toolWindow(6);
    TSpTBXToolWindow* top = form.toolWindow(4);
    side->setFloating(false);
    form.addDockWidget(Qt::LeftDockWidgetArea, side);
    top->setFloating(false);
    form.addDockWidget(Qt::TopDockWidgetArea, top);
    side->show();
    top->show();
    pumpUntil([] { return false; }, 200);
    form.grab().save(qEnvironmentVariable("TAMBERLY_DOCKED_SHOT", folder.path() + "/docked.png"));

    auto* across = qobject_cast<GripCaption*>(side->titleBarWidget());
    auto* down = qobject_cast<GripCaption*>(top->titleBarWidget());
    ASSERT_TRUE(across && down);
    EXPECT_FALSE(across->vertical());
    EXPECT_TRUE(down->vertical());
    EXPECT_GT(down->height(), down->width());
    const QRect text = across->captionRect();
    EXPECT_EQ(text.left(), 8);
    EXPECT_EQ(text.height(), 12);
    EXPECT_LE(text.right() + 1, across->width() - 15);
    EXPECT_EQ(down->captionRect().bottom() + 1, down->height() - 8);
}

} // namespace

namespace {

// A first start: no settings file, the default layout.
TEST_F(WindowLayoutTest, FirstStartChecksTheViewMenuForEveryVisibleWindow) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        const QAction* item = entry.menuItem ? form.findChild<QAction*>(entry.menuItem) : nullptr;
        if (item && item->isCheckable()) {
            EXPECT_EQ(item->isChecked(), form.toolWindow(entry.number)->isVisible())
                << entry.menuItem;
        }
    }
    EXPECT_EQ(form.findChild<QAction*>("Navigation1")->isChecked(), form.toolbar(1)->isVisible());
    EXPECT_EQ(form.findChild<QAction*>("PaintMode1")->isChecked(), form.toolbar(2)->isVisible());
}

// The default layout places the windows that show, at the widths they really take, below the
// toolbars: windows of one row do not overlap.
TEST_F(WindowLayoutTest, FirstStartFlowsTheShownWindowsAtTheirRealWidths) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    std::vector<QRect> placed;
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        const TSpTBXToolWindow* window = form.toolWindow(entry.number);
        if (window->isVisible() && window->isFloating() && entry.number != 12) {
            placed.push_back(window->frameGeometry());
        }
    }
    ASSERT_GE(placed.size(), 10U);
    const QRect first = placed.front();
    EXPECT_EQ(first.topLeft().x(), 30);
    for (std::size_t i = 1; i < placed.size(); ++i) {
        const QRect& left = placed[i - 1];
        const QRect& right = placed[i];
        if (right.top() == left.top()) {
            EXPECT_LE(left.right(), right.left())
                << i << " overlaps the window before it " << left.x() << "+" << left.width() << " "
                << right.x();
        }
    }
}

// Whole captions beside the float and close buttons, and every button of a row inside its
// window (the narrow Sprite Sheet and Icon windows, the "Animate!" row with Link Times).
TEST_F(WindowLayoutTest, CaptionsAndButtonRowsFitTheirWindows) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    shellState().requestedImageMode = imAnimation;
    form.handleSetImageMode();
    form.toolWindow(7)->show();
    pumpUntil([] { return false; }, 100);
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        TSpTBXToolWindow* window = form.toolWindow(entry.number);
        auto* caption = qobject_cast<GripCaption*>(window->titleBarWidget());
        if (!caption || window->isHidden()) {
            continue;
        }
        const QRect drawn = caption->captionRect();
        for (const QToolButton* button : caption->findChildren<QToolButton*>()) {
            EXPECT_FALSE(drawn.intersects(button->geometry())) << entry.caption;
        }
        const QSize size = caption->size();
        caption->resize(1000, size.height());
        EXPECT_EQ(drawn, caption->captionRect()) << entry.caption << " is cut";
        caption->resize(size);
        for (const QToolButton* button : window->widget()->findChildren<QToolButton*>()) {
            if (button->isVisibleTo(window) && button->objectName().startsWith("ToolButton")) {
                const QRect at(button->mapTo(window->widget(), QPoint(0, 0)), button->size());
                EXPECT_TRUE(window->widget()->rect().contains(at) &&
                            button->width() >= button->sizeHint().width())
                    << entry.caption << " " << button->objectName().toStdString();
            }
        }
    }
}

// A settings file that cannot be written at close is reported to the user; the program still
// closes.
TEST_F(WindowLayoutTest, ASettingsSaveThatFailsAtCloseIsShown) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    ASSERT_TRUE(QDir(folder.path()).mkdir("settings.dat")) << "a folder in the file's place";
    QString shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<StyledMessageDialog*>(QApplication::activeModalWidget())) {
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                shown += label->text();
            }
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(20);
    form.close();
    EXPECT_TRUE(shown.contains("settings.dat")) << shown.toStdString();
    EXPECT_TRUE(form.isHidden());
}

} // namespace
