/*
 * Checks that connectCommand wires a callback to every action and button with a given object name
 * under a root, nested widgets included. It returns how many it wired, and a debug build stops
 * when the name matches nothing.
 */
#include "app/ComponentCommands.h"

#include <QAction>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ComponentCommands, EveryItemAndButtonOfTheNameRunsTheCommand) {
    QWidget root;
    auto* item = new QAction(&root);
    item->setObjectName("Save1");
    auto* button = new QPushButton(new QWidget(&root));
    button->setObjectName("Save1");
    int runs = 0;
    // The button sits inside a child widget, so a count of 2 shows that the search reaches
    // grandchildren too.
    EXPECT_EQ(connectCommand(root, "Save1", &root, [&] { ++runs; }), 2);
    item->trigger();
    button->click();
    EXPECT_EQ(runs, 2);
}

// A name that finds nothing is a wiring mistake that must not pass unseen.
TEST(ComponentCommandsDeathTest, ANameThatFindsNothingStops) {
    QWidget root;
#ifdef QT_NO_DEBUG
    // Release builds drop the check, so the call only reports that it wired nothing.
    EXPECT_EQ(connectCommand(root, "Sav1", &root, [] {}), 0);
#else
    // A debug build must die with a message that names the object it could not find.
    EXPECT_DEATH(connectCommand(root, "Sav1", &root, [] {}), "Sav1");
#endif
}

} // namespace
