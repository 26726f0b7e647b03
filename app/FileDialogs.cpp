#include "app/FileDialogs.h"

#include <QFileDialog>

namespace {

FileDialogs standardDialogs() {
    return {
        [](QWidget* parent, const FileDialogRequest& r) {
            return QFileDialog::getOpenFileName(parent, r.caption, r.start, qtFileFilter(r.filter));
        },
        [](QWidget* parent, const FileDialogRequest& r) {
            return QFileDialog::getSaveFileName(parent, r.caption, r.start, qtFileFilter(r.filter));
        }};
}

QString withExtension(const QString& chosen, const QString& extension) {
    if (chosen.isEmpty() || chosen.endsWith(extension, Qt::CaseInsensitive)) {
        return chosen;
    }
    return chosen + extension;
}

} // namespace

FileDialogs& fileDialogs() {
    static FileDialogs dialogs = standardDialogs();
    return dialogs;
}

void resetFileDialogs() {
    fileDialogs() = standardDialogs();
}

QString qtFileFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        return filter;
    }
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

QString projectFileNameFor(const QString& chosen) {
    return withExtension(chosen, QStringLiteral(".vlp"));
}

QString pngFileNameFor(const QString& chosen) {
    return withExtension(chosen, QStringLiteral(".png"));
}
