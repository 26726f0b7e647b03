#include "app/EditorEntry.h"
#include "engine/ProgramFolder.h"
#include "web/HttpClient.h"

int main(int argc, char** argv) {
    programFilePath();
    initHttpClients();
    return runEditor(argc, argv);
}
