#pragma once

#include "engine/ProgramServices.h"

#include <string>

// The three online slots ("Red", "Blue", "White") of the settings file, on the user's web
// account. Results and refusals go to the log.
void saveSettingsOnline(ProgramServices& services, const std::string& id);
// True when settings.dat was replaced by the slot; only then should the settings be re-read,
// and a restart is required.
bool loadSettingsOnline(ProgramServices& services, const std::string& id);

// Replaces the file at `path` with `bytes` exactly, readable by the owner only (it holds the
// web password); a failed write leaves the old file. Throws std::runtime_error.
void writeSettingsFile(const std::string& path, const std::string& bytes);

// True for bytes laid out as a settings file: the Int32 record size 3184 first, then the record
// and whole 820-byte layout records.
bool isWholeSettingsFile(const std::string& bytes);
