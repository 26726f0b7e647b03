/*
 * Opens the platform's save dialog at folder/name, with no caption and no filter. When appends is
 * set, it skips the overwrite question.
 */
#include "crashreport/toolkit/ui/ReportFileDialog.h"

#include <QFileDialog>

QString ChooseReportFile(QWidget* owner, const QString& folder, const QString& name, bool appends) {
    return QFileDialog::getSaveFileName(owner, QString(), folder + '/' + name, QString(), nullptr,
                                        appends ? QFileDialog::DontConfirmOverwrite
                                                : QFileDialog::Options());
}
