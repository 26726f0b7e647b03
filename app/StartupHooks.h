#pragma once

#include <string>

// Start-up steps whose work belongs to other windows and commands; each is filled in where
// that work is built.

// Keeps the Info Window's page loads silent.
void silenceBrowserSounds();
// Puts the file-association helper beside the program when it is missing.
void extractAssociationHelper(const std::string& programFolder);
// Whether project files open with this program.
bool projectFilesLinked();
