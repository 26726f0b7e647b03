#include "engine/SafeFile.h"

#include <QSaveFile>
#include <stdexcept>

void writeFileReplacing(const std::string& path, const QByteArray& bytes) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error("cannot write " + path);
    }
}
