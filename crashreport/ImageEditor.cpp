/*
 * Opens a screenshot in the desktop's default application for its file extension and tracks the
 * process it starts. The Exec value of that application's desktop entry is unescaped and split
 * into words, with double quotes honoured. Its field codes are expanded into an argument list, and
 * the file is appended when no code names it. The program is started with posix_spawnp through the
 * search path. ImageEditorEnded polls the child without blocking, and ReleaseImageEditor leaves a
 * detached thread to reap a child that is still running.
 */
#include "crashreport/ImageEditor.h"

#include "crashreport/ReportPaths.h"
#include "engine/ShellRoutines.h"

#include <cerrno>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// The escapes of a desktop entry's string values: \s \n \t \r and \\.
std::string unescapedValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += next;
        }
    }
    return out;
}

struct Word {
    std::string text;
    bool quoted = false;
};

// The command line split at blanks; a quoted word keeps its blanks and takes the escaped
// characters \" \` \$ and \\ literally. Nothing when a quote is left open.
std::optional<std::vector<Word>> splitExec(const std::string& exec) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ' || exec[i] == '\t') {
            ++i;
            continue;
        }
        Word word;
        if (exec[i] == '"') {
            word.quoted = true;
            ++i;
            while (i < exec.size() && exec[i] != '"') {
                // Any character after a backslash is taken literally, not only the four named
                // above.
                if (exec[i] == '\\' && i + 1 < exec.size()) {
                    ++i;
                }
                word.text += exec[i++];
            }
            // The text ran out before the closing quote.
            if (i == exec.size()) {
                return std::nullopt;
            }
            ++i;
        } else {
            while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') {
                word.text += exec[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

struct Expansion {
    std::vector<std::string> arguments;
    bool namedFile = false;
};

void expandWord(const Word& word, Expansion& out, const std::string& file, const std::string& name,
                const std::string& icon, const std::string& entryPath) {
    // A field code that stands alone may stand for no argument or two.
    if (!word.quoted && word.text == "%i") {
        if (!icon.empty()) {
            // Example: the icon gimp gives the two arguments --icon and gimp; an empty icon gives
            // none.
            out.arguments.insert(out.arguments.end(), {"--icon", icon});
        }
        return;
    }
    if (!word.quoted && (word.text == "%F" || word.text == "%U")) {
        // The list codes become the single file as one argument.
        out.arguments.push_back(file);
        out.namedFile = true;
        return;
    }
    std::string text;
    for (std::size_t i = 0; i < word.text.size(); ++i) {
        if (word.text[i] != '%' || i + 1 == word.text.size()) {
            text += word.text[i];
            continue;
        }
        // Example: a%%b gives a%b, and --file=%f with the file /tmp/s.png gives --file=/tmp/s.png.
        switch (word.text[++i]) {
        case '%':
            text += '%';
            break;
        case 'f':
        case 'u':
            text += file;
            out.namedFile = true;
            break;
        case 'c':
            text += name;
            break;
        case 'k':
            text += entryPath;
            break;
        default:
            // Deprecated and unknown codes stand for nothing.
            break;
        }
    }
    out.arguments.push_back(std::move(text));
}

} // namespace

std::vector<std::string> DesktopExecArguments(const std::string& exec, const std::string& file,
                                              const std::string& name, const std::string& icon,
                                              const std::string& entryPath) {
    // Unescaping comes before splitting, so \s becomes a blank that separates words unless it sits
    // in quotes.
    const std::optional<std::vector<Word>> words = splitExec(unescapedValue(exec));
    // The program itself may hold no field code.
    if (!words || words->empty() || words->front().text.find('%') != std::string::npos) {
        return {};
    }
    Expansion expansion;
    for (const Word& word : *words) {
        expandWord(word, expansion, file, name, icon, entryPath);
    }
    if (!expansion.namedFile) {
        // Example: Exec=viewer with no field code gives the arguments viewer /tmp/s.png.
        expansion.arguments.push_back(file);
    }
    return expansion.arguments;
}

pid_t StartImageEditor(const std::string& file) {
    const std::string name = ExtractName(file);
    const std::string stem = RemoveExtension(name);
    // Example: for shot.png with the stem shot, the extension is png; when the stem is the whole
    // name, the extension is empty.
    const std::string entry = defaultDesktopEntryForExtension(
        stem.size() < name.size() ? name.substr(stem.size() + 1) : "");
    // 0 is returned for every case where no editor is started.
    if (entry.empty()) {
        return 0;
    }
    const auto value = [&entry](const char* key) {
        return unescapedValue(readDesktopFileValue(entry, "Desktop Entry", key).value_or(""));
    };
    const std::optional<std::string> exec = readDesktopFileValue(entry, "Desktop Entry", "Exec");
    std::vector<std::string> arguments =
        exec ? DesktopExecArguments(*exec, file, value("Name"), value("Icon"), entry)
             : std::vector<std::string>{};
    if (arguments.empty()) {
        return 0;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // argv points into the strings of arguments, which must stay alive until the spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t editor = 0;
    // posix_spawnp searches PATH for argv[0], and the child gets this process's environment.
    if (posix_spawnp(&editor, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return 0;
    }
    return editor;
}

bool ImageEditorEnded(pid_t editor) {
    int status = 0;
    pid_t done;
    do {
        done = waitpid(editor, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    // Also true when waitpid fails, for example for a child that was already reaped; 0 means the
    // child still runs.
    return done != 0;
}

void ReleaseImageEditor(pid_t editor) {
    if (!ImageEditorEnded(editor)) {
        // The detached thread reaps the child whenever it ends, so the child does not stay a
        // zombie.
        std::thread([editor] { waitpid(editor, nullptr, 0); }).detach();
    }
}
