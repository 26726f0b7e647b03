#include "EditorFixture.h"
#include "PythonScript.h"
#include "app/CommandRegistry.h"
#include "app/CustomFormatDialog.h"
#include "app/GripCaption.h"
#include "app/ImageModeSwitch.h"
#include "app/LayoutComponents.h"
#include "app/ObjectNames.h"
#include "app/StyledMessageDlg.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowLayout.h"
#include "app/ToolWindowTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <numeric>
#include <thread>
#include <tuple>

namespace {

class WindowLayoutTest : public EditorFixture {};

TEST(DefaultDockPlan, ColumnsFillByHeightWithinTheWidthAndTheRestShareAPlace) {
    const std::vector<QSize> sizes{{100, 300}, {100, 300}, {200, 300}, {150, 500},
                                   {100, 100}, {100, 50},  {100, 500}};
    const std::vector<bool> shown{true, true, true, true, true, false, false};
    using Tabs = std::vector<std::pair<std::size_t, std::size_t>>;
    const DockPlan narrow = planDockColumns(sizes, shown, 700, 400);
    // 3 finds no room and no width for a third column: it shares the place of 2, whose column
    // has the most room; 4 still fits under 1. The hidden 5 waits in the roomier column, the
    // hidden 6 finds no room there and waits behind 2.
    EXPECT_EQ(narrow.columns, (std::vector<std::vector<std::size_t>>{{0, 1, 4}, {2, 5}}));
    EXPECT_EQ(narrow.leftColumns, 1U);
    EXPECT_EQ(narrow.tabs, (Tabs{{3, 2}, {6, 2}}));
    // The shown 3 makes its shared place as high as itself; the hidden windows take no room.
    EXPECT_EQ(narrow.shownHeights, (std::vector<int>{700, 500}));

    const DockPlan wide = planDockColumns(sizes, shown, 700, 1000);
    EXPECT_EQ(wide.columns, (std::vector<std::vector<std::size_t>>{{0, 1, 4}, {2, 5}, {3}}));
    EXPECT_EQ(wide.leftColumns, 2U);
    EXPECT_EQ(wide.tabs, (Tabs{{6, 3}})) << "beside a window of its height the place stays low";
    EXPECT_EQ(wide.shownHeights, (std::vector<int>{700, 300, 500}));
}

TEST(DefaultDockPlan, ASharedPlaceMakesRoomForItsTabBar) {
    const std::vector<QSize> sizes{{100, 300}, {100, 300}, {100, 300},
                                   {100, 300}, {100, 300}, {100, 40}};
    const std::vector<bool> shown(sizes.size(), true);
    // 4 shares the place of 1; with its tab bar that column has no room left for 5.
    const DockPlan plan = planDockColumns(sizes, shown, 650, 200, 30);
    EXPECT_EQ(plan.columns, (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3, 5}}));
    EXPECT_EQ(plan.tabs, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 1}}));
    EXPECT_EQ(plan.shownHeights, (std::vector<int>{630, 640}));
}

TEST(DefaultDockPlan, FewerColumnsWhileTheirLeastWidthsTakeMoreThanTheirRoom) {
    // A small board leaves a wide budget: three columns, at least 200 wide each.
    const std::vector<QSize> sizes{{210, 300}, {210, 300}, {300, 300}, {300, 300}, {200, 300}};
    const std::vector<int> least{200, 120, 200, 120, 190};
    const std::vector<bool> shown(sizes.size(), true);
    const DockPlan three = planDockColumns(sizes, shown, 700, 750);
    ASSERT_EQ(three.columns.size(), 3U);
    EXPECT_EQ(columnLeastWidths(three, sizes, least, shown), (std::vector<int>{200, 200, 190}));
    // 590 and four separators of 6 fit in 620; in 512 two columns do.
    EXPECT_EQ(planDockColumnsWithin(sizes, least, shown, 700, 750, 620, 6).columns, three.columns);
    const DockPlan two = planDockColumnsWithin(sizes, least, shown, 700, 750, 512, 6);
    EXPECT_EQ(two.columns.size(), 2U);
    const std::vector<int> twoLeast = columnLeastWidths(two, sizes, least, shown);
    EXPECT_LE(std::accumulate(twoLeast.begin(), twoLeast.end(), 0), 512);
    // Two columns, one each side of the board, stay even when they do not fit.
    EXPECT_EQ(planDockColumnsWithin(sizes, least, shown, 700, 750, 100).columns.size(), 2U);
}

