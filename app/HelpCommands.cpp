// The Help menu's windows: the Info Window with the service's help pages, and About.
#include "app/HelpBrowser.h"
#include "app/HelpPages.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "engine/Vars.h"
#include "web/WebProtocol.h"

#include <QUrl>

namespace {

// The Info Window waits this long after the main window is first shown.
inline constexpr std::int64_t firstPageDelayMs = 1000;

} // namespace

QString helpPageAddress(const QString& query) {
    return QString::fromStdString(serviceUrl(vars().service, helpUrl)) + query;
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
    onCommand("ShowHelp1", [] { shellState().pendingHelpUrl = helpPageAddress(); });
    onCommand("About1", [this] { toolWindow(15)->activateWindow(); });
    auto* browser = findChild<HelpBrowser*>();
    connect(browser, &HelpBrowser::pageLoaded, browser, [browser] {
        if (browser->isVisible()) {
            browser->setFocus();
        }
    });
}

// The same page is never loaded twice in a row, so showing and hiding the window does not
// reload it.
void TForm1::navigateInfoWindowIfDue() {
    ShellState& shell = shellState();
    auto* browser = findChild<HelpBrowser*>();
    if (!isVisible() || !browser->isEnabled() || !browser->isVisible() ||
        shell.pendingHelpUrl == shell.lastHelpUrl || shell.firstShownTick < 0 ||
        vars().clock->nowMs() - shell.firstShownTick <= firstPageDelayMs) {
        return;
    }
    shell.lastHelpUrl = shell.pendingHelpUrl;
    browser->navigate(QUrl(shell.pendingHelpUrl));
}
