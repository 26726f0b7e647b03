#pragma once

#include <string>
#include <vector>

// Path helpers of the crash reporter, on "/" paths.
std::string ExtractName(const std::string& path);     // after the last "/"; all when none
std::string ExtractDir(const std::string& path);      // up to and including the last "/"
std::string ExtractRootDir(const std::string& path);  // "/"; shorter than 2: unchanged
std::string RemoveExtension(const std::string& path); // the last name's text before its last "."

// The running program's file and its folder (with a trailing "/").
std::string ProgramFilePath();
std::string ProgramFolder();
// $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
std::string UserDataHome();
// $XDG_RUNTIME_DIR when it is the user's private folder (not a link); else empty.
std::string UserRuntimeHome();
// Where relative report paths go: the program's folder when the user can write to it (an
// unpacked copy), else the per-user data folder of the program.
std::string ReportBaseFolder();
std::string ReportBaseFolderFor(const std::string& programFolder);
// The program's folder in the user's data folder, and in the runtime home above (with a
// trailing "/"); empty when there is none, or when it is there but not the user's private
// folder (someone else's, open to others, a link). Made only when a report goes in.
std::string UserDataFolder();
std::string UserRuntimeFolder();
// Whether the folder is one of the two above, which take reports only as the user's private
// folders.
bool IsUserReportFolder(const std::string& folder);
// Opens the folder a report is written in, made with its missing parents when missing; -1 when
// that fails, or when a folder of the user's above is not private.
int OpenReportFolder(const std::string& folder);
// Where a report of that path goes that its own folder does not take, in order: the two
// folders above, leaving out the path's own.
std::vector<std::string> ReportFallbackFolders(const std::string& path);
// An absolute path unchanged; any other is taken relative to ReportBaseFolder().
std::string MakeFullPath(const std::string& path);
