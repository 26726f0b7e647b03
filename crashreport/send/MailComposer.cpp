/*
 * Hands a report mail to the user's mail program through xdg-email. StageMailAttachments prunes
 * old mail folders, then copies each attachment into a fresh private folder under a name cleaned
 * for xdg-email's file list. MailComposerArguments turns those copies, the subject, the body and
 * the plain recipients into arguments, and SendMapiMail runs this chain and maps the opener's
 * result. The staged folders stay on disk for a later send to prune, since the mail program may
 * read them late.
 */
#include "crashreport/send/MailComposer.h"

#include "crashreport/report/ReportTempFolder.h"
#include "crashreport/send/DesktopOpen.h"
#include "crashreport/send/MailText.h"
#include "crashreport/system/ReporterText.h"

#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Removes each subfolder whose last write is older than keep. Symlinks are skipped, so a link is
// never followed into another folder, and every error is swallowed, so a folder that cannot be
// listed removes nothing.
void removeOldMails(const fs::path& folder, std::chrono::hours keep) {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error) && !entry.is_symlink(error) &&
            now - entry.last_write_time(error) > keep) {
            fs::remove_all(entry.path(), error);
        }
    }
}

// A new private folder for one mail's files.
std::string newMailFolder(const std::string& folder) {
    // folder must end in a separator, because the pattern is appended to it directly; mkdtemp
    // fills in the six X's, and an empty result means the folder could not be made.
    std::string pattern = folder + "mail-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

// xdg-email hands the attachments on in one list, separated by commas and quoted with single
// quotes, and some mail programs read it as options: a name keeps only letters, digits and
// ". _ -" (and what UTF-8 spells beyond ASCII), so that it stays one file.
std::string safeFileName(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
                          byte >= 0x80;
        safe += kept ? c : '_';
    }
    // An empty name, ".", ".." or any other run of dots alone would name no file of its own, so it
    // becomes "attachment".
    if (safe.find_first_not_of('.') == std::string::npos) {
        return "attachment";
    }
    return safe;
}

std::string freeName(const std::string& name, const std::set<std::string>& taken) {
    std::string candidate = name;
    // The index goes before the name so the extension stays: with "log.txt" taken, the next one is
    // "2-log.txt", then "3-log.txt".
    for (int n = 2; taken.count(candidate); ++n) {
        candidate = std::to_string(n) + "-" + name;
    }
    return candidate;
}

} // namespace

std::vector<std::string> MailComposerArguments(const std::vector<std::string>& recipients,
                                               const std::string& subject, const std::string& body,
                                               const std::vector<std::string>& files) {
    std::vector<std::string> arguments{"--utf8"};
    const std::pair<const char*, const std::string*> texts[] = {{"--subject", &subject},
                                                                {"--body", &body}};
    for (const auto& [option, text] : texts) {
        if (!text->empty()) {
            arguments.insert(arguments.end(), {option, *text});
        }
    }
    for (const std::string& file : files) {
        arguments.insert(arguments.end(), {"--attach", file});
    }
    // A plain address can start no option and is no mailto URL of its own.
    for (const std::string& address : PlainAddresses(recipients)) {
        arguments.push_back(address);
    }
    return arguments;
}

std::vector<std::string> StageMailAttachments(const std::vector<TSendFile>& attachments,
                                              const std::string& folder, std::chrono::hours keep) {
    removeOldMails(folder, keep);
    const std::string mailFolder = newMailFolder(folder);
    std::vector<std::string> staged;
    if (mailFolder.empty()) {
        return staged;
    }
    std::set<std::string> taken;
    for (const TSendFile& file : attachments) {
        // Only the last path component is used, so folders in a send-as name are dropped before
        // any characters are replaced.
        const std::string name =
            freeName(safeFileName(fs::path(file.sendAsName.empty() ? file.path : file.sendAsName)
                                      .filename()
                                      .string()),
                     taken);
        std::error_code error;
        // Without options, copy_file fails on an existing target; a failed copy is left out of the
        // result, and its name stays free.
        if (fs::copy_file(file.path, mailFolder + name, error)) {
            fs::permissions(mailFolder + name, fs::perms::owner_read | fs::perms::owner_write,
                            error);
            taken.insert(name);
            staged.push_back(mailFolder + name);
        }
    }
    return staged;
}

TMapiResult SendMapiMail(const std::string& recipients, const std::string& subject,
                         const std::string& body, const std::vector<TSendFile>& attachments,
                         bool silent) {
    if (silent) {
        return TMapiResult::Failed;
    }
    std::vector<std::string> files;
    if (!attachments.empty()) {
        // With no attachment folder, files stays empty, and the size check below fails the send.
        if (const std::string folder = GetMailAttachmentFolder(); !folder.empty()) {
            files = StageMailAttachments(attachments, folder);
        }
        // A mail that lacks what the send meant to attach would pass for the report sent.
        if (files.size() != attachments.size()) {
            return TMapiResult::Failed;
        }
    }
    std::vector<std::string> arguments =
        MailComposerArguments(SplitAddresses(recipients), subject, body, files);
    // MailComposerArguments gives only what follows the program name, so the program goes first.
    arguments.insert(arguments.begin(), "xdg-email");
    switch (RunDesktopOpener(std::move(arguments))) {
    case TOpenResult::Opened:
        return TMapiResult::Opened;
    case TOpenResult::NoHandler:
        return TMapiResult::NoMailProgram;
    case TOpenResult::Failed:
        break;
    }
    return TMapiResult::Failed;
}
