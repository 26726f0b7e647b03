/*
 * Keeps each command's handler, enabled rule and bound items in a fixed array indexed by
 * CommandId. Every bound action or button connects to run(id), which asks the rule, calls the
 * handler and then refreshes the enabled state of all items. Items are held by QPointer, so items
 * deleted since binding are skipped. Binding may come before registering, because run checks that
 * a handler exists.
 */
#include "app/CommandRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QToolBar>

CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent) {}

CommandRegistry::Command& CommandRegistry::command(CommandId id) {
    // The id indexes the array directly, so Count is not a usable id.
    return commands_[std::size_t(id)];
}

const CommandRegistry::Command& CommandRegistry::command(CommandId id) const {
    return commands_[std::size_t(id)];
}

// The shortcuts work wherever the editor's windows have the focus, not only in an open menu; a
// focused edit keeps the keys it uses (its copy, paste, undo ...).
QAction* CommandRegistry::makeOwn(QAction* item, CommandId id) {
    const CommandEntry& entry = commandEntry(id);
    item->setObjectName(QString::fromLatin1(entry.objectName));
    if (entry.shortcut) {
        item->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        item->setShortcutContext(Qt::WindowShortcut);
    }
    // Adding the same id twice makes the later item the command's own. The earlier item stays in
    // items and still runs the command.
    command(id).own = item;
    bind(id, item);
    return item;
}

QAction* CommandRegistry::addTo(QMenu* menu, CommandId id) {
    return makeOwn(menu->addAction(QString::fromLatin1(commandEntry(id).caption)), id);
}

// A toolbar item's tip tells its shortcut.
QAction* CommandRegistry::addTo(QToolBar* bar, CommandId id) {
    const CommandEntry& entry = commandEntry(id);
    QAction* item = makeOwn(bar->addAction(QString::fromLatin1(entry.caption)), id);
    if (entry.shortcut) {
        // For example, the tip reads "Undo (Ctrl+Z)".
        item->setToolTip(QStringLiteral("%1 (%2)").arg(QLatin1String(entry.caption),
                                                       QLatin1String(entry.shortcut)));
    }
    return item;
}

void CommandRegistry::bind(CommandId id, QAction* item) {
    command(id).items.emplace_back(item);
    // The registry is the connection's context, so the connection ends when the registry is
    // destroyed and the captured this is never used after that.
    connect(item, &QAction::triggered, this, [this, id] { run(id); });
}

void CommandRegistry::bind(CommandId id, QAbstractButton* button) {
    command(id).buttons.emplace_back(button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { run(id); });
}

void CommandRegistry::registerCommand(CommandId id, Handler handler, EnabledRule enabledRule) {
    // A second registration asserts in a Debug build; in other builds it replaces the first
    // handler and rule.
    Q_ASSERT_X(!command(id).handler, "registerCommand", commandEntry(id).objectName);
    command(id).handler = std::move(handler);
    command(id).enabledRule = std::move(enabledRule);
}

void CommandRegistry::run(CommandId id) const {
    const Handler& handler = command(id).handler;
    // A missing handler or a refusing rule still refreshes the states, so an item that showed
    // itself enabled greys out after the click.
    if (!handler || !enabled(id)) {
        updateCommandStates();
        return;
    }
    // A command may end the window and this registry with it.
    const QPointer<const CommandRegistry> alive(this);
    handler();
    // The QPointer becomes null if the handler destroyed the registry, and commands_ is not
    // touched after that.
    if (alive) {
        updateCommandStates();
    }
}

bool CommandRegistry::enabled(CommandId id) const {
    const EnabledRule& rule = command(id).enabledRule;
    return !rule || rule();
}

void CommandRegistry::updateCommandStates() const {
    // Commands without a rule are skipped, so their items keep whatever enabled state they already
    // have.
    for (const Command& c : commands_) {
        if (!c.enabledRule) {
            continue;
        }
        const bool enabled = c.enabledRule();
        for (QAction* item : c.items) {
            if (item) {
                item->setEnabled(enabled);
            }
        }
        for (QAbstractButton* button : c.buttons) {
            if (button) {
                button->setEnabled(enabled);
            }
        }
    }
}

QAction* CommandRegistry::action(CommandId id) const {
    return command(id).own;
}

bool CommandRegistry::hasHandler(CommandId id) const {
    return bool(command(id).handler);
}

// Items deleted since binding are left out.
std::vector<QObject*> CommandRegistry::boundItems(CommandId id) const {
    std::vector<QObject*> bound;
    for (QAction* item : command(id).items) {
        if (item) {
            bound.push_back(item);
        }
    }
    for (QAbstractButton* button : command(id).buttons) {
        if (button) {
            bound.push_back(button);
        }
    }
    return bound;
}
