#pragma once

#include <string>

// major.minor.release of this build.
std::string getFileVersion();
