// The Help menu's windows: the Info Window with the service's help pages, and About.
#include "app/CommandRegistry.h"
#include "app/HelpBrowser.h"
#include "app/HelpPages.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "engine/Vars.h"
#include "web/WebProtocol.h"

#include <QUrl>

QString helpPageAddress(const QString& query) {
    return QString::fromStdString(serviceUrl(vars().services.service, helpUrl)) + query;
}

void TForm1::connectHelpCommands() {
    // The page chosen at start-up waits for its first showing; later showings and hidings
    // return to the start page.
    connect(toolWindow(16), &QDockWidget::visibilityChanged, this, [] {
        ShellState& shell = shellState();
        if (shell.lastHelpUrl.isEmpty() && !shell.pendingHelpUrl.isEmpty()) {
            return;
        }
        shell.pendingHelpUrl = helpPageAddress();
    });
    // The Help menu's windows come to the front; the Info Window goes to its start page.
    auto showFront = [this](int number) {
        toolWindow(number)->show();
        toolWindow(number)->raise();
        updateBtns(nullptr, false);
    };
    commands_->registerCommand(CommandId::ShowHelp, [showFront] {
        showFront(16);
        shellState().pendingHelpUrl = helpPageAddress();
    });
    commands_->registerCommand(CommandId::About, [this, showFront] {
        showFront(15);
        toolWindow(15)->activateWindow();
    });
    auto* browser = findChild<HelpBrowser*>();
    connect(browser, &HelpBrowser::pageLoaded, browser, [browser] {
        if (browser->isVisible()) {
            browser->setFocus();
        }
    });
}
