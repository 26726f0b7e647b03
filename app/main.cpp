#include "app/EditorEntry.h"
#include "crashreport/FormHandlers.h"
#include "crashreport/toolkit/CrashUiChannel.h"
#include "crashreport/toolkit/ui/CrashUiHelperMain.h"
#include "engine/ProgramFolder.h"
#include "web/HttpClient.h"

#include <cstring>

int main(int argc, char** argv) {
    programFilePath();
    // The crash reporter's windows run in a fresh copy of the program, before the hand-off.
    if (argc > 1 && std::strcmp(argv[1], CrashUiOption) == 0) {
        InstallFormHandlers();
        return runCrashUiHelper(argc, argv);
    }
    initHttpClients();
    return runEditor(argc, argv);
}
