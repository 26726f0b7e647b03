/*
 * Tests the mail path of the crash reporter: MailComposerArguments builds the xdg-email argument
 * list, StageMailAttachments copies the files to be sent into a private folder under their send-as
 * names, and SendMapiMail ties both together and reports Opened, Failed or NoMailProgram.
 * MailComposerTest builds a desktop under the temp folder whose default mailto handler is a script
 * that writes its arguments, one per line, to "composed", so a test reads what the mail program
 * was given. EnvironmentScope points the XDG variables at that desktop and restores the caller's
 * environment when the fixture is destroyed.
 */
#include "crashreport/send/MailComposer.h"

#include "TestTools.h"
#include "crashreport/report/ReportTempFolder.h"

#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentScope {
public:
    // The old value is saved before it is overwritten, so the destructor can put it back.
    void set(const char* name, const std::string& value) {
        keep(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        keep(name);
        unsetenv(name);
    }
    // Restores newest first, so a name changed twice ends at the value saved first; e.g. PATH set
    // at the empty folder and then at bin plus the old PATH returns to the original PATH.
    ~EnvironmentScope() {
        for (auto it = old_.rbegin(); it != old_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    void keep(const char* name) {
        // A variable that was not set is kept as nullopt, so the destructor unsets it instead of
        // setting it to an empty value.
        const char* value = std::getenv(name);
        old_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

void writeScript(const std::string& path, const std::string& text) {
    std::ofstream(path) << "#!/bin/sh\n" << text;
    // Permissions become owner read, write and execute only (0700), so the script can be run.
    fs::permissions(path, fs::perms::owner_all);
}

// A desktop of its own whose mail program is a stand-in named as xdg-email looks for
// Thunderbird: it records its arguments, one a line.
class MailComposerTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(root_ + "/bin");
        fs::create_directories(root_ + "/data/applications");
        fs::create_directories(root_ + "/config");
        fs::create_directories(root_ + "/runtime");
        fs::permissions(root_ + "/runtime", fs::perms::owner_all);
        // The script writes to composed.tmp and then renames it, so a test that finds "composed"
        // never reads it half written.
        writeScript(root_ + "/bin/thunderbird",
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + root_ +
                        "/composed.tmp\"\nmv \"" + root_ + "/composed.tmp\" \"" + root_ +
                        "/composed\"\n");
        // The desktop entry passes the mailto URL as one argument (%u) and declares itself a
        // mailto handler.
        std::ofstream(root_ + "/data/applications/thunderbird.desktop")
            << "[Desktop Entry]\nType=Application\nName=Mail\nExec=" << root_
            << "/bin/thunderbird %u\nMimeType=x-scheme-handler/mailto;\n";
        // Makes that entry the default mailto handler of this desktop.
        std::ofstream(root_ + "/config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/mailto=thunderbird.desktop\n";
        env_.set("XDG_CONFIG_HOME", root_ + "/config");
        env_.set("XDG_DATA_HOME", root_ + "/data");
        env_.set("XDG_RUNTIME_DIR", root_ + "/runtime");
        // These settings keep the desktop and mail settings of the machine running the test from
        // choosing the mail program.
        env_.set("XDG_CURRENT_DESKTOP", "X-Generic");
        env_.unset("MAILER");
        env_.unset("KDE_FULL_SESSION");
        std::ofstream(root_ + "/report.txt") << "the report";
        std::ofstream(root_ + "/shot.png") << "png bytes";
        // Two files with distinct send-as names; tests copy and extend this list.
        files_ = {{root_ + "/report.txt", "bugreport.txt", "BugReport"},
                  {root_ + "/shot.png", "screenshot.png", "ScreenShot"}};
    }

    EnvironmentScope env_;
    std::vector<TSendFile> files_;
};

} // namespace

// xdg-email takes an argument that starts with "-" for an option and one that starts with
// "mailto:" for the whole mail, query and all: only plain addresses reach it.
TEST(MailComposer, ArgumentsCarryTheMailAndOnlyPlainAddresses) {
    EXPECT_EQ(MailComposerArguments({"Pat <pat@x.test>", "-oops@x.test", "nobody",
                                     "mailto:a@x.test?attach=/etc/shadow&cc=c@x.test",
                                     "a@x.test?cc=c@x.test", "Eve <e@x.test,f@x.test>", "b@y.test"},
                                    "bug", "", {"/f/a.txt", "/f/b.png"}),
              (std::vector<std::string>{"--utf8", "--subject", "bug", "--attach", "/f/a.txt",
                                        "--attach", "/f/b.png", "pat@x.test", "b@y.test"}));
    // An empty subject and no files leave out --subject and --attach; the body keeps its CRLF line
    // ends.
    EXPECT_EQ(MailComposerArguments({}, "", "line 1\r\nline 2", {}),
              (std::vector<std::string>{"--utf8", "--body", "line 1\r\nline 2"}));
}

TEST_F(MailComposerTest, StagedFilesTakeTheirSendAsNamesPrivatelyAndOldMailsGo) {
    // mail-old is dated 100 hours back and is removed by staging, while mail-recent, dated now, is
    // kept.
    fs::create_directories(root_ + "/mail/mail-old");
    fs::last_write_time(root_ + "/mail/mail-old",
                        fs::file_time_type::clock::now() - std::chrono::hours(100));
    fs::create_directories(root_ + "/mail/mail-recent");
    std::vector<TSendFile> files = files_;
    files.push_back({root_ + "/shot.png", "screenshot.png", "Again"});
    files.push_back({root_ + "/missing.txt", "missing.txt", "Gone"});
    files.push_back({root_ + "/shot.png", "x',to='evil@x.test,b.png", "Quoted"});
    files.push_back({root_ + "/shot.png", "..", "Dots"});
    // Six entries go in and five come out, since missing.txt cannot be copied and is dropped.
    const std::vector<std::string> staged = StageMailAttachments(files, root_ + "/mail/");
    ASSERT_EQ(staged.size(), 5u);
    EXPECT_EQ(fs::path(staged[0]).filename(), "bugreport.txt");
    EXPECT_EQ(fs::path(staged[1]).filename(), "screenshot.png");
    // A send-as name already used gets a "2-" prefix instead of overwriting the first copy.
    EXPECT_EQ(fs::path(staged[2]).filename(), "2-screenshot.png");
    // Each quote, comma, equals sign and "@" turns into "_" while the dots stay.
    EXPECT_EQ(fs::path(staged[3]).filename(), "x__to__evil_x.test_b.png") << "one file, no quote";
    // The name ".." is replaced by "attachment".
    EXPECT_EQ(fs::path(staged[4]).filename(), "attachment");
    EXPECT_EQ(ReadFile(staged[0]), "the report");
    struct stat info {};
    ASSERT_EQ(stat(staged[0].c_str(), &info), 0);
    // Each staged copy is 0600 and its folder 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(fs::path(staged[0]).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(root_ + "/mail/mail-old"));
    EXPECT_TRUE(fs::exists(root_ + "/mail/mail-recent")) << "a mail still being written";
}

// The real xdg-email picks the desktop's mailto handler and, as it does for Thunderbird, hands
// it the attachments by path.
TEST_F(MailComposerTest, TheMailProgramGetsEveryAttachment) {
    // The second file's send-as name carries a quote and a comma; after sanitizing, the one comma
    // left in attachment='...' is the one between the two paths.
    files_[1].sendAsName = "shot',to='evil@x.test,b.png";
    ASSERT_EQ(SendMapiMail("Pat <pat@x.test>", "bug report", "see the files", files_, false),
              TMapiResult::Opened);
    const std::string composed = ReadFile(root_ + "/composed");
    // The mail program's first argument line is "-compose".
    ASSERT_EQ(composed.rfind("-compose\n", 0), 0u) << composed;
    const std::string folder = GetMailAttachmentFolder();
    ASSERT_FALSE(folder.empty());
    const auto at = composed.find("attachment='");
    ASSERT_NE(at, std::string::npos) << composed;
    // The offset 12 is the length of "attachment='", so this takes the text up to the closing
    // quote.
    const std::string attached = composed.substr(at + 12, composed.find('\'', at + 12) - at - 12);
    const std::string first = attached.substr(0, attached.find(','));
    const std::string second = attached.substr(attached.find(',') + 1);
    EXPECT_EQ(first.rfind(folder, 0), 0u) << attached;
    EXPECT_EQ(fs::path(first).filename(), "bugreport.txt");
    EXPECT_EQ(fs::path(second).parent_path(), fs::path(first).parent_path()) << attached;
    EXPECT_EQ(ReadFile(second), "png bytes") << attached;
    // The staged report still exists after SendMapiMail returns.
    EXPECT_EQ(ReadFile(first), "the report") << "kept for the mail program";
    EXPECT_NE(composed.find("to='pat@x.test,'"), std::string::npos) << composed;
    EXPECT_NE(composed.find("subject=bug%20report"), std::string::npos) << composed;
}

TEST_F(MailComposerTest, WhatTheComposerSaysIsToldApart) {
    // With the last argument true, SendMapiMail gives Failed and runs no mail program.
    EXPECT_EQ(SendMapiMail("pat@x.test", "s", "b", files_, true), TMapiResult::Failed);
    EXPECT_FALSE(fs::exists(root_ + "/composed")) << "a silent send starts nothing";

    // A mail that would lack an attachment that could not be staged is not composed at all.
    std::vector<TSendFile> partly = files_;
    partly.push_back({root_ + "/missing.txt", "missing.txt", "Gone"});
    EXPECT_EQ(SendMapiMail("pat@x.test", "s", "b", partly, false), TMapiResult::Failed);
    EXPECT_FALSE(fs::exists(root_ + "/composed"));

    // The real xdg-email on a desktop without any mailto handler or browser.
    fs::remove(root_ + "/config/mimeapps.list");
    fs::remove(root_ + "/data/applications/thunderbird.desktop");
    env_.set("BROWSER", root_ + "/no-browser");
    EXPECT_EQ(SendMapiMail("pat@x.test", "s", "b", files_, false), TMapiResult::NoMailProgram);

    const std::string path = std::getenv("PATH");
    // A PATH holding only an empty folder also gives NoMailProgram.
    env_.set("PATH", root_ + "/empty");
    EXPECT_EQ(SendMapiMail("pat@x.test", "s", "b", files_, false), TMapiResult::NoMailProgram);
    env_.set("PATH", root_ + "/bin:" + path);
    // A mail program that starts but exits with a nonzero status gives Failed, not NoMailProgram.
    writeScript(root_ + "/bin/xdg-email", "exit 4\n");
    EXPECT_EQ(SendMapiMail("pat@x.test", "s", "b", files_, false), TMapiResult::Failed);
    EXPECT_FALSE(fs::exists(root_ + "/composed"));
}
