/*
 * Registers a file extension with XDG desktops through three per-user files. The first is a
 * shared-mime-info package mapping the extension's glob, plus a magic match for the project
 * extension, to a private MIME type. The second is a hidden desktop entry that runs the program on
 * the file, and the third is its default line in mimeapps.list. unlinkFileType removes the first
 * two and takes the entry out of mimeapps.list. openCommandForExtension returns the Exec line only
 * while this desktop file is the first default. Linking and unlinking both end by running the
 * database tools.
 */
#include "associate/XdgAssociation.h"

#include "desktopentry/DesktopFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The signature of a project file: the little-endian Int32 -384 it starts with.
inline constexpr const char* projectExtension = ".vlp";
// Written as it stands into the magic rule's value attribute.
inline constexpr const char* projectMagic = "0xfffffe80";

QString defaultApplicationsSection() {
    return QStringLiteral("[Default Applications]");
}

// Only an absolute path counts. An unset, empty or relative variable gives the home folder plus
// the fallback, so an unset XDG_DATA_HOME gives home + /.local/share.
QString environmentFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.startsWith(QLatin1Char('/')) ? value : QDir::homePath() + fallback;
}

QString mimePackagesFolder(const XdgFolders& f) {
    return f.dataHome + QStringLiteral("/mime/packages");
}

// The package takes the desktop file's name with .desktop swapped for .xml, so both files of one
// extension share a stem.
QString mimePackagePath(const XdgFolders& f, const QString& extension) {
    return mimePackagesFolder(f) + QLatin1Char('/') +
           desktopFileNameFor(extension).replace(QStringLiteral(".desktop"),
                                                 QStringLiteral(".xml"));
}

QString applicationsFolder(const XdgFolders& f) {
    return f.dataHome + QStringLiteral("/applications");
}

QString mimeAppsPath(const XdgFolders& f) {
    return f.configHome + QStringLiteral("/mimeapps.list");
}

QString xmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Creates the parent folder first. QSaveFile writes a temporary file that only commit puts in
// place, so a failed or short write leaves any old file whole.
bool writeFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// A missing or unreadable file reads as no lines, so the first link creates mimeapps.list. The
// empty piece after the last newline is dropped, and writeLines adds that newline back, so the
// line count holds.
QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

bool writeLines(const QString& path, const QStringList& lines) {
    return writeFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// The key of a "key=value" line, or empty for sections, comments and blank lines.
QString keyOf(const QString& line) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // equals <= 0 also rejects lines with no '=' (-1) and lines that start with '=' (0).
    if (equals <= 0 || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('['))) {
        return {};
    }
    return line.left(equals).trimmed();
}

// Takes what follows the first '=' and skips empty pieces, so "k=a;b;" gives a and b.
QStringList valueList(const QString& line) {
    return line.mid(line.indexOf(QLatin1Char('=')) + 1)
        .trimmed()
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// mimeapps.list with `mimeType`'s default set to `desktop`, every other line as it was.
QStringList withDefault(QStringList lines, const QString& mimeType, const QString& desktop) {
    const QString entry = mimeType + QLatin1Char('=') + desktop + QLatin1Char(';');
    // Without the section, the section and the entry are appended at the end of the file.
    qsizetype section = lines.indexOf(defaultApplicationsSection());
    if (section < 0) {
        lines << defaultApplicationsSection() << entry;
        return lines;
    }
    // The search stops at the next section header, so the same key in another section, such as
    // Added Associations, is left alone.
    for (qsizetype i = section + 1; i < lines.size() && !lines[i].startsWith(QLatin1Char('['));
         ++i) {
        if (keyOf(lines[i]) == mimeType) {
            lines[i] = entry;
            return lines;
        }
    }
    // When the section lacks the key, the entry goes right after the header.
    lines.insert(section + 1, entry);
    return lines;
}

// mimeapps.list without `desktop` in the lists of `mimeType`; lines left empty go.
QStringList withoutEntry(const QStringList& lines, const QString& mimeType,
                         const QString& desktop) {
    // Every section is scanned, not only Default Applications. A rewritten line keeps its other
    // values, so "t=a;ours;b;" becomes "t=a;b;", and "t=ours;" is dropped.
    QStringList kept;
    for (const QString& line : lines) {
        if (keyOf(line) != mimeType) {
            kept << line;
            continue;
        }
        QStringList values = valueList(line);
        values.removeAll(desktop);
        if (!values.isEmpty()) {
            kept << mimeType + QLatin1Char('=') + values.join(QLatin1Char(';')) + QLatin1Char(';');
        }
    }
    return kept;
}

// The databases are a cache; where the tools are missing the files still hold.
void refreshDatabases(const XdgFolders& f) {
    // QProcess::execute waits for each tool. A tool that cannot start only returns a negative
    // code, which is ignored.
    QProcess::execute(QStringLiteral("update-mime-database"),
                      {f.dataHome + QStringLiteral("/mime")});
    QProcess::execute(QStringLiteral("update-desktop-database"), {applicationsFolder(f)});
}

QByteArray mimePackage(const QString& extension, const QString& typeName) {
    QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"%1\">\n"
            "    <comment>%2</comment>\n"
            "    <glob pattern=\"*%3\"/>\n")
            .arg(mimeTypeFor(extension), xmlEscaped(typeName), xmlEscaped(extension));
    // Only the project extension gets the magic rule, so its files are recognised by content as
    // well as by name.
    if (extension == QLatin1String(projectExtension)) {
        text += QStringLiteral("    <magic priority=\"50\">\n"
                               "      <match type=\"little32\" offset=\"0\" value=\"%1\"/>\n"
                               "    </magic>\n")
                    .arg(QLatin1String(projectMagic));
    }
    text += QStringLiteral("  </mime-type>\n</mime-info>\n");
    return text.toUtf8();
}

