/*
 * Checks that controls show their full text and that commands report what they did, in an editor
 * started and shown before each test. named<W> finds a widget of type W by its object name in the
 * window, and statusText reads the status line's current text. One test compares the item text of
 * both colour lists. Others check that the Options page fits without scrolling, that the variable
 * dump reports its file in the status line and the log, and that a long notice wraps. The last
 * places a help hint as a child of a tool window over a given screen rectangle and then hides it.
 */
#include "EditorFixture.h"
#include "app/CommandTable.h"
#include "app/MainWindowHost.h"
#include "app/ObjectNames.h"
#include "app/ToolWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

namespace {

// Controls that show what they are for in full, and commands that say what they did.
class FinishedControlsTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A fatal failure inside SetUp keeps gtest from running the test body.
        ASSERT_TRUE(waitUntilShown(startEditor()));
    }
    // Returns null when no child of type W has that name.
    template <typename W> W* named(const char* name) const {
        return window->findChild<W*>(QString::fromLatin1(name));
    }
    static std::string statusText() { return vars().services.statusLine.look().text; }
};

TEST_F(FinishedControlsTest, ColourListsNameTheirColoursAsAPersonReadsThem) {
    // Both lists must show the same eight names in this order; index 5, "Red", is the one the
    // filter window test picks.
    const QStringList names{"Green", "Fuchsia", "Black", "White", "Gray", "Red", "Blue", "Yellow"};
    for (const char* list : {names::alphaColorList, names::gridColorList}) {
        auto* box = named<QComboBox>(list);
        ASSERT_TRUE(box) << list;
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) {
            shown << box->itemText(i);
        }
        EXPECT_EQ(shown, names) << list;
    }
}

// Every control of the Options page shows whole inside the page at the window's first size.
TEST_F(FinishedControlsTest, ToolSettingsOptionsFitWithoutScrollBars) {
    // The tool window at index 10 holds the settings pages, and the last of its tabs must be
    // Options.
    TSpTBXToolWindow* settings = window->toolWindow(10);
    settings->show();
    auto* pages = named<QTabWidget>(names::toolSettingsPages);
    pages->setCurrentIndex(pages->count() - 1);
    ASSERT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("Options"));
    // The predicate never holds, so this simply runs events for 100 ms and lets the layout settle
    // before any geometry is read.
    pumpUntil([] { return false; }, 100);
    QWidget* page = pages->currentWidget();
    // A scroll area would hold content of any size, so the page itself must not be one.
    EXPECT_FALSE(qobject_cast<QScrollArea*>(page));
    const auto controls = page->findChildren<QAbstractButton*>();
    ASSERT_EQ(controls.size(), 8); // seven options and the dump
    for (const QAbstractButton* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Each button must lie wholly inside the page and be at least as large as its size hint in
        // both directions; a smaller size means its text is cut.
        EXPECT_TRUE(page->rect().contains(control->geometry()));
        EXPECT_GE(control->width(), control->sizeHint().width()) << "cut";
        EXPECT_GE(control->height(), control->sizeHint().height()) << "cut";
    }
    const auto* association = named<QCheckBox>(names::associateFilesBox);
    // simplified collapses line breaks and runs of spaces, so a label wrapped over several lines
    // still compares equal.
    EXPECT_EQ(association->text().simplified(),
              QStringLiteral("Associate file extension *.vlp (requires administrator rights)"));
}

TEST_F(FinishedControlsTest, NoticeBoardWrapsALongLineAndVariableDumpSaysWhereItWrote) {
    // The action is found through the command table's object name, and both the status line and
    // the last log line must carry the dump's full path.
    named<QAction>(commandEntry(CommandId::VarDump).objectName)->trigger();
    const std::string saved = "Variable dump saved to " + programFolder() + "vardump.txt";
    EXPECT_EQ(statusText(), saved);
    const auto lines = vars().services.logLines.snapshot();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), saved);

    addLogLine("Animation saved to :" + programFolder() +
               "pictures/sprites/hero_walk_cycle/exports/myAnimation.gif");
    // The wait is for at least two items: the dump's line and this long one.
    ASSERT_TRUE(pumpUntil([&] { return named<QListWidget>(names::noticeList)->count() >= 2; }));
    auto* board = named<QListWidget>(names::noticeList);
    pumpUntil([] { return false; }, 50);
    const QListWidgetItem* last = board->item(board->count() - 1);
    const QRect line = board->visualItemRect(last);
    EXPECT_LE(line.width(), board->viewport()->width());
    // The last item fits the viewport's width yet is at least two font lines tall, so its text
    // wraps.
    EXPECT_GE(line.height(), 2 * board->fontMetrics().height()) << "goes on below";
}

// The hint is drawn as part of the tool window, so a window that comes over it covers the hint.
TEST_F(FinishedControlsTest, HelpHintIsPartOfTheToolWindowItHelpsWith) {
    TSpTBXToolWindow* filter = window->toolWindow(9);
    filter->show();
    pumpUntil([] { return false; }, 50);
    MainWindowHost host(*window);
    // The requested rectangle is 105 by 18, placed at the tool window's top-right corner in global
    // coordinates.
    const QRect screen(filter->mapToGlobal(QPoint(filter->width() - 105, 0)), QSize(105, 18));
    host.showHint(filter, screen);
    auto* hint = filter->findChild<QLabel*>(QString::fromLatin1(names::hintWindow));
    ASSERT_TRUE(hint);
    // The label is not a top-level window, so it belongs to the tool window and is covered along
    // with it.
    EXPECT_FALSE(hint->isWindow());
    EXPECT_TRUE(hint->isVisible());
    const QRect shown(hint->mapToGlobal(QPoint(0, 0)), hint->size());
    // The hint keeps the requested top-right corner and height; a wider hint therefore grows to
    // the left to fit its text.
    EXPECT_EQ(shown.topRight(), screen.topRight());
    EXPECT_EQ(shown.height(), screen.height());
    EXPECT_GE(shown.width(), std::max(screen.width(), hint->sizeHint().width())) << "cut";
    host.hideHint();
    EXPECT_FALSE(hint->isVisible());
}

} // namespace
