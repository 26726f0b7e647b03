#pragma once

#include <string>

// The folder of settings.dat, exports, dumps and the updater: the executable's folder when the
// user may write there (an unpacked, portable copy), else the per-user data folder. Ends in '/'.
std::string defaultProgramFolder();
// The running program file, as it was named at the first call (main makes that call first).
std::string programFilePath();
