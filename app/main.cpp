#include "app/EditorEntry.h"
#include "crashreport/ReporterStartUp.h"
#include "crashreport/box/FormHandlers.h"
#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/ui/CrashUiHelperMain.h"
#include "engine/ProgramFolder.h"

#include <cstdlib>
#include <cstring>
#include <optional>

int main(int argc, char** argv) {
    programFilePath();
    // The crash reporter's windows run in a fresh copy of the program, before the hand-off.
    if (argc > 1 && std::strcmp(argv[1], CrashUiOption) == 0) {
        InstallFormHandlers();
        return runCrashUiHelper(argc, argv);
    }
    // The crash reporter before anything else runs; after a restart this waits for the old copy
    // to end. Only the start-up benchmark leaves it out, to measure what it adds.
    std::optional<TReporterInstallation> reporter;
    if (!std::getenv("TAMBERLY_BENCH_NO_REPORTER")) {
        reporter.emplace(argc, argv);
    }
    return runEditor(argc, argv, reporter ? reporter->services() : nullptr);
}
