#pragma once

#include <string>

// Asks the development tool of this user to show a source location: the text goes to the
// tool's socket in the user's runtime folder as a 32-bit little-endian process id, a 32-bit
// little-endian length and the text's bytes. Nothing listening (or a listener of another
// user): nothing is done.
void SendIdeJump(const std::string& text);

// The socket's path, empty when the user has no runtime folder.
std::string IdeJumpSocketPath();
