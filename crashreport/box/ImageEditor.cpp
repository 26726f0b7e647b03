/*
 * Starts the desktop's default application for a file's extension as a child process, using its
 * desktop entry's Exec line. Its end is tracked with waitpid, so callers can poll for it and later
 * let it run on.
 */
#include "crashreport/box/ImageEditor.h"

#include "crashreport/send/DesktopOpen.h"
#include "crashreport/system/ReportPaths.h"
#include "desktopentry/DefaultApplication.h"
#include "desktopentry/DesktopExec.h"
#include "desktopentry/DesktopFile.h"

#include <cerrno>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <vector>

pid_t StartImageEditor(const std::string& file) {
    const std::string name = ExtractName(file);
    const std::string stem = RemoveExtension(name);
    // The extension is what follows the stem and its dot, so "shot.bmp" gives "bmp"; a name
    // without one asks for "".
    const std::string entry = defaultDesktopEntryForExtension(
        stem.size() < name.size() ? name.substr(stem.size() + 1) : "");
    if (entry.empty()) {
        return 0;
    }
    const auto value = [&entry](const char* key) {
        return unescapedDesktopValue(
            readDesktopFileValue(entry, "Desktop Entry", key).value_or(""));
    };
    const std::optional<std::string> exec = readDesktopFileValue(entry, "Desktop Entry", "Exec");
    std::vector<std::string> arguments =
        exec ? desktopExecArguments(*exec, file, value("Name"), value("Icon"), entry)
             : std::vector<std::string>{};
    if (arguments.empty()) {
        return 0;
    }
    return StartProgram(std::move(arguments));
}

bool ImageEditorEnded(pid_t editor) {
    int status = 0;
    pid_t done;
    do {
        done = waitpid(editor, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    return done != 0;
}

void ReleaseImageEditor(pid_t editor) {
    if (!ImageEditorEnded(editor)) {
        // A detached thread collects the editor's exit whenever it comes, so no zombie is left.
        std::thread([editor] { waitpid(editor, nullptr, 0); }).detach();
    }
}
