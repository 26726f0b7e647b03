#pragma once

#include <QByteArray>
#include <string>

// Writes `bytes` to `path` through a temporary file that replaces it only when complete, so a
// failed write leaves the old file as it was. Throws std::runtime_error on failure.
void writeFileReplacing(const std::string& path, const QByteArray& bytes);
