#pragma once

#include <QString>
#include <cstdint>

// What the hand-off, the start-up, the tick and the close handler share.
struct ShellState {
    QString commandLinePath;
    bool openCommandLinePending = false;
    bool shutdownInProgress = false;
    bool closeRunning = false;
    bool restartOnClose = false;
    bool mainWindowClosed = false;
    bool handOffRefused = false;
    // No tick work runs while set; start-up clears it once the event loop runs.
    bool timerBusy = true;
    std::uint8_t requestedImageMode = 0;
    bool customFormatAccepted = false;
    std::int64_t workTimeTick = 0;
    std::int64_t lastUpdateCheck = 0;
    std::int64_t windowBoundsDueTick = 0;
    bool updateRequested = false;
    QString pendingHelpUrl;
    QString lastHelpUrl;
};

ShellState& shellState();
// A fresh state (tests start each window from it).
void resetShellState();
