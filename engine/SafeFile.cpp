#include "engine/SafeFile.h"

#include <QSaveFile>
#include <stdexcept>

void writeFileReplacing(const std::string& path, const QByteArray& bytes, FileAccess access) {
    QSaveFile file(QString::fromStdString(path));
    const bool opened = file.open(QIODevice::WriteOnly) &&
                        (access == FileAccess::Default ||
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!opened || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
    }
}
