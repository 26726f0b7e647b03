#pragma once

#include <QByteArray>
#include <gtest/gtest.h>

// Included by exactly one test main per program.

// Font and platform libraries keep caches for the life of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\n";
}

// Runs every test inside a Qt application of the given kind on the offscreen platform.
template <class Application> int runTestsInside(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
