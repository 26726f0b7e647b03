#pragma once

#include "engine/AppSettings.h"
#include "engine/Clock.h"
#include "engine/EnginePrompts.h"
#include "engine/EngineView.h"
#include "engine/LogLines.h"
#include "engine/ServiceSettings.h"
#include "engine/StatusLine.h"
#include "engine/Types.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr TColor statusErrorColor = StatusLine::errorColor;
inline constexpr TColor statusOkColor = StatusLine::okColor;

// What the program offers every part of it: the clock, the windows and the questions to the
// user, the status line and the log, the settings, the web service and the program's own folder.
// The status line, the log and the upload counter may be used from any thread, the rest on the GUI
// thread only.
struct ProgramServices {
    ProgramServices();
    // Points the engine at the windows (or a test's fake); nullptr returns to a silent view.
    void setView(EngineView* windows);
    // Points the engine's questions at the windows (or a test's script); nullptr cancels them.
    void setPrompts(EnginePrompts* windows);

    std::shared_ptr<const Clock> clock;
    EngineView* view = nullptr;       // never null while the state exists
    EnginePrompts* prompts = nullptr; // never null while the state exists
    StatusLine statusLine;
    LogLines logLines;

    TAppSettings appSettings;
    ServiceSettings service;
    std::string programFolder; // ends in '/'
    std::vector<std::string> tipsList;
    int updateIntervalMinutes = 10;

    std::mutex uploadCountLock; // guards runningUploadCount
    int runningUploadCount = 0;
    // GUI thread: an update run is under way; replaced files or settings wait for a restart.
    bool updaterRunning = false;
    bool restartRequired = false;
};

// The program file's MD5 in hexadecimal, read when first asked for; any thread. Throws
// std::runtime_error when the file cannot be read.
const std::string& programMd5();
