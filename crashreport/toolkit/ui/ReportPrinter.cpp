#include "crashreport/toolkit/ui/ReportPrinter.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace {

QStringList reportLines(const std::string& report) {
    QString text = QString::fromUtf8(report.data(), qsizetype(report.size()));
    QStringList lines = text.split("\r\n");
    for (QString& line : lines) {
        if (line.isEmpty()) {
            line = " ";
        }
    }
    return lines;
}

QFont printFont(QPrinter& printer) {
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    return QFont(font, &printer);
}

} // namespace

bool PrintReportText(QPrinter& printer, const std::string& report) {
    printer.setPageMargins(QMarginsF(20, 10, 10, 10), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    painter.setFont(printFont(printer));
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect area(0, 0, page.width(), page.height());
    const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    int top = 0;
    for (const QString& line : reportLines(report)) {
        const QRect needed =
            painter.boundingRect(QRect(0, 0, area.width(), area.height()), flags, line);
        if (top > 0 && top + needed.height() > area.height()) {
            printer.newPage();
            top = 0;
        }
        painter.drawText(QRect(0, top, area.width(), needed.height()), flags, line);
        top += needed.height();
    }
    return painter.end();
}

void PrintBugReport(const std::string& report, const QString& documentName, QWidget* owner) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    if (dialog.exec() == QDialog::Accepted) {
        PrintReportText(printer, report);
    }
}
