#pragma once

#include <QString>
#include <string>

class QPrinter;
class QWidget;

// The report on the printer's pages: margins of 1 cm, 2 cm at the left, Courier New 8 pt,
// each line word-wrapped and moved to a new page when it does not fit. False when the
// printer cannot be painted on.
bool PrintReportText(QPrinter& printer, const std::string& report);
// The report as a PDF file; false when the file could not be written.
bool PrintReportToPdf(const QString& file, const std::string& report, const QString& documentName);
// Asks for the printer (no selection, no page range, no file output) and prints the report
// under the document name; without any printer it asks for a PDF file instead. A failure is
// told in a message box.
void PrintBugReport(const std::string& report, const QString& documentName, QWidget* owner);

inline constexpr const char* PrintFailedText = "The bug report could not be printed.";