TEST(DockColumnWidths, TheOthersNarrowBeforeAPictureAndTheSheetLast) {
    struct Case {
        const char* what;
        std::vector<int> wanted, least, pictures;
        std::size_t sheet;
        int budget;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"room for all", {400, 300}, {200, 120}, {400, 0}, 0, 800, {400, 300}},
        {"the other column gives way", {400, 300}, {200, 120}, {400, 0}, 0, 600, {400, 200}},
        {"then the sheet scrolls", {400, 300}, {200, 120}, {400, 0}, 0, 450, {330, 120}},
        {"the widest others narrow together",
         {400, 300, 300},
         {200, 100, 100},
         {400, 0, 0},
         0,
         800,
         {400, 200, 200}},
        {"a second picture gives way before the sheet",
         {400, 250},
         {200, 120},
         {400, 240},
         0,
         600,
         {400, 200}},
        {"no column below its least", {400, 300}, {380, 290}, {400, 0}, 0, 500, {380, 290}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(columnWidthsWithin(c.wanted, c.least, c.pictures, c.sheet, c.budget), c.widths)
            << c.what;
    }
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
    EXPECT_EQ(saved["record"].toObject()["mainFormName"].toString(), names::mainWindow);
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
    EXPECT_FALSE(
        again.findChild<QAction*>(commandEntry(CommandId::ShowFilter).objectName)->isChecked());
    EXPECT_TRUE(pumpUntil([&] { return again.isMaximized(); }));
}

// Each dock's shown windows as the eye reads them: rows across the dock (columns in a side
// dock) from its edge, the windows of a row along it, tabs of one place together, the one in
// front first.
QStringList dockedArrangement(const TForm1& form) {
    std::map<int, std::map<int, std::map<int, QStringList>>> docks;
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        TSpTBXToolWindow* window = form.toolWindow(entry.number);
        if (window->isFloating() || window->isHidden()) {
            continue;
        }
        // A window behind a tab lies outside the main window; its place is the tab in front.
        const QDockWidget* shown = window;
        for (QDockWidget* tab : form.tabifiedDockWidgets(window)) {
            if (!tab->visibleRegion().isEmpty()) {
                shown = tab;
            }
        }
        const Qt::DockWidgetArea area = form.dockWidgetArea(window);
        const bool side = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        const QRect at = shown->geometry();
        QStringList& place = docks[int(area)][side ? at.x() : at.y()][side ? at.y() : at.x()];
        if (shown == window) {
            place.prepend(QStringLiteral("%1 (front %2x%3)")
                              .arg(entry.caption)
                              .arg(window->width())
                              .arg(window->height()));
        } else {
            place << entry.caption;
        }
    }
    QStringList arrangement;
    for (auto& [area, rows] : docks) {
        for (auto& [across, places] : rows) {
            QStringList row;
            for (auto& [along, tabs] : places) {
                std::sort(tabs.begin() + 1, tabs.end());
                row << tabs.join(" + ");
            }
            arrangement << QString::number(area) + ": " + row.join(" / ");
        }
    }
    return arrangement;
}

// The captions of every tab bar in view, in their order.
QStringList tabOrders(const TForm1& form) {
    QStringList orders;
    for (const QTabBar* bar : form.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        QStringList tabs;
        for (int i = 0; !bar->isHidden() && i < bar->count(); ++i) {
            tabs << bar->tabText(i);
        }
        if (!tabs.isEmpty()) {
            orders << tabs.join(", ");
        }
    }
    orders.sort();
    return orders;
}

