#pragma once

#include <QString>

// The helper program beside the editor that links project files to it for this user.
inline constexpr const char* associationHelperName = "tamberly-associate";

// The helper's arguments for linking project files to `programPath`, or for unlinking them.
QStringList associationHelperArguments(bool link, const QString& programPath);

// Starts the helper without waiting for it; false when it could not be started.
bool launchAssociationHelper(bool link);
