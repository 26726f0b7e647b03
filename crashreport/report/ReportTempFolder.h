#pragma once

#include <string>

// The reporter's temporary folder, private to the user: "<program name>.qelExcept/" inside
// $XDG_RUNTIME_DIR, else inside the user's cache folder. It is made with mode 0700 and used
// only when it is a real folder (not a symbolic link) owned by the user. Empty when no such
// folder can be had. Ends in "/".
std::string GetReportTempFolder();
// The folder beside it that keeps the files handed to the user's mail program, which may read
// them long after the report is gone: "<program name>.qelMail/", made in the same way.
std::string GetMailAttachmentFolder();
// Deletes the files in that folder and the folder, working relative to the folder itself so
// that a name swapped for a link deletes nothing elsewhere. Errors are ignored.
void DeleteReportTempFolder();
