#pragma once

#include "crashreport/system/ReportPaths.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TIQESettings;

// A header value of a report: the rest of the key's line after blanks and ": "; "" when the
// header has no such line.
std::string GetHeaderValue(const std::string& report, const std::string& key);
// Sets a header line; a new one goes right after the line of afterKey, aligned with it.
std::string SetHeaderValue(const std::string& report, const std::string& key,
                           const std::string& value, const std::string& afterKey);

// What the settings say about the bug report file.
struct TReportFileRules {
    bool append = true;
    std::int64_t sizeLimit = 0; // 0: never trimmed
    bool noDupExcepts = true;
    bool noDupFreezes = true;
    int dupExceptDef = 1;
    int dupFreezeDef = 2;
};
TReportFileRules ReportFileRules(const TIQESettings& settings);

// The file's content with the report added: an earlier copy of the same failure is replaced
// (the new one counts both), the oldest reports are dropped past the size limit.
std::string MergeReportIntoFile(const std::string& file, const std::string& report,
                                const TReportFileRules& rules);

// The BugRepFile setting with %appname% and %modname% as the program's and the module's file
// names without their extensions, and the other placeholders as every setting has them.
std::string GetBugReportFolder(const TIQESettings& settings,
                               const std::string& programPath = ProgramFilePath());

// Asks the user for a file: the starting folder and name in, the chosen path out ("" cancels).
using TReportFileChooser =
    std::function<std::string(const std::string& folder, const std::string& fileName)>;

// Where a save meant to put the report, and where it went: another name in the same folder
// when the file was not the user's own private one, another folder when the folder did not
// take it.
struct TReportFilePlace {
    std::string meant;
    std::string written;
    bool redirected() const { return written != meant; }
};
// What the user is told of a redirected report.
std::string RedirectedReportText(const TReportFilePlace& place);

// Writes the report into the given file, else into the file of the settings (silent) or the
// one the user chooses. Earlier reports in the file are never lost: the file is only appended
// to, or replaced as a whole by a complete new copy. When the file of the settings cannot take
// a silent save's report (a full disk, a folder that stays locked), the same name in the
// user's data folder, then in the runtime folder, does; false when no place took it. Where the
// report went goes into place when given.
bool SaveBugReportFile(const std::string& fileName, const std::string& report,
                       TIQESettings& settings, bool silent, const TReportFileChooser& choose = {},
                       TReportFilePlace* place = nullptr);

// The whole bug report file as no writer of ours is changing it; nothing when it cannot be
// read or is not the user's own private file.
std::optional<std::string> ReadBugReportFile(const std::string& path);
// Takes what a confirmed send carried (read by ReadBugReportFile) out of the file: the file
// goes when it holds nothing else; reports added since stay, the sent ones cut off before
// them; a file otherwise changed since (merged, trimmed, replaced) stays whole.
void RemoveSentReports(const std::string& path, const std::string& sent);
