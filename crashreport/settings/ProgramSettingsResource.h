#pragma once

#include <string_view>

// The crash reporter's settings of this program as a form stream, generated at build time from
// ProgramSettings.conf.
std::string_view ProgramSettingsResource();