// The columns, tabs and sizes of a first start that the user changed (a column widened, a tab
// brought to the front) come back after Exit and a restart, and the main window still fits the
// screen.
TEST_F(WindowLayoutTest, DockedColumnsTabsAndSizesSurviveARestart) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    pumpUntil([] { return false; }, 100);
    TSpTBXToolWindow* layers = form.toolWindow(1);
    form.resizeDocks({layers}, {layers->width() + 40}, Qt::Horizontal);
    const auto behind = std::ranges::find_if(toolWindowEntries(), [&](const ToolWindowEntry& e) {
        const TSpTBXToolWindow* w = form.toolWindow(e.number);
        return !w->isFloating() && w->isVisible() && w->visibleRegion().isEmpty();
    });
    ASSERT_NE(behind, toolWindowEntries().end()) << "no window shares a place on this screen";
    form.toolWindow(behind->number)->raise();
    pumpUntil([] { return false; }, 100);
    const QStringList first = dockedArrangement(form);
    ASSERT_TRUE(first.join("").contains(QString(behind->caption) + " (front"));
    const QStringList tabs = tabOrders(form);
    form.close();
    window.reset();
    freeGlobals();
    TForm1& again = startEditor();
    ASSERT_TRUE(waitUntilShown(again));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(dockedArrangement(again).join("\n").toStdString(), first.join("\n").toStdString());
    EXPECT_EQ(tabOrders(again).join("\n").toStdString(), tabs.join("\n").toStdString())
        << "the tabs keep their order";
    EXPECT_LE(again.minimumSizeHint().height(), again.screen()->availableGeometry().height());
}

TEST_F(WindowLayoutTest, ViewMenuTogglesAndCloseButtonHides) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    QAction* item = form.findChild<QAction*>(commandEntry(CommandId::ShowColorShading).objectName);
    ASSERT_FALSE(form.toolWindow(6)->isHidden());
    form.toolWindow(6)->raise(); // not behind another window's tab on a small screen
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
    auto* list = form.findChild<QListWidget*>(names::noticeList);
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

// The caption's measure is kept between layout passes, so a new caption or font must renew it.
TEST(GripCaptionTest, SizeFollowsTheCaptionAndItsFont) {
    QDockWidget window(QStringLiteral("Layer"));
    auto* caption = new GripCaption(&window);
    window.setTitleBarWidget(caption);
    const int shortCaption = caption->sizeHint().width();
    window.setWindowTitle(QStringLiteral("Layer List and Animation Frames"));
    const int longCaption = caption->sizeHint().width();
    EXPECT_GT(longCaption, shortCaption);
    QFont larger = window.font();
    larger.setPointSize(larger.pointSize() * 2);
    window.setFont(larger);
    EXPECT_GT(caption->sizeHint().width(), longCaption);
}

// A window that fits its contents to its size (the Color Select field) changes their size hint
// before their layout has run; the frame it reckons around them must not change with it, or a
// fit reckons the window's width from a frame that is not there.
TEST(ToolWindowFrame, StaysWhileTheContentsWaitForTheirLayout) {
    QMainWindow main;
    auto* window = new TSpTBXToolWindow(QStringLiteral("Window"), QStringLiteral("Window"), &main);
    auto* content = new QWidget;
    auto* field = new QWidget;
    field->setFixedSize(100, 50);
    (new QVBoxLayout(content))->addWidget(field);
    window->setWidget(content);
    main.addDockWidget(Qt::LeftDockWidgetArea, window);
    main.show();
    QApplication::processEvents();
    const QSize wanted(400, 400);
    const QSize frame = window->outerSizeFor(wanted) - window->clientSizeFor(wanted);
    field->setFixedSize(300, 200);
    EXPECT_EQ(window->outerSizeFor(wanted) - window->clientSizeFor(wanted), frame);
    QApplication::processEvents();
    EXPECT_EQ(window->outerSizeFor(wanted) - window->clientSizeFor(wanted), frame);
}

} // namespace

