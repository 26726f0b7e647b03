/*
 * Runs every test of this program inside an offscreen QGuiApplication.
 */
#include "QtTestRunner.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    return runTestsInside<QGuiApplication>(argc, argv);
}
