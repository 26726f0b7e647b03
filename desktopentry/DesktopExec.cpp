/*
 * Turns a desktop entry's Exec value into an argument list for one file. The value's string
 * escapes are undone first. splitExec then splits the value into words and marks the quoted ones.
 * expandWord replaces each word's field codes into an Expansion, which records whether any code
 * placed the file. When none did, the file is added as the last argument.
 */
#include "desktopentry/DesktopExec.h"

#include "desktopentry/DesktopFile.h"

#include <optional>

namespace {

struct Word {
    std::string text;
    // Whole-word %i, %F and %U are recognised only in words that were not quoted.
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
                // Inside quotes, a backslash is dropped and the next character is taken as is,
                // whatever it is. For example, "a\"b" gives a"b.
                if (exec[i] == '\\' && i + 1 < exec.size()) {
                    ++i;
                }
                word.text += exec[i++];
            }
            // Reaching the end without a closing quote makes the whole value invalid.
            if (i == exec.size()) {
                return std::nullopt;
            }
            ++i;
        } else {
            // An unquoted word runs to the next blank. Text right after a closing quote starts a
            // new word, so "a"b gives the words a and b.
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
    // Set when %f, %u, %F or %U has placed the file.
    bool namedFile = false;
};

void expandWord(const Word& word, Expansion& out, const std::string& file, const std::string& name,
                const std::string& icon, const std::string& entryPath) {
    // A field code that stands alone may stand for no argument or two.
    if (!word.quoted && word.text == "%i") {
        // %i gives two arguments, --icon and the icon, or none when the icon is empty.
        if (!icon.empty()) {
            out.arguments.insert(out.arguments.end(), {"--icon", icon});
        }
        return;
    }
    // A whole-word %F or %U stands for the single file.
    if (!word.quoted && (word.text == "%F" || word.text == "%U")) {
        out.arguments.push_back(file);
        out.namedFile = true;
        return;
    }
    std::string text;
    for (std::size_t i = 0; i < word.text.size(); ++i) {
        // A % at the end of a word is kept as is.
        if (word.text[i] != '%' || i + 1 == word.text.size()) {
            text += word.text[i];
            continue;
        }
        // Codes inside a word are replaced in place. For example, --file=%f with /tmp/x gives
        // --file=/tmp/x.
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
    // Every word gives exactly one argument, even one left empty. For example, a lone %d gives "".
    out.arguments.push_back(std::move(text));
}

} // namespace

std::vector<std::string> desktopExecArguments(const std::string& exec, const std::string& file,
                                              const std::string& name, const std::string& icon,
                                              const std::string& entryPath) {
    // Escapes are undone before splitting, so \s turns into a blank that then separates words.
    const std::optional<std::vector<Word>> words = splitExec(unescapedDesktopValue(exec));
    // The program itself may hold no field code.
    if (!words || words->empty() || words->front().text.find('%') != std::string::npos) {
        return {};
    }
    Expansion expansion;
    for (const Word& word : *words) {
        expandWord(word, expansion, file, name, icon, entryPath);
    }
    if (!expansion.namedFile) {
        // The file is appended only when no field code has placed it.
        expansion.arguments.push_back(file);
    }
    return expansion.arguments;
}
