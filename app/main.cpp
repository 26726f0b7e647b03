#include "app/EditorEntry.h"
#include "engine/ProgramFolder.h"

int main(int argc, char** argv) {
    programFilePath();
    return runEditor(argc, argv);
}
