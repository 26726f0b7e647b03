/*
 * Runs every test of this program inside an offscreen widgets QApplication.
 */
#include "QtTestRunner.h"

#include <QApplication>

int main(int argc, char** argv) {
    return runTestsInside<QApplication>(argc, argv);
}
