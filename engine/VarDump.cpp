/*
 * Builds a plain-text report of the project's layers and their history counts, and writes it to a
 * new numbered file in the program folder. `varDumpText` collects the lines through `DumpLines`,
 * ending each with CR LF. It then hashes everything up to and including "EOF", followed by the
 * key, and appends the checksum line. `createVarDump` writes that text under the first name that
 * does not exist yet and reports the outcome on the status line and in the log.
 */
#include "engine/VarDump.h"

#include "engine/Hashes.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QFile>

namespace {

constexpr const char* lineEnd = "\r\n";
constexpr const char* separator = "========================";
// Past this many dumps in one folder something else is wrong.
constexpr int maxDumpFiles = 10000;

// Number 0 gives the bare name, so the numbered names start at vardump1.txt.
std::string dumpFileName(int n) {
    return n == 0 ? "vardump.txt" : "vardump" + std::to_string(n) + ".txt";
}

class DumpLines {
public:
    void add(const std::string& line) { text_ += line + lineEnd; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

} // namespace

std::string varDumpText(const TVLProject& project, const std::string& key) {
    DumpLines lines;
    lines.add("SOF");
    lines.add("Layer Count: " + std::to_string(project.count()));
    lines.add("Current Layer: " + std::to_string(project.current) + " (+1)");
    lines.add(separator);
    for (int i = 0; i < project.count(); ++i) {
        const TLayerRec& layer = project.layer(i);
        lines.add("Layer: " + std::to_string(i) + " (" + layer.name + ")");
        lines.add("History Count:" + std::to_string(layer.steps.size()));
        lines.add("ImageMap (History) Count:" + std::to_string(layer.imagePositions.size()));
        lines.add("IconMap (History) Count:" + std::to_string(layer.iconPositions.size()));
        lines.add("Current History Pos:" + std::to_string(layer.stepIndex) + " (+1)");
        lines.add(separator);
    }
    lines.add("EOF");
    // The hash covers every line through EOF, each with its CR LF, with the key appended directly
    // after; the checksum line itself is not part of what is hashed.
    const std::string checksum = sha256Hex(lines.text() + key);
    lines.add("Checksum: " + checksum);
    return lines.text();
}

std::optional<std::string> createVarDump(const TVLProject& project) {
    const Vars& v = vars();
    const QByteArray text =
        QByteArray::fromStdString(varDumpText(project, v.services.service.dumpKey));
    for (int n = 0; n < maxDumpFiles; ++n) {
        const std::string path = v.services.programFolder + dumpFileName(n);
        QFile file(QString::fromStdString(path));
        // NewOnly makes open fail when the name already exists, so an earlier dump is never
        // overwritten and the loop moves on to the next number.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.write(text) == text.size() && file.flush()) {
                showStatusMessage(varDumpSavedText + path, statusOkColor);
                addLogLine(varDumpSavedText + path);
                return path;
            }
            // A file that was only partly written is deleted, and no further name is tried.
            file.remove();
            break;
        }
        // If open failed on a name that does not exist, the folder cannot be written, so the
        // search stops instead of trying more numbers.
        if (!file.exists()) {
            break;
        }
    }
    showStatusMessage(varDumpErrorText, statusErrorColor);
    return std::nullopt;
}
