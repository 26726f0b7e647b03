/*
 * Picks a filter prefix for an exception and copies that filter's settings into the exception's
 * handling switches. classListMatches splits a comma-separated class list and matches each trimmed
 * name against the class itself or an ancestor. filterPrefix tries the F1 list, then F2, and
 * otherwise uses Gn. Each setting is read under the prefix followed by a fixed suffix, e.g.
 * "F2NoBugRep".
 */
#include "crashreport/flow/ExceptionFilter.h"

#include "crashreport/capture/ExceptObjects.h"
#include "crashreport/report/QEException.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <sstream>

namespace {

bool classListMatches(const TIQEException& exception, const std::string& list) {
    std::istringstream names(list);
    std::string name;
    while (std::getline(names, name, ',')) {
        name = TrimmedText(name);
        if (name.empty()) {
            continue;
        }
        if (name == exception.ClassName() || InheritsFromName(exception.ExceptObject(), name)) {
            return true;
        }
    }
    return false;
}

std::string filterPrefix(const TIQEException& exception) {
    if (classListMatches(exception, exception.GetF1Classes())) {
        return "F1";
    }
    if (classListMatches(exception, exception.GetF2Classes())) {
        return "F2";
    }
    return "Gn";
}

} // namespace

void ApplyExceptionFilter(TIQEException& exception) {
    const std::string prefix = filterPrefix(exception);
    const auto flag = [&](const char* key) { return exception.GetBool(prefix + key); };
    exception.SetBugReportWanted(!flag("NoBugRep"));
    exception.SetScreenshotWanted(!flag("NoScrShot") && exception.GetScrShotDepth() > 0);
    // A filter can only turn thread pausing off, never on.
    exception.SetPauseThreads(exception.GetPauseThreads() && !flag("NoSuspend"));
    exception.SetHandlersAllowed(!flag("NoHandlers"));
    exception.SetShowSetting(static_cast<std::uint8_t>(exception.GetInt(prefix + "ShowCfg")));
    exception.SetAssistantName(exception.GetString(prefix + "Assis"));
    // This must follow SetScreenshotWanted, since it copies the decision just made.
    exception.SetAttachScreenshot(exception.ScreenshotWanted());
}
