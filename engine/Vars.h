#pragma once

#include "engine/AppSettings.h"
#include "engine/DeferredJobs.h"
#include "engine/Document.h"
#include "engine/EngineView.h"
#include "engine/ProgramServices.h"
#include "engine/ToolState.h"
#include "engine/Types.h"
#include "engine/ViewCaches.h"

#include <string>

// The state that the engine, the main window and the web services share, in its parts. One
// instance lives between `initGlobals` and `freeGlobals`; `vars()` reaches it.
struct Vars {
    Document doc;
    ToolState tools;
    ViewCaches caches;
    DeferredJobs jobs;
    ProgramServices services;
};

Vars& vars();
// False before initGlobals and after freeGlobals: workers that may outlive the window check it.
bool globalsReady();

// Makes the state with its initial values and defaults; `programFolder` ends in '/'.
void initGlobals(const std::string& programFolder);
void initGlobals();
void freeGlobals();
// The record's values before a settings file is read; `folder` ends in '/'.
void setSettingsDefaults(TAppSettings& s, const std::string& folder);

// Any thread.
void showStatusMessage(const std::string& text, TColor color);
void addLogLine(const std::string& text);
void appendToLastLogLine(const std::string& text);
// GUI thread: runs the due status fade and clear steps and shows the result.
void tickStatusLine();

// Points the engine at the windows (or a test's fake); nullptr returns to a silent view.
void setEngineView(EngineView* view);
// Points the engine's questions at the windows (or a test's script); nullptr cancels them.
void setEnginePrompts(EnginePrompts* prompts);
