#pragma once

#include <QByteArray>
#include <string>

enum class FileAccess {
    Default,
    OwnerOnly, // for files that hold a secret, such as the web password
};

// Writes `bytes` to `path` through a temporary file that replaces it only when complete, so a
// failed write leaves the old file as it was. Throws std::runtime_error on failure.
void writeFileReplacing(const std::string& path, const QByteArray& bytes,
                        FileAccess access = FileAccess::Default);
