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

// xdg-email returns once the composer has taken the mail, which for some mail programs is
// when their window closes: a composer still open after this long was started.
constexpr std::chrono::seconds composerStartWait{8};

// The address part of "Name <a@b>", or the bare address.
std::string addressPart(const std::string& address) {
    const std::string angle = AngleAddress(address, false);
    return angle.substr(1, angle.size() - 2);
}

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
    std::string pattern = folder + "mail-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

std::string freeName(const std::string& name, const std::set<std::string>& taken) {
    std::string candidate = name.empty() ? "attachment" : name;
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
    for (const std::string& recipient : recipients) {
        const std::string address = addressPart(recipient);
        if (!address.empty() && address.front() != '-' && address.find('@') != std::string::npos) {
            arguments.push_back(address);
        }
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
        const std::string name = freeName(
            fs::path(file.sendAsName.empty() ? file.path : file.sendAsName).filename().string(),
            taken);
        std::error_code error;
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
    arguments.insert(arguments.begin(), "xdg-email");
    const pid_t composer = StartProgram(std::move(arguments));
    if (composer == 0) {
        return TMapiResult::Failed;
    }
    const std::optional<int> status = WaitForProgram(composer, composerStartWait);
    return !status || *status == 0 ? TMapiResult::Sent : TMapiResult::Failed;
}
