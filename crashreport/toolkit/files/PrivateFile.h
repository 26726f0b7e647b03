#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

// The reporter's files hold stack memory, registers and the user's data: it writes only into
// files that no one but the user can read or write. Async-signal-safe (system calls only, no
// allocation), so that a failing reporter can still save what it has.

// True when fd is a regular file of the running user without any group or other access, and
// with no other name: a hard link of another of the user's files is not a report file.
bool IsOwnPrivateFile(int fd);
// The same for a path; a symbolic link is never one.
bool IsOwnPrivatePath(const char* path);

// True when the path is a folder of the running user without any group or other access; a
// symbolic link is never one.
bool IsOwnPrivateFolder(const char* path);
// Opens such a folder, made (0700, with its missing parents) when it is missing; -1 when the
// path is anything else.
int OpenOwnPrivateFolder(const char* path);

// Opens the file name of the folder (a descriptor) for reading and writing when it is the
// user's own private file. Otherwise a new private file (0600, made with O_EXCL) is created
// under an unpredictable name, "<name>-<pid>-<random letters><extension>", so that names
// planted beforehand can never use them all up. The name used goes into usedName (usedSize
// bytes, cut names fail); -1 when nothing could be opened.
int OpenPrivateFileAt(int folder, const char* name, char* usedName, std::size_t usedSize);
// A new private file of the folder named prefix + random letters + suffix.
int CreateUniquePrivateFileAt(int folder, const char* prefix, const char* suffix, char* usedName,
                              std::size_t usedSize);

// Appends size bytes at end; a part-written report would glue onto the next one, so a failed
// write cuts the file back to end.
bool AppendRestoring(int fd, const void* data, std::size_t size, off_t end);
// Removes the folder's file name when it is still the file opened as `opened`, which was empty
// then and still is: a failed first write leaves no empty file behind.
void RemoveIfStillEmpty(int folder, const char* name, const struct stat& opened);
