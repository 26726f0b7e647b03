/*
 * Provides the open and save dialogs the commands call, plus their start paths, filters and file
 * extensions. fileDialogs holds one shared pair, set to the QFileDialog functions on first use;
 * tests can overwrite it and resetFileDialogs puts the standard pair back. Filters written as
 * "text|pattern" are turned into Qt's form before they reach QFileDialog.
 */
#include "app/FileDialogs.h"

#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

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

// A remembered folder counts only when it exists and is not the program folder, compared by
// canonical paths so two spellings of one folder match.
bool chosenByUser(const QString& folder) {
    const QDir dir(folder);
    return dir.exists() &&
           dir.canonicalPath() !=
               QDir(QString::fromStdString(vars().services.programFolder)).canonicalPath();
}

QString picturesOrHome() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when the pictures location is unknown or missing.
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

QString withExtension(const QString& chosen, const QString& extension) {
    // An empty answer stays empty so a cancel stays a cancel; the case-insensitive check keeps
    // "a.PNG" as it is.
    if (chosen.isEmpty() || chosen.endsWith(extension, Qt::CaseInsensitive)) {
        return chosen;
    }
    return chosen + extension;
}

} // namespace

FileDialogs& fileDialogs() {
    // A function-local static, built on the first call and shared by every later one.
    static FileDialogs dialogs = standardDialogs();
    return dialogs;
}

void resetFileDialogs() {
    fileDialogs() = standardDialogs();
}

QString dialogStartPath(const QString& remembered, const QString& defaultName) {
    const QFileInfo last(remembered);
    // Only the file name of the remembered path is kept; its folder is used further down only when
    // the user chose it.
    const QString name = remembered.isEmpty() ? defaultName : last.fileName();
    const TVLProject* project = vars().doc.project.get();
    QString folder;
    // A project that can be saved wins over the remembered folder.
    if (project && project->canSave()) {
        folder = QFileInfo(QString::fromStdString(project->fileName)).absolutePath();
    } else if (!remembered.isEmpty() && chosenByUser(last.absolutePath())) {
        folder = last.absolutePath();
    } else {
        folder = picturesOrHome();
    }
    return QDir(folder).filePath(name);
}

QString qtFileFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        return filter;
    }
    // Splits at the first bar only: "*.vlp (Velmaro Project)|*.vlp" becomes "*.vlp (Velmaro
    // Project) (*.vlp)".
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

QString projectFileNameFor(const QString& chosen) {
    return withExtension(chosen, QStringLiteral(".vlp"));
}

QString pngFileNameFor(const QString& chosen) {
    return withExtension(chosen, QStringLiteral(".png"));
}