namespace {

// A first start: no settings file, the default layout.
TEST_F(WindowLayoutTest, FirstStartChecksTheViewMenuForEveryVisibleWindow) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        const QAction* item = entry.command ? form.commands().action(*entry.command) : nullptr;
        if (item && item->isCheckable()) {
            EXPECT_EQ(item->isChecked(), form.toolWindow(entry.number)->isVisible())
                << item->objectName().toStdString();
        }
    }
    EXPECT_EQ(form.commands().action(CommandId::ShowNavigationBar)->isChecked(),
              form.toolbar(1)->isVisible());
    EXPECT_EQ(form.commands().action(CommandId::ShowToolSelectBar)->isChecked(),
              form.toolbar(2)->isVisible());
}

// In every mode, after the mode change and after Reset All Positions, the tool windows dock
// beside the board: none floats over the board or over another window, and where the mode's
// "Animate!" list is asked for, it can be seen.
TEST_F(WindowLayoutTest, EveryModesLayoutLeavesTheBoardAndTheDockedWindowsUncovered) {
    TForm1& form = startEditor();
    TForm3 dialog;
    form.setCustomFormatDialog(&dialog);
    ASSERT_TRUE(waitUntilShown(form));
    form.toolWindow(12)->hide();
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<StyledMessageDialog*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Yes)->click();
        }
    });
    answer.start(20);
    const auto* board = form.findChild<QWidget*>(names::board);
    const auto* container = form.findChild<QWidget*>(names::boardContainer);
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        pumpUntil([] { return false; }, 100);
        const QRect boardShown =
            QRect(board->mapToGlobal(QPoint(0, 0)), board->size())
                .intersected(QRect(container->mapToGlobal(QPoint(0, 0)), container->size()));
        ASSERT_FALSE(boardShown.isEmpty());
        std::vector<std::pair<const char*, QRect>> docked;
        for (const ToolWindowEntry& entry : toolWindowEntries()) {
            const TSpTBXToolWindow* window = form.toolWindow(entry.number);
            if (!window->isVisible() || window->visibleRegion().isEmpty()) {
                continue;
            }
            const QRect at(window->mapToGlobal(QPoint(0, 0)), window->size());
            EXPECT_FALSE(window->isFloating()) << entry.caption;
            EXPECT_FALSE(at.intersects(boardShown)) << entry.caption;
            for (const auto& [other, otherAt] : docked) {
                EXPECT_FALSE(at.intersects(otherAt)) << entry.caption << " over " << other;
            }
            docked.emplace_back(entry.caption, at);
        }
        if (modeWindows(vars().services.appSettings.imageMode).animate) {
            const auto* list = form.findChild<QListWidget*>(names::animationList);
            EXPECT_GE(list->visibleRegion().boundingRect().height(),
                      3 * list->fontMetrics().height());
        }
    };
    for (const char* mode : {commandEntry(CommandId::NewAnimation).objectName,
                             commandEntry(CommandId::NewTileSet).objectName,
                             commandEntry(CommandId::NewCustom).objectName,
                             commandEntry(CommandId::NewSpriteSheet).objectName}) {
        form.findChild<QAction*>(mode)->trigger();
        if (dialog.isVisible()) {
            dialog.findChild<QPushButton*>(names::applyShiftButton)->click();
        }
        check(std::string(mode) + " chosen");
        form.findChild<QAction*>(commandEntry(CommandId::ResetAllPositions).objectName)->trigger();
        check(std::string(mode) + " reset");
    }
}

// On a screen too small for every window, a window shares its place as a tab; its View-menu
// item brings it forward instead of hiding it.
TEST_F(WindowLayoutTest, AWindowBehindATabComesForwardFromTheViewMenu) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    const ToolWindowEntry* behind = nullptr;
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        const TSpTBXToolWindow* window = form.toolWindow(entry.number);
        if (entry.command && window->isVisible() && window->visibleRegion().isEmpty() &&
            !window->isFloating()) {
            behind = &entry;
        }
    }
    ASSERT_TRUE(behind) << "every window has a place of its own on this screen";
    QAction* item = form.commands().action(*behind->command);
    ASSERT_TRUE(item->isChecked());
    item->trigger();
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(form.toolWindow(behind->number)->visibleRegion().isEmpty()) << behind->caption;
    EXPECT_TRUE(item->isChecked());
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
