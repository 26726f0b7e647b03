#include "crashreport/toolkit/ui/CrashUiHelperMain.h"

// The crash-UI helper on its own, for tests that start it as a separate process.
int main(int argc, char** argv) {
    return runCrashUiHelper(argc, argv);
}
