#include "engine/Hashes.h"

#include <QCryptographicHash>
#include <QFile>
#include <stdexcept>

namespace {

std::string upperHex(const QByteArray& digest) {
    return digest.toHex().toUpper().toStdString();
}

} // namespace

std::string sha256Hex(const std::string& text) {
    return upperHex(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256));
}

std::string FileMd5Hex(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path);
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        throw std::runtime_error("cannot read " + path);
    }
    return upperHex(hash.result());
}
