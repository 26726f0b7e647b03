#pragma once

#include <QString>

// Where the per-user association lives: $XDG_DATA_HOME (mime packages, desktop entries) and
// $XDG_CONFIG_HOME (mimeapps.list), with the standard defaults under the home folder.
struct XdgFolders {
    QString dataHome;
    QString configHome;
    static XdgFolders fromEnvironment();
};

// ".vlp" for "vlp" or ".vlp"; empty stays empty.
QString normalisedExtension(const QString& extension);
// The MIME type and desktop entry that this program owns for the extension.
QString mimeTypeFor(const QString& extension);
QString desktopFileNameFor(const QString& extension);
// The program path as one argument of a desktop entry's Exec key, escaped for the file.
QString desktopExecProgram(const QString& programPath);

// Registers the extension for this user: a MIME package (the glob, and for project files their
// signature), a desktop entry that opens a file as one argument, and the default application
// in mimeapps.list; the MIME and desktop databases are refreshed. False when a file could not
// be written or the program path cannot stand in a desktop entry.
bool linkFileType(const XdgFolders& folders, const QString& extension, const QString& typeName,
                  const QString& description, const QString& programPath);
// Removes this program's MIME package, desktop entry and its mimeapps.list entries for the
// extension; every other program's entries stay as they are.
void unlinkFileType(const XdgFolders& folders, const QString& extension);

// The Exec value of the desktop entry that opens the extension's files by default, when that
// is this program's entry; empty otherwise.
QString openCommandForExtension(const XdgFolders& folders, const QString& extension);
