#pragma once

#include <functional>

// What closing the main window asks of the rest of the program. The main window fills it with
// the real steps; tests fill it with fakes.
struct ShutdownSteps {
    std::function<bool()> askSaveWork;    // false keeps the program running
    std::function<bool()> updaterRunning; // an update run is under way
    std::function<void()> stopUpdater;    // asks it to stop, does not wait
    std::function<int()> runningUploads;  // statistics posts under way, read under their lock
    std::function<void()> pause;          // about 200 ms with the window messages processed
    std::function<void()> saveSettings;   // statistics hash renewed, settings and layout saved
    std::function<void()> hideWindows;    // tool windows made children of the main window, hidden
    std::function<bool()> handOffRefused; // a new copy was refused and takes over
    std::function<void()> startNewCopy;   // only when a restart was asked for
};

inline constexpr int shutdownFirstWaitPasses = 11;
inline constexpr int shutdownFinalWaitPasses = 151;

// The close handler's sequence. Returns whether the close goes on; false only when the save
// question kept the program running, or when a close is already running. `shutdownInProgress`
// and `mainWindowClosed` of the shell state are set on the way.
bool runShutdown(const ShutdownSteps& steps, bool restart);
