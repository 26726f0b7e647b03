#pragma once

#include "app/CommandTable.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <vector>

class QAbstractButton;
class QAction;
class QMenu;
class QToolBar;

// The main window's commands by id: each command's handler and enabled rule are set once, and
// every menu item, toolbar item and button bound to the id runs that handler and follows that
// rule. A command asks its rule when it runs, so an item whose shown state is stale, a key or a
// caller that reaches the command another way never runs it against its rule.
class CommandRegistry : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using EnabledRule = std::function<bool()>;

    explicit CommandRegistry(QObject* parent);

    // The command's own item, named, captioned and with its shortcut as the table gives them.
    QAction* addTo(QMenu* menu, CommandId id);
    QAction* addTo(QToolBar* bar, CommandId id);
    // Another item that runs the command.
    void bind(CommandId id, QAction* item);
    void bind(CommandId id, QAbstractButton* button);

    // A command without an enabled rule is always enabled.
    void registerCommand(CommandId id, Handler handler, EnabledRule enabledRule = {});
    // Does nothing when the command's rule says no; afterwards every item shows its rule, as any
    // command may change one.
    void run(CommandId id) const;
    // Applies every enabled rule to the items bound to its command. Whatever changes a rule
    // outside a command run calls this.
    void updateCommandStates() const;

    QAction* action(CommandId id) const;
    bool hasHandler(CommandId id) const;
    bool enabled(CommandId id) const;
    // The actions and buttons bound to the command.
    std::vector<QObject*> boundItems(CommandId id) const;

private:
    struct Command {
        Handler handler;
        EnabledRule enabledRule;
        QPointer<QAction> own;
        std::vector<QPointer<QAction>> items;
        std::vector<QPointer<QAbstractButton>> buttons;
    };
    Command& command(CommandId id);
    const Command& command(CommandId id) const;
    QAction* makeOwn(QAction* item, CommandId id);

    std::array<Command, commandCount> commands_;
};
