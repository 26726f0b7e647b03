#pragma once

#include <string>
#include <sys/types.h>

// The user's image editor: the desktop's default application for the file's type, started
// on the file as its desktop entry says (never through a shell) as a child of this process,
// so that its end can be seen. 0 when there is no such application or it cannot start.
pid_t StartImageEditor(const std::string& file);
// True once the editor has ended (its exit is collected then).
bool ImageEditorEnded(pid_t editor);
// Lets the editor run on without us; its exit is collected aside.
void ReleaseImageEditor(pid_t editor);
