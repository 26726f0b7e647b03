/*
 * Checks that ChooseReportFile, given the name of a file that already exists, asks the replace
 * question only when the save replaces rather than appends. A 50 ms timer plays the user: it
 * answers Yes to any message box, noting that it was asked, and presses Return in the file dialog
 * until that question has appeared.
 */
#include "crashreport/toolkit/ui/ReportFileDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// The save adds to an existing file: the dialog takes it without asking to replace it. A save
// that replaces the file still asks.
TEST(ReportFileDialog, AsksToReplaceOnlyWhenTheSaveReplaces) {
    QTemporaryDir folder;
    QFile existing(folder.filePath("bugreport.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The file is created empty so that the chosen name already exists.
    existing.close();
    for (const bool appends : {true, false}) {
        bool asked = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                asked = true;
                question->button(QMessageBox::Yes)->click();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (!asked) {
                    QTest::keyClick(dialog, Qt::Key_Return);
                }
            }
        });
        driver.start(50);
        const QString chosen = ChooseReportFile(nullptr, folder.path(), "bugreport.txt", appends);
        EXPECT_EQ(chosen, existing.fileName()) << appends;
        EXPECT_EQ(asked, !appends) << appends;
    }
}
