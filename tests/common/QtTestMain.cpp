#include <QGuiApplication>
#include <gtest/gtest.h>

// Font and platform libraries keep caches for the life of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\n";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TAMBERLY_TEST_DATA")) {
        qputenv("TAMBERLY_TEST_DATA", TEST_DATA_FOLDER);
    }
    if (qEnvironmentVariableIsEmpty("TAMBERLY_PYTHON")) {
        qputenv("TAMBERLY_PYTHON", TEST_PYTHON);
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
