/*
 * Returns this build's version string from the TAMBERLY_VERSION macro.
 */
#include "app/ProgramVersion.h"

std::string getFileVersion() {
    return TAMBERLY_VERSION;
}
