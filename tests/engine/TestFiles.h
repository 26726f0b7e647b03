#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>
#include <string>

// Whole-file reads and writes for tests. A file that cannot be read reads as empty.
inline QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray readFileBytes(const std::string& path) {
    return readFileBytes(QString::fromStdString(path));
}

// Makes the folders on the way; the test fails when the file is not written in full.
inline void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

inline void writeFileBytes(const std::string& path, const QByteArray& bytes) {
    writeFileBytes(QString::fromStdString(path), bytes);
}
