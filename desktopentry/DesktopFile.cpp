/*
 * Reads one key from one group of an INI-style desktop file by scanning its lines, and undoes the
 * escapes of desktop string values.
 */
#include "desktopentry/DesktopFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

std::optional<std::string> readDesktopFileValue(const std::string& path, const std::string& group,
                                                const std::string& key) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    const QByteArray header = QByteArray("[") + group.c_str() + "]";
    bool inGroup = false;
    while (!file.atEnd()) {
        // Trimming makes indentation and the line ending irrelevant.
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // Each group header turns matching on or off, so a later header with the same name
            // makes matching resume.
            inGroup = line == header;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Comments, lines without = and lines outside the group are skipped.
        if (!inGroup || line.startsWith('#') || equals < 0) {
            continue;
        }
        // The first exact key match wins, so a key with a bracketed suffix does not match the bare
        // key. The value is returned trimmed, with its escapes still in place.
        if (line.left(equals).trimmed().toStdString() == key) {
            return line.mid(equals + 1).trimmed().toStdString();
        }
    }
    // Nothing is returned when the file cannot be opened or has no such key.
    return std::nullopt;
}

std::string unescapedDesktopValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += next;
        }
    }
    return out;
}
