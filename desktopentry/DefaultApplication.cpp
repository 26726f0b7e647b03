/*
 * Finds the MIME types of an extension by matching the name "file.<extension>" against the shared
 * MIME database. It then asks for each type's default desktop entry in the database's order and
 * returns the first one found.
 */
#include "desktopentry/DefaultApplication.h"

#include "desktopentry/DefaultAppForType.h"

#include <QMimeDatabase>

std::string defaultDesktopEntryForExtension(const std::string& extension) {
    if (extension.empty()) {
        return {};
    }
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(
        QStringLiteral("file.") + QString::fromStdString(extension));
    for (const QMimeType& type : types) {
        const std::string entry = defaultDesktopEntryForMimeType(type.name().toStdString());
        if (!entry.empty()) {
            return entry;
        }
    }
    return {};
}