QByteArray desktopEntry(const QString& extension, const QString& typeName,
                        const QString& description, const QString& programPath) {
    // NoDisplay keeps the entry out of application menus, and %f passes a single file path to the
    // program.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Exec=%3 %f\n"
                          "MimeType=%4;\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n")
        .arg(description, typeName, desktopExecProgram(programPath), mimeTypeFor(extension))
        .toUtf8();
}

// Guards the generated files: a line break in any text would start a new line there and could add
// keys.
bool singleLine(const QString& text) {
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

} // namespace

XdgFolders XdgFolders::fromEnvironment() {
    return {environmentFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")),
            environmentFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
}

// An empty extension stays empty, so callers reject it by its size.
QString normalisedExtension(const QString& extension) {
    if (extension.isEmpty() || extension.startsWith(QLatin1Char('.'))) {
        return extension;
    }
    return QLatin1Char('.') + extension;
}

// Lowercased and without the dot, so ".VLP" and "vlp" give the same type.
QString mimeTypeFor(const QString& extension) {
    return QStringLiteral("application/x-tamberly-") +
           normalisedExtension(extension).mid(1).toLower();
}

QString desktopFileNameFor(const QString& extension) {
    return QStringLiteral("tamberly-") + normalisedExtension(extension).mid(1).toLower() +
           QStringLiteral(".desktop");
}

// Quoted as an Exec argument, then escaped as a desktop-entry string; "%" is doubled.
QString desktopExecProgram(const QString& programPath) {
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    // Example: /a$b becomes /a\$b in the loop, then /a\\$b once backslashes are doubled, and the
    // result is returned in quotes.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool linkFileType(const XdgFolders& folders, const QString& extension, const QString& typeName,
                  const QString& description, const QString& programPath) {
    const QString ext = normalisedExtension(extension);
    // Checked before any file is written. This rejects an empty extension or a lone ".", a slash
    // that would lead out of the folders, a line break in any text, and a relative program path.
    if (ext.size() < 2 || ext.contains(QLatin1Char('/')) || !singleLine(ext) ||
        !singleLine(typeName) || !singleLine(description) || !singleLine(programPath) ||
        !programPath.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QString desktop = desktopFileNameFor(ext);
    // && stops at the first failed write, so later files are left untouched, but the databases are
    // refreshed whatever the outcome.
    const bool written =
        writeFile(mimePackagePath(folders, ext), mimePackage(ext, typeName)) &&
        writeFile(applicationsFolder(folders) + QLatin1Char('/') + desktop,
                  desktopEntry(ext, typeName, description, programPath)) &&
        writeLines(mimeAppsPath(folders),
                   withDefault(readLines(mimeAppsPath(folders)), mimeTypeFor(ext), desktop));
    refreshDatabases(folders);
    return written;
}

void unlinkFileType(const XdgFolders& folders, const QString& extension) {
    const QString ext = normalisedExtension(extension);
    if (ext.size() < 2 || ext.contains(QLatin1Char('/'))) {
        return;
    }
    const QString desktop = desktopFileNameFor(ext);
    // Removal results are ignored, so files that are already gone are no error.
    QFile::remove(mimePackagePath(folders, ext));
    QFile::remove(applicationsFolder(folders) + QLatin1Char('/') + desktop);
    const QStringList lines = readLines(mimeAppsPath(folders));
    const QStringList kept = withoutEntry(lines, mimeTypeFor(ext), desktop);
    // The file is written only when a line changed, so an unlink that finds no entry neither
    // rewrites nor creates mimeapps.list.
    if (kept != lines) {
        writeLines(mimeAppsPath(folders), kept);
    }
    refreshDatabases(folders);
}

QString openCommandForExtension(const XdgFolders& folders, const QString& extension) {
    const QString ext = normalisedExtension(extension);
    const QString desktop = desktopFileNameFor(ext);
    const auto defaults =
        readDesktopFileValue(mimeAppsPath(folders).toStdString(), "Default Applications",
                             mimeTypeFor(ext).toStdString());
    // Only the first default counts. Another desktop file listed first, or no default at all,
    // gives an empty string.
    if (!defaults ||
        QString::fromStdString(*defaults).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0) !=
            desktop) {
        return {};
    }
    const auto exec = readDesktopFileValue(
        (applicationsFolder(folders) + QLatin1Char('/') + desktop).toStdString(), "Desktop Entry",
        "Exec");
    // Returns the Exec value as the file holds it, quoting and %f included.
    return exec ? QString::fromStdString(*exec) : QString();
}
