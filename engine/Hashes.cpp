/*
 * Computes digests and a 32-bit hash: SHA-256 of a string and MD5 of a file's contents, both
 * returned as upper-case hex, and FNV-1 over raw bytes.
 */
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
    // Reads the file to its end; a read error throws the same way a failed open does.
    if (!hash.addData(&file)) {
        throw std::runtime_error("cannot read " + path);
    }
    return upperHex(hash.result());
}

std::uint32_t fnv1Hash32(const void* bytes, std::size_t length) {
    std::uint32_t h = 2166136261u;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the hash depends on.
        h = (h * 16777619u) ^ p[i];
    }
    return h;
}
