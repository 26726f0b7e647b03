/*
 * Prints report text on a QPrinter page by page, either on a chosen printer or, when none is
 * installed, into a PDF file. reportLines splits the text into lines. layOutLine wraps each line
 * to the page's width. PrintReportText stacks the wrapped lines down the page and starts a new
 * page when the next one would not fit. PrintBugReport chooses between printer and PDF and reports
 * a failure in a message box.
 */
#include "crashreport/toolkit/ui/ReportPrinter.h"

#include "crashreport/toolkit/ui/UserFolders.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextLayout>
#include <QTextOption>

namespace {

QStringList reportLines(const std::string& report) {
    QString text = QString::fromStdString(report);
    // Only CRLF separates lines here.
    QStringList lines = text.split("\r\n");
    for (QString& line : lines) {
        if (line.isEmpty()) {
            // An empty line becomes a space, so its layout gets a row with height and the blank
            // gap survives on paper.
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
    // The font is resolved for the printer's device, so its metrics match the printer's
    // resolution.
    return QFont(font, &printer);
}

// The line laid out in rows of the width; returns its height.
qreal layOutLine(QTextLayout& layout, qreal width) {
    // Lines break between words; a word wider than the page breaks inside, so nothing is cut.
    QTextOption wrapping(Qt::AlignLeft | Qt::AlignTop);
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    qreal height = 0;
    // Rows are created until the whole line has been placed, each one below the last.
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, height));
        height += row.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

bool PrintReportText(QPrinter& printer, const std::string& report) {
    // Left margin 20 mm, the others 10 mm.
    printer.setPageMargins(QMarginsF(20, 10, 10, 10), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const QFont font = printFont(printer);
    painter.setFont(font);
    // Gives the printable area in device pixels. Its width drives wrapping and its height drives
    // page breaks.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    qreal top = 0;
    for (const QString& line : reportLines(report)) {
        QTextLayout layout(line, font, &printer);
        const qreal height = layOutLine(layout, page.width());
        // A new page starts only when the page already holds something. A line taller than a page
        // is drawn anyway rather than looping over empty pages.
        if (top > 0 && top + height > page.height()) {
            printer.newPage();
            top = 0;
        }
        layout.draw(&painter, QPointF(0, top));
        top += height;
    }
    // The result of end() is the result of the whole print.
    return painter.end();
}

bool PrintReportToPdf(const QString& file, const std::string& report, const QString& documentName) {
    // The report holds the user's data: the PDF is as private as the saved text.
    QFile pdf(file);
    // The file is created first, with read and write for the owner only, before the printer writes
    // into it.
    if (!pdf.open(QIODevice::WriteOnly) ||
        !pdf.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return false;
    }
    pdf.close();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // An empty output file also counts as failure.
    return PrintReportText(printer, report) && QFileInfo(file).size() > 0;
}

void PrintBugReport(const std::string& report, const QString& documentName, QWidget* owner) {
    bool printed = true;
    // With no printer installed, a save dialog is offered, starting at bugreport.pdf in the
    // desktop or home folder.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // Without a printer the print dialog offers nothing: the report goes to a PDF file.
        const QString file = QFileDialog::getSaveFileName(
            owner, documentName, DesktopOrHomeFolder() + "/bugreport.pdf", "PDF (*.pdf)");
        if (file.isEmpty()) {
            // Cancelling ends the print quietly, with no message.
            return;
        }
        printed = PrintReportToPdf(file, report, documentName);
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(documentName);
        QPrintDialog dialog(&printer, owner);
        // Selection, page range and print-to-file are turned off, and collating copies is allowed.
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        if (dialog.exec() != QDialog::Accepted) {
            // Cancelling the print dialog ends quietly as well.
            return;
        }
        printed = PrintReportText(printer, report);
    }
    if (!printed) {
        QMessageBox::critical(owner, documentName, PrintFailedText);
    }
}
