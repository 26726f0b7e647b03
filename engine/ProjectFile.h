#pragma once

#include <string>

class TVLProject;

inline constexpr const char* projectLoadErrorText = "Error while loading the Project!";
inline constexpr const char* projectSaveErrorText = "Error while saving the Project!";

// Writes the project with the shared geometry, animation list, tile-preview grid, work time,
// selection and palette to `path`. The file is written beside the target and renamed over it,
// so a failed save (false) leaves the previous file as it was. A saved project is unchanged and
// remembers `path`.
bool saveProject(TVLProject& project, const std::string& path);
// The same under the file name the project remembers; false when it has none.
bool saveProjectUnderItsName(TVLProject& project);

// Reads the project file at `path` into the shared state. The whole file is read and checked
// before anything is applied: a missing, damaged or truncated file gives false and leaves the
// open project, the geometry and the lists exactly as they were. On success the image mode of
// the file is set, the view's `refreshAfterModeChange` has replaced the project (its argument
// tells whether the mode changed), and the new global project holds the file's layers.
bool loadProject(const std::string& path);
