/*
 * Finds actions and buttons by object name among root's children at any depth, which is
 * findChildren's default. Each one is connected to the command, with context as the receiver, so
 * the connections end when context is destroyed. Each lambda keeps its own copy of the
 * std::function, so the caller's copy may go away.
 */
#include "app/ComponentCommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QtGlobal>

int connectCommand(const QObject& root, const char* name, QObject* context,
                   const std::function<void()>& command) {
    const QString objectName = QString::fromLatin1(name);
    int found = 0;
    for (QAction* action : root.findChildren<QAction*>(objectName)) {
        QObject::connect(action, &QAction::triggered, context, [command] { command(); });
        ++found;
    }
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>(objectName)) {
        QObject::connect(button, &QAbstractButton::clicked, context, [command] { command(); });
        ++found;
    }
    if (found == 0) {
        qCritical("No menu item or button named %s to connect", name);
        Q_ASSERT_X(found > 0, "connectCommand", name);
    }
    return found;
}
