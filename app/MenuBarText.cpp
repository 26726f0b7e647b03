#include "app/MenuBarText.h"

#include <QLabel>
#include <QMenuBar>

void setMenuBarRightText(QMenuBar* menuBar, const QString& text) {
    auto* label = qobject_cast<QLabel*>(menuBar->cornerWidget(Qt::TopRightCorner));
    if (!label) {
        label = new QLabel(menuBar);
        label->setObjectName(QStringLiteral("ime1"));
        label->setEnabled(false);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setContentsMargins(6, 0, 6, 0);
        menuBar->setCornerWidget(label, Qt::TopRightCorner);
    }
    label->setText(text);
    label->show();
}
