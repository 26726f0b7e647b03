#include "crashreport/toolkit/ui/CrashUiHelperMain.h"

// Font, bus and platform libraries keep caches for the life of the process; not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libdbus\nleak:libQt6XcbQpa\n";
}

// The crash-UI helper on its own, for tests that start it as a separate process.
int main(int argc, char** argv) {
    return runCrashUiHelper(argc, argv);
}
