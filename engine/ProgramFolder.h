#pragma once

#include <string>

// The folder of settings.dat, exports, dumps and the updater: the executable's folder when the
// user may write there (an unpacked, portable copy), else the per-user data folder. Ends in '/'.
std::string defaultProgramFolder();
// The running program file.
std::string programFilePath();
