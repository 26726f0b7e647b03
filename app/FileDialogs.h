#pragma once

#include <QString>
#include <functional>

class QWidget;

// One file dialog: its caption, the filter as the commands write it ("text|pattern"), the
// folder or file it starts from. An empty answer means cancelled.
struct FileDialogRequest {
    QString caption;
    QString filter;
    QString start;
};

// The open and save dialogs of the commands. Tests replace them to answer without a person.
struct FileDialogs {
    std::function<QString(QWidget*, const FileDialogRequest&)> open;
    std::function<QString(QWidget*, const FileDialogRequest&)> save;
};
FileDialogs& fileDialogs();
void resetFileDialogs();

// Where the dialog of a command starts: the file name of `remembered` (the user's last choice,
// `defaultName` when there is none) in the open project's folder; for a project never saved in
// the folder of `remembered` when the user chose it, else in the user's pictures folder, else in
// the home folder. The program folder, where the defaults point, is never offered.
QString dialogStartPath(const QString& remembered, const QString& defaultName = {});

// "text|pattern" as Qt writes a filter: "text (pattern)".
QString qtFileFilter(const QString& filter);

// The name that Save As writes: ".vlp" is appended unless the name already ends in it.
QString projectFileNameFor(const QString& chosen);
// The name a PNG export writes: ".png" is appended unless the name already ends in it.
QString pngFileNameFor(const QString& chosen);
