/*
 * Shows text in a disabled label set as the menu bar's top-right corner widget, making the label
 * once and reusing it afterwards.
 */
#include "app/MenuBarText.h"

#include "app/ObjectNames.h"

#include <QLabel>
#include <QMenuBar>

void setMenuBarRightText(QMenuBar* menuBar, const QString& text) {
    // Null when no corner widget exists or when it is not a QLabel.
    auto* label = qobject_cast<QLabel*>(menuBar->cornerWidget(Qt::TopRightCorner));
    if (!label) {
        label = new QLabel(menuBar);
        label->setObjectName(QString::fromLatin1(names::workTimeLabel));
        label->setEnabled(false);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setContentsMargins(6, 0, 6, 0);
        menuBar->setCornerWidget(label, Qt::TopRightCorner);
    }
    label->setText(text);
    label->show();
}
