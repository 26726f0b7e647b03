#pragma once

#include <QByteArray>
#include <string>

class QFile;
class QSaveFile;

enum class FileAccess {
    Default,
    OwnerOnly, // for files that hold a secret, such as the web password
};

// Opens `file` for writing through a temporary file that replaces its name when committed. The
// new file is readable by its owner only for OwnerOnly; otherwise it keeps the permissions of
// the file it replaces. False on failure, with the file's error string.
bool openReplacing(QSaveFile& file, FileAccess access = FileAccess::Default);

// Writes `bytes` to `path` through a temporary file that replaces it only when complete, so a
// failed write leaves the old file as it was. Throws std::runtime_error on failure.
void writeFileReplacing(const std::string& path, const QByteArray& bytes,
                        FileAccess access = FileAccess::Default);

// Writes `bytes` to a new file, readable by its owner only, that then takes the place of
// whatever `path` names: a link there is replaced itself, never written through. Throws
// std::runtime_error, also when a folder is in the way.
void writePrivateFileOver(const std::string& path, const QByteArray& bytes);

// Gives `from` the name `to` in one step, replacing a file or a link of that name. Throws
// std::runtime_error.
void renameOver(const std::string& from, const std::string& to);

// Opens an existing regular file for reading without waiting on it: a FIFO in its place would
// block the open until a writer came. False when nothing has that name; throws
// std::runtime_error when it exists but is not a regular file or cannot be read.
bool openRegularFile(QFile& file, const std::string& path);
