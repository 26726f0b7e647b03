#pragma once

#include <QString>

class QWidget;

// Asks for the file to save a report in, starting at folder/name; empty when cancelled. With
// appends the report goes after those an existing file holds, so the dialog asks nothing about
// replacing it.
QString ChooseReportFile(QWidget* owner, const QString& folder, const QString& name, bool appends);
